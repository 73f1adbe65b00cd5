/*
 * Checks path_text against fixed byte sequences and path_exists against a temporary folder.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vantorel::platform {
namespace {

// The scan resumes one byte after a bad one, so C0 AF gives two marks and ED A0 80 three, while a
// lone C3 at the end gives one.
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

TEST(PathExists, FollowsLinksAndRefusesCutShortPaths) {
    vantorel::testing::TempDir dir;
    // The link exists but its target does not, which tells stat from lstat: only following the
    // link makes the answer false.
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_TRUE(path_exists(dir.path()));
    EXPECT_FALSE(path_exists(dir / "dangling"));
    EXPECT_FALSE(path_exists(""));
    // A NUL byte would otherwise test only the part before it.
    EXPECT_FALSE(path_exists(dir.path().string() + std::string("\0/missing", 9)));
}

}  // namespace
}  // namespace vantorel::platform
