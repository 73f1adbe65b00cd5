/*
 * Checks charset extraction and decoding with tables of raw bytes, a Content-Type and the expected
 * UTF-8. Together the rows fix the order of precedence: a byte-order mark beats the label, and a
 * missing or unknown label means UTF-8.
 */
#include "net/text_decode.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(CharsetOf, ReadsTheParameterWhereverItStands) {
    EXPECT_EQ(charset_of("text/plain; charset=UTF-8"), "utf-8");
    // The parameter comes second, with a capital letter and a quoted value; the result is unquoted
    // and in lower case.
    EXPECT_EQ(charset_of("text/plain;format=flowed; Charset=\"ISO-8859-1\""), "iso-8859-1");
    EXPECT_EQ(charset_of("text/plain"), "");
    EXPECT_EQ(charset_of(""), "");
}

TEST(DecodeText, FollowsTheNamedCharsetOrTheByteOrderMark) {
    struct Case {
        // Rows with NUL bytes pass an explicit length, because a plain literal would end at the
        // first NUL. "a\xFF" and "b" are separate literals, since b is a hex digit and would join
        // the escape.
        std::string bytes;
        const char* content_type;
        const char* text;
    } cases[] = {
        {"caf\xC3\xA9", "text/plain", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"caf\xE9", "text/plain; charset=iso-8859-1", "caf\xC3\xA9"},
        {"\x80", "text/plain; charset=latin1", "\xE2\x82\xAC"},  // read as windows-1252, as browsers do
        {"caf\xE9", "text/plain; charset=no-such-charset", "caf\xEF\xBF\xBD"},
        {"a\xFF" "b", "text/plain; charset=utf-8", "a\xEF\xBF\xBD" "b"},
        {"\xEF\xBB\xBFhi", "text/plain; charset=iso-8859-1", "hi"},
        {std::string("\xFF\xFEh\0i\0", 6), "text/plain", "hi"},
        {std::string("\xFE\xFF\0h\0i", 6), "text/plain; charset=utf-8", "hi"},
        {std::string("h\0i\0", 4), "text/plain; charset=utf-16", "hi"},
        {"\xC4\xE3\xBA\xC3", "text/plain; charset=gbk", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"", "text/plain", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes, c.content_type), c.text) << c.content_type;
}

// A fetched file keeps a UTF-8 mark, so installing it writes the bytes that were fetched.
TEST(DecodeFileText, KeepsAUtf8ByteOrderMark) {
    struct Case {
        std::string bytes;
        const char* content_type;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF---\nname: a\n---", "text/plain", "\xEF\xBB\xBF---\nname: a\n---"},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "text/plain; charset=iso-8859-1", "\xEF\xBB\xBF" "caf\xC3\xA9"},
        {"\xEF\xBB\xBF", "", "\xEF\xBB\xBF"},
        {std::string("\xFF\xFEh\0i\0", 6), "text/plain", "hi"},  // re-encoded anyway: no UTF-8 mark to keep
        {"caf\xE9", "text/plain; charset=iso-8859-1", "caf\xC3\xA9"},
    };
    // In the second row the mark overrules iso-8859-1: C3 A9 stays one letter, where that label
    // would have made it two.
    for (const auto& c : cases) EXPECT_EQ(decode_file_text(c.bytes, c.content_type), c.text) << c.content_type;
}

}  // namespace
}  // namespace vantorel
