#pragma once
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vantorel::platform {

// Writes content as the whole file: created, or truncated and replaced.
// The last component is not followed when it is a symbolic link, and a FIFO
// fails instead of blocking. Returns the system's error, empty on success.
std::error_code write_file_nofollow(const std::filesystem::path& path, std::string_view content);

}  // namespace vantorel::platform
