#include "base/unicode.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(Unicode, FullLowerCaseMapping) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Hello World", "hello world"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},            // ÉTÉ -> été
        {"\xC4\xB0", "i\xCC\x87"},                               // İ -> i + combining dot (one becomes two)
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},              // ΣΑ -> σα
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_lower(c.in), c.out) << c.in;
}

TEST(Unicode, TrimsWhiteSpaceProperty) {
    EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
    EXPECT_EQ(trim_white_space("\xE3\x80\x80name\xC2\xA0"), "name");  // ideographic space, no-break space
    EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");     // zero-width space is not White_Space
    EXPECT_EQ(trim_white_space("   "), "");
}

TEST(Unicode, Utf8Validity) {
    EXPECT_TRUE(is_valid_utf8("plain \xE2\x9C\x93"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\xE2\x9C"));
}

}  // namespace
}  // namespace vantorel
