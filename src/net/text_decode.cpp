/*
 * Turns bytes of a declared or marked encoding into UTF-8, going through UTF-16 with ICU.
 * decode_text looks for a byte-order mark first, then for the charset label that charset_of
 * extracts, and falls back to UTF-8 when there is no label or ICU cannot convert with it.
 * converter_name maps the label to a converter before convert runs it. ICU calls do nothing when
 * handed a failed status, so the status is reset between the measuring call and the writing call.
 * The functions keep no state between calls.
 */
#include "net/text_decode.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F would give where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Labels that browsers read differently from ICU's converter of the same name.
std::string converter_name(const std::string& label) {
    // Matching is exact, so the label must already be lower case, as charset_of returns it. The
    // difference shows in bytes 0x80 to 0x9F: 0x80 under "latin1" becomes the euro sign and not a
    // control character.
    static constexpr std::string_view kWindows1252[] = {
        "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
        "x-cp1252"};
    if (std::find(std::begin(kWindows1252), std::end(kWindows1252), label) != std::end(kWindows1252))
        return "windows-1252";
    // Plain "utf-16" names no byte order. Any mark was handled by decode_text before this point,
    // so little-endian is chosen here.
    if (label == "utf-16" || label == "utf-16le" || label == "unicode" || label == "ucs-2" ||
        label == "csunicode" || label == "iso-10646-ucs-2" || label == "unicodefeff")
        return "UTF-16LE";
    if (label == "utf-16be" || label == "unicodefffe") return "UTF-16BE";
    // GB18030 extends the older two, so one converter reads them all.
    if (label == "gb2312" || label == "gbk" || label == "x-gbk" || label == "chinese") return "GB18030";
    return label;
}

// Measures, then writes, in each direction. For "a", FF, "b" the first pass counts 3 UTF-16 units,
// the bad byte becoming U+FFFD, and the second counts 5 UTF-8 bytes because U+FFFD takes three.
std::string utf8_with_replacement(std::string_view bytes) {
    if (bytes.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t len16 = 0;
    u_strFromUTF8WithSub(nullptr, 0, &len16, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr,
                         &status);
    std::vector<UChar> wide(static_cast<size_t>(len16) + 1);
    // The measuring call reports a buffer overflow by design; left in place, that status would
    // make the next call return without writing.
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), len16 + 1, nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD,
                         nullptr, &status);
    status = U_ZERO_ERROR;
    int32_t len8 = 0;
    u_strToUTF8(nullptr, 0, &len8, wide.data(), len16, &status);
    std::string out(static_cast<size_t>(len8) + 1, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), len8 + 1, nullptr, wide.data(), len16, &status);
    // The extra byte was room for ICU's terminator and is not part of the text.
    out.resize(static_cast<size_t>(len8));
    return out;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Empty optional when ICU does not know the name.
std::optional<std::string> convert(std::string_view bytes, const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !conv) return std::nullopt;
    std::string canonical = ucnv_getName(conv.get(), &status);
    // Compares ICU's canonical name, so aliases of UTF-8 also take the same replacement path as
    // text without a label.
    if (canonical == "UTF-8") return utf8_with_replacement(bytes);

    std::vector<UChar> wide(bytes.size() * 2 + 16);
    status = U_ZERO_ERROR;
    int32_t len16 = ucnv_toUChars(conv.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
    // len16 now holds the full length needed, so one retry with a buffer of that size is enough.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        wide.resize(static_cast<size_t>(len16) + 1);
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(conv.get());
        len16 = ucnv_toUChars(conv.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    int32_t len8 = 0;
    status = U_ZERO_ERROR;
    // Substitution lets an unpaired surrogate come out as U+FFFD where plain u_strToUTF8 would
    // report an error.
    u_strToUTF8WithSub(nullptr, 0, &len8, wide.data(), len16, 0xFFFD, nullptr, &status);
    std::string out(static_cast<size_t>(len8) + 1, '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), len8 + 1, nullptr, wide.data(), len16, 0xFFFD, nullptr, &status);
    out.resize(static_cast<size_t>(len8));
    return out;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
    std::size_t semi = content_type.find(';');
    while (semi != std::string_view::npos) {
        std::string_view rest = content_type.substr(semi + 1);
        std::size_t next = rest.find(';');
        std::string_view param = trim(rest.substr(0, next));
        std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && lower(trim(param.substr(0, eq))) == "charset") {
            std::string_view value = trim(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return lower(trim(value));
        }
        // next counts from the character after semi, hence the sum. In "text/plain;format=flowed;
        // Charset=..." semi is 10 and next is 13, so the next separator is at 24.
        semi = next == std::string_view::npos ? next : semi + 1 + next;
    }
    return {};
}

std::string decode_text(std::string_view bytes, std::string_view content_type) {
    // Marks are cut off before converting, since ICU would otherwise keep this one as a U+FEFF
    // character at the start of the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_with_replacement(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return convert(bytes.substr(2), "UTF-16LE").value_or("");
    if (bytes.starts_with("\xFE\xFF")) return convert(bytes.substr(2), "UTF-16BE").value_or("");
    std::string label = charset_of(content_type);
    if (!label.empty())
        if (auto text = convert(bytes, converter_name(label))) return *text;
    return utf8_with_replacement(bytes);
}

std::string decode_file_text(std::string_view bytes, std::string_view content_type) {
    // decode_text drops the mark, so it is put back in front. UTF-16 input gets none, because its
    // bytes change in any case.
    if (bytes.starts_with("\xEF\xBB\xBF")) return "\xEF\xBB\xBF" + decode_text(bytes, content_type);
    return decode_text(bytes, content_type);
}

}  // namespace vantorel
