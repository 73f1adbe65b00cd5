#pragma once
// Turns a reply body into UTF-8 text the way a browser reads a text resource.
#include <string>
#include <string_view>

namespace vantorel {

// The charset parameter of a Content-Type value, lower-cased; empty when none.
std::string charset_of(std::string_view content_type);

// Decodes with the charset that the Content-Type names (UTF-8 when none is named or the
// name is unknown); a leading byte-order mark decides instead and is dropped; malformed
// sequences become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view content_type);

// As decode_text, but a file's leading UTF-8 byte-order mark is part of its bytes
// and stays, so a file installed from the text is the file that was fetched.
std::string decode_file_text(std::string_view bytes, std::string_view content_type);

}  // namespace vantorel
