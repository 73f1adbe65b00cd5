/*
 * Lower-cases, trims and validates UTF-8 text with ICU. Lower-casing passes through UTF-16, and
 * each of its three steps runs twice, once without a buffer to learn the length and once to fill
 * it. Trimming and validation walk the UTF-8 bytes in place and allocate nothing.
 */
#include "base/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace vantorel {

std::string utf8_to_lower(std::string_view text) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t len16 = 0;
    u_strFromUTF8WithSub(nullptr, 0, &len16, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // The sizing call ends in a buffer-overflow status, and ICU functions do nothing when handed a
    // failed status, so it is cleared before the filling call.
    status = U_ZERO_ERROR;
    std::vector<UChar> in(static_cast<size_t>(len16) + 1);
    u_strFromUTF8WithSub(in.data(), len16 + 1, nullptr, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) return std::string(text);

    status = U_ZERO_ERROR;
    // The length is measured anew because lower-casing can lengthen the text: U+0130 becomes two
    // units.
    int32_t lower_len = u_strToLower(nullptr, 0, in.data(), len16, "", &status);
    status = U_ZERO_ERROR;
    std::vector<UChar> lower(static_cast<size_t>(lower_len) + 1);
    u_strToLower(lower.data(), lower_len + 1, in.data(), len16, "", &status);
    if (U_FAILURE(status)) return std::string(text);

    status = U_ZERO_ERROR;
    int32_t len8 = 0;
    u_strToUTF8(nullptr, 0, &len8, lower.data(), lower_len, &status);
    status = U_ZERO_ERROR;
    std::string out(static_cast<size_t>(len8) + 1, '\0');
    u_strToUTF8(out.data(), len8 + 1, nullptr, lower.data(), lower_len, &status);
    // Drops the extra byte that made room for the terminating NUL.
    out.resize(static_cast<size_t>(len8));
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, n, c);
        // An ill-formed sequence gives a negative c, so trimming stops there and keeps the bad
        // bytes.
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        begin = next;
    }
    int32_t end = n;
    // Stopping at begin means all-blank text ends with begin == end and gives an empty view.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, 0, prev, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end = prev;
    }
    return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto n = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace vantorel
