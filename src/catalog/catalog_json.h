#pragma once
// Reading a catalog reply's JSON body: one JSON value, re-written in a canonical form.
#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel {

// Parses the whole body as one JSON text (white space around it allowed; no byte-order
// mark; nesting below 128 levels). Object members come out ordered by name, a repeated
// member keeps its last value, integers stay integers, other numbers become doubles.
// The error is the reader's one-line description ("error decoding response body").
std::expected<Json, std::string> read_json_body(std::string_view body);

// Deepest nesting of arrays and objects a reply may have.
inline constexpr int kMaxJsonDepth = 127;

}  // namespace vantorel
