/*
 * Holds the hand-written string writer to the library's output, and checks that wrapped wire text
 * comes out unchanged.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(WireString, WritesWhatTheDocumentWriterWrites) {
    std::string all_bytes;
    // Covers 0x01 to 0x7F; NUL has its own case, with an explicit length of 12 so the literal is
    // not cut there.
    for (int c = 1; c < 0x80; ++c) all_bytes += static_cast<char>(c);
    const std::string cases[] = {
        "", "plain", "quote \" and backslash \\", all_bytes, std::string("nul \0 inside", 12),
        "caf\u00e9 \u4e2d\u6587 \U0001F600", "broken \xC3 and \xFF\xFE bytes", "\xED\xA0\x80 surrogate",
    };
    for (const auto& text : cases) {
        std::string out = "[";
        append_wire_string(out, text);
        EXPECT_EQ(out + "]", to_wire(Json::array({text})));
    }
}

TEST(WireText, PassesThroughToWireUnchanged) {
    const Json answer = wire_text(R"({"a":[1,2]})");
    EXPECT_TRUE(is_wire_text(answer));
    EXPECT_EQ(to_wire(answer), R"({"a":[1,2]})");
    EXPECT_EQ(to_wire(wire_text("[1]")), "[1]");
    // The same word without the leading NUL is an ordinary key.
    EXPECT_FALSE(is_wire_text(Json{{"wire", "[1]"}}));
    EXPECT_FALSE(is_wire_text(Json("text")));
}

}  // namespace
}  // namespace vantorel
