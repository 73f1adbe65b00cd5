#pragma once
// A strict reader for the small JSON files the app writes itself.
#include <cstdint>
#include <expected>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel {

// Parses exactly one JSON value. Refused: a byte-order mark, anything but JSON
// whitespace around the value, and a repeat of one of `unique_keys` among the
// members of a top-level object. The error text names the fault.
std::expected<Json, std::string> parse_strict_json(std::string_view text,
                                                   std::initializer_list<std::string_view> unique_keys);

// Text written the way the app's own JSON files write strings: only the quotation
// mark, the reverse solidus and U+0000..U+001F are escaped.
std::string json_quote(std::string_view text);

// The members of a record given either as an object (matched by exact name, other
// names skipped) or as an array of exactly one value per name, in order. A member
// missing from the object is nullptr.
std::expected<std::vector<const Json*>, std::string> record_members(const Json& value,
                                                                    std::initializer_list<std::string_view> names,
                                                                    std::string_view record);

// Field checks in the reader's words; `what` names the field.
std::expected<std::string, std::string> string_field(const Json* v, std::string_view what);
std::expected<std::optional<std::string>, std::string> optional_string_field(const Json* v);
// An integer written without sign, fraction or exponent, at most `max`.
std::expected<std::uint64_t, std::string> unsigned_field(const Json* v, std::string_view what, std::uint64_t max,
                                                         std::string_view type_name);

}  // namespace vantorel
