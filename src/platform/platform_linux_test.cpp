#include "platform/platform.h"

#include <gtest/gtest.h>

namespace vantorel::platform {
namespace {

TEST(PathText, ReplacesInvalidUtf8Only) {
    struct Case {
        std::string raw;
        std::string text;
    } cases[] = {
        {"/home/ann/skills", "/home/ann/skills"},
        {"/h/\xC3\xA9t\xC3\xA9", "/h/\xC3\xA9t\xC3\xA9"},
        {"/h/\xF0\x9F\x98\x80", "/h/\xF0\x9F\x98\x80"},
        {"/h/\xFF", "/h/\xEF\xBF\xBD"},
        {"/h/\xC3", "/h/\xEF\xBF\xBD"},
        {"/h/\xC0\xAF", "/h/\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong
        {"/h/\xED\xA0\x80", "/h/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(path_text(c.raw), c.text);
}

}  // namespace
}  // namespace vantorel::platform
