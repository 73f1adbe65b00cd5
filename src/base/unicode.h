#pragma once
// Unicode text helpers over ICU, for UTF-8 strings.
#include <string>
#include <string_view>

namespace vantorel {

// Full lower-case mapping (root locale; one character may become several).
std::string utf8_to_lower(std::string_view text);

// Removes leading and trailing characters with the White_Space property.
std::string_view trim_white_space(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vantorel
