/*
 * Appends one string as a JSON literal, matching what the library's dump writes. Invalid UTF-8 is
 * handed to the library; valid text is scanned once, and runs without escapes are copied whole
 * instead of byte by byte.
 */
#include "base/json.h"

#include "base/unicode.h"

namespace vantorel {

void append_wire_string(std::string& out, std::string_view text) {
    if (!is_valid_utf8(text)) {
        // The replacement of broken sequences is the library's own.
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text, plain, text.size() - plain);
    out += '"';
}

}  // namespace vantorel
