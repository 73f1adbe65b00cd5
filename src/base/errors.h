#pragma once
#include <fmt/format.h>
#include <string>
#include <system_error>

namespace vantorel {

// File-system causes read "<message> (os error N)".
inline std::string os_error_text(const std::error_code& ec) {
    return fmt::format("{} (os error {})", ec.message(), ec.value());
}

inline std::string os_error_text(int errnum) {
    return os_error_text(std::error_code(errnum, std::generic_category()));
}

}  // namespace vantorel
