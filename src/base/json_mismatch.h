#pragma once
// Wording of a JSON value that does not fit what a reader expected, shared by the
// argument reader and the record readers.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel {

// Describes a JSON value the way the mismatch texts quote it.
inline std::string describe_json(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case Json::value_t::string: return fmt::format("string {}", to_wire(v));
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "unexpected value";
    }
}

inline std::string invalid_type_text(const Json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_json(v), expected);
}

inline std::string invalid_value_text(const Json& v, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_json(v), expected);
}

}  // namespace vantorel
