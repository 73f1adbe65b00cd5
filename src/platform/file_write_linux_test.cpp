/*
 * Checks write_file_nofollow on real files in a temporary folder: content is created and replaced
 * whole, and unsuitable paths give the exact system error.
 */
#include "platform/file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::read_file;
using vantorel::testing::TempDir;
using vantorel::testing::write_file;

TEST(WriteWholeFile, CreatesAndReplaces) {
    TempDir dir;
    // The explicit length of 3 keeps the NUL inside the content. An error_code is false on
    // success.
    EXPECT_FALSE(write_file_nofollow(dir / "f", std::string("a\0b", 3)));
    EXPECT_EQ(read_file(dir / "f"), std::string("a\0b", 3));
    // One byte over three: the result is "x" only if the old tail is cut.
    EXPECT_FALSE(write_file_nofollow(dir / "f", "x"));
    EXPECT_EQ(read_file(dir / "f"), "x");
    EXPECT_FALSE(write_file_nofollow(dir / "empty", ""));
    EXPECT_TRUE(fs::exists(dir / "empty"));
}

TEST(WriteWholeFile, FailsWithTheSystemsError) {
    TempDir dir;
    write_file(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::errc error;
    } cases[] = {
        {dir / "link", std::errc::too_many_symbolic_link_levels},
        {dir / "pipe", std::errc::no_such_device_or_address},  // no reader: fails, never blocks
        {dir.path(), std::errc::is_a_directory},
        {dir / "missing/f", std::errc::no_such_file_or_directory},
        {fs::path(std::string("x\0y", 3)), std::errc::invalid_argument},
    };
    // Comparing with a generic errc also pins the error category, not just its number.
    for (const auto& c : cases) EXPECT_EQ(write_file_nofollow(c.path, "new"), std::make_error_code(c.error)) << c.path;
    // The write through the link must have left its target alone.
    EXPECT_EQ(read_file(dir / "target"), "keep");
}

}  // namespace
}  // namespace vantorel::platform
