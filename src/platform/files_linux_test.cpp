/*
 * Runs the file services against real files, FIFOs, links and folders in temporary places.
 * Failures are compared by their full text, so the wording and the Linux error numbers are part of
 * what is pinned. The folder tests change modes and environment variables step by step, and later
 * steps build on what earlier ones left.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::ScopedEnv;
using vantorel::testing::TempDir;
using vantorel::testing::TempHome;
using vantorel::testing::write_file;

// The FIFO has no writer, so a blocking open would hang the test. /dev/zero never ends, so it has
// to be refused by type and not by reading it.
TEST(ReadTextFile, RefusesSpecialFilesWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "pipe", dir / "pipe-link");
    // The accented letter takes two bytes, so the UTF-8 check sees more than plain ASCII.
    write_file(dir / "ok.txt", "héllo");
    struct Case {
        fs::path path;
        std::string expected;
        bool ok;
    } cases[] = {
        {dir / "ok.txt", "héllo", true},
        {dir / "pipe", "not a regular file", false},
        {dir / "pipe-link", "not a regular file", false},
        {"/dev/zero", "not a regular file", false},
        {dir.path(), "Is a directory (os error 21)", false},
        {dir / "missing", "No such file or directory (os error 2)", false},
    };
    for (const auto& c : cases) {
        auto r = read_text_file(c.path);
        ASSERT_EQ(r.has_value(), c.ok) << c.path;
        // One column serves both outcomes: the content on success, the error text on failure.
        EXPECT_EQ(c.ok ? *r : r.error(), c.expected) << c.path;
    }
}

TEST(WriteWholeFile, FifoFailsInsteadOfBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO, number 6, while it has no
    // reader.
    auto r = write_whole_file(dir / "pipe", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such device or address (os error 6)");
}

TEST(WriteWholeFile, ReplacesTheWholeContent) {
    TempDir dir;
    // The length is given because the literal holds a NUL: 3 bytes up to the "b" and 17 after it
    // make 20.
    const std::string binary("a\0b long old content", 20);
    ASSERT_TRUE(write_whole_file(dir / "f", binary));
    EXPECT_EQ(vantorel::testing::read_file(dir / "f"), binary);
    ASSERT_TRUE(write_whole_file(dir / "f", "short"));
    EXPECT_EQ(vantorel::testing::read_file(dir / "f"), "short");
    // Empty content still has to cut the 5 bytes of "short" down to none.
    ASSERT_TRUE(write_whole_file(dir / "f", ""));
    EXPECT_EQ(fs::file_size(dir / "f"), 0u);
    struct Case {
        fs::path path;
        const char* error;
    } cases[] = {
        {dir.path(), "Is a directory (os error 21)"},
        {dir / "missing/f", "No such file or directory (os error 2)"},
        {fs::path(std::string("x\0y", 3)), "Invalid argument (os error 22)"},
    };
    for (const auto& c : cases) {
        auto r = write_whole_file(c.path, "new");
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(UserTempDir, RuntimeFolderOnlyWhenPrivate) {
    TempHome home;
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    // The expected fallback lies under the home folder, so a cache folder from the outer
    // environment must not take its place.
    ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
    const fs::path fallback = home / ".cache/tmp";

    fs::permissions(runtime.path(), fs::perms::owner_all);
    EXPECT_EQ(user_temp_dir(), runtime.path());

    // This is mode 0741: one bit for the group and one for others, each enough for a refusal.
    fs::permissions(runtime.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    EXPECT_EQ(user_temp_dir(), fallback);

    // The mode is made private again so that only the link can be the reason for the next
    // fallback.
    fs::permissions(runtime.path(), fs::perms::owner_all);
    fs::create_directory_symlink(runtime.path(), home / "runtime-link");
    ScopedEnv linked("XDG_RUNTIME_DIR", (home / "runtime-link").string());
    EXPECT_EQ(user_temp_dir(), fallback);

    // A relative path is refused by its first character, before the file system is looked at.
    ScopedEnv relative("XDG_RUNTIME_DIR", "run/user");
    EXPECT_EQ(user_temp_dir(), fallback);

    ScopedEnv cache("XDG_CACHE_HOME", (home / "cache").string());
    EXPECT_EQ(user_temp_dir(), home / "cache/tmp");
}

TEST(EnsurePrivateDir, CreatesTightensOrRefuses) {
    TempDir dir;
    ASSERT_TRUE(ensure_private_dir(dir / "a/b/private"));
    EXPECT_EQ(fs::status(dir / "a/b/private").permissions() & fs::perms::all, fs::perms::owner_all);

    fs::create_directories(dir / "open");
    // Set explicitly, because the umask may have kept the new folder from being open to all.
    fs::permissions(dir / "open", fs::perms::all);
    ASSERT_TRUE(ensure_private_dir(dir / "open"));
    EXPECT_EQ(fs::status(dir / "open").permissions() & fs::perms::all, fs::perms::owner_all);

    fs::create_directory_symlink(dir / "open", dir / "link");
    auto link = ensure_private_dir(dir / "link");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), (dir / "link").string() + " is not a private folder of this user");

    // mkdir reports EEXIST for the file, and the open with O_DIRECTORY then refuses it.
    write_file(dir / "file", "x");
    EXPECT_FALSE(ensure_private_dir(dir / "file"));

    if (::geteuid() == 0) {  // only root can hand a folder to someone else
        fs::create_directories(dir / "theirs");
        // The new owner differs from the effective user 0, so the ownership check must refuse a
        // folder that root could easily open.
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        auto theirs = ensure_private_dir(dir / "theirs");
        ASSERT_FALSE(theirs);
        EXPECT_EQ(theirs.error(), (dir / "theirs").string() + " is not a private folder of this user");
    }
}

}  // namespace
}  // namespace vantorel::platform
