/*
 * Pins what parse_strict_json accepts and how its errors read, and the exact bytes json_quote
 * writes. The parser takes a text and a list of key names and gives a value or an error string, so
 * the tests check which repeats it refuses, what may stand around the value and which position an
 * error names.
 */
#include "base/strict_json.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(StrictJson, RepeatsAreRefusedOnlyForTheNamedTopLevelKeys) {
    EXPECT_TRUE(parse_strict_json(R"({"a":1,"x":1,"x":2})", {"a"}));
    // The inner object repeats `a`, but the list covers the outermost object alone, so one level
    // of nesting is enough to pass.
    EXPECT_TRUE(parse_strict_json(R"({"a":{"a":1,"a":2}})", {"a"}));
    EXPECT_TRUE(parse_strict_json(R"([{"a":1,"a":2}])", {"a"}));
    auto dup = parse_strict_json(R"({"a":1,"b":{},"a":2})", {"a"});
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error(), "duplicate field `a`");
}

TEST(StrictJson, OneValueWithJsonWhitespaceAround) {
    EXPECT_TRUE(parse_strict_json(" \t\r\n{} \t\r\n", {}));
    // Form feed is not JSON whitespace, and neither a lone surrogate escape nor a raw 0xFF byte
    // stands for valid text.
    for (const char* bad : {"", " ", "\xEF\xBB\xBF{}", "{} {}", "{}x", "\f{}", "{\"s\":\"\\ud800\"}", "{\"s\":\"\xff\"}"})
        EXPECT_FALSE(parse_strict_json(bad, {})) << bad;
    auto bom = parse_strict_json("\xEF\xBB\xBF{}", {});
    EXPECT_EQ(bom.error(), "byte-order mark is not allowed at line 1, column 1");
    auto syntax = parse_strict_json("{\n  \"a\": 1,\n}", {});
    ASSERT_FALSE(syntax);
    EXPECT_TRUE(syntax.error().starts_with("parse error at line 3, column 1")) << syntax.error();
}

TEST(StrictJson, NegativeZeroStaysApartFromZero) {
    EXPECT_TRUE(parse_strict_json("0", {})->is_number_unsigned());
    EXPECT_FALSE(parse_strict_json("-0", {})->is_number_unsigned());
}

TEST(JsonQuote, EscapesOnlyQuoteBackslashAndControls) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", R"("")"},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f\xE4\xB8\xAD", "\"\x7f\xE4\xB8\xAD\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_quote(c.in), c.out);
}

}  // namespace
}  // namespace vantorel
