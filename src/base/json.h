#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace vantorel {

// Records keep their keys in the order they are written.
using Json = nlohmann::ordered_json;

// Compact wire form. Invalid UTF-8 in a string becomes U+FFFD instead of throwing.
inline std::string to_wire(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vantorel
