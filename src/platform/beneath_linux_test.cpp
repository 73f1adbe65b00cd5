/*
 * Runs writes, removals and opens against real temporary folders and then inspects the disk,
 * checking that nothing outside the opened root was touched. The fixture switches a process-wide
 * flag before each test and resets it afterwards, so the same expectations hold for both ways of
 * opening. Tests open a root descriptor, act on names relative to it, and look at the result
 * through ordinary paths.
 */
#include "platform/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::read_file;
using vantorel::testing::TempDir;
using vantorel::testing::write_file;

// Every case runs with the kernel's openat2 and with the O_NOFOLLOW walk.
class Beneath : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { force_component_walk(GetParam()); }
    // The flag outlives the fixture, so without the reset later tests in the process would keep
    // using the walk.
    void TearDown() override { force_component_walk(false); }
};

// With false the kernel call is tried first; where it is missing, that run falls back to the walk
// as well.
INSTANTIATE_TEST_SUITE_P(BothPaths, Beneath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "walk" : "openat2"; });

TEST_P(Beneath, WritesCreateFoldersAndReplaceWholeFiles) {
    TempDir dir;
    auto root = open_root_dir(dir.path());
    ASSERT_TRUE(root);
    ASSERT_TRUE(replace_file_beneath(root->get(), "a/b/c.txt", "long first content"));
    // The same file as above, since "." and empty components are skipped. The shorter text would
    // leave a tail of the old one if the file were overwritten in place without truncation.
    ASSERT_TRUE(replace_file_beneath(root->get(), "./a//b/c.txt", "short"));
    EXPECT_EQ(read_file(dir / "a/b/c.txt"), "short");
    ::chmod((dir / "a/b/c.txt").c_str(), 0640);
    // The new content arrives in a new file, so 0640 survives only because the old mode is copied
    // onto it before the rename.
    ASSERT_TRUE(replace_file_beneath(root->get(), "a/b/c.txt", "again"));
    struct stat st{};
    ASSERT_EQ(::stat((dir / "a/b/c.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No private sibling is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a/b"), fs::directory_iterator()), 1);
}

// The root is the inner folder "in", which leaves room above it: a write that got out through
// "../x" would show up as "x" in dir.
TEST_P(Beneath, RefusesEveryWayOut) {
    TempDir outside, dir;
    write_file(outside / "victim", "keep");
    fs::create_directories(dir / "in");
    fs::create_symlink(outside.path(), dir / "in/up");                // folder link out
    // Climbs from "in" to the parent of dir and names the outside folder there, so a relative
    // target is covered besides the absolute one.
    fs::create_symlink("../../" + outside.path().filename().string(), dir / "in/rel");  // relative link out
    fs::create_symlink(outside / "victim", dir / "in/file-link");     // file link out
    fs::create_symlink(outside / "ghost", dir / "in/dangling");       // dangling link out
    auto root = open_root_dir(dir / "in");
    ASSERT_TRUE(root);
    // The list mixes paths refused by their text alone (a "..", a leading "/") with ones that only
    // fail when the link "up" or "rel" is met on disk.
    for (std::string_view rel : {"../x", "/etc/passwd", "up/victim", "up/new", "rel/victim", "a/../../x"}) {
        EXPECT_FALSE(replace_file_beneath(root->get(), rel, "bad")) << rel;
        EXPECT_FALSE(open_beneath(root->get(), rel, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600)) << rel;
        EXPECT_FALSE(remove_beneath(root->get(), rel)) << rel;
    }
    // replace_file_beneath is left out for these two, because it may replace a link at the last
    // name. Opening with O_CREAT must fail instead: through "dangling" it would create "ghost"
    // outside.
    for (std::string_view rel : {"file-link", "dangling"})
        EXPECT_FALSE(open_beneath(root->get(), rel, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600)) << rel;
    EXPECT_EQ(read_file(outside / "victim"), "keep");
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_FALSE(fs::exists(outside / "ghost"));
    EXPECT_FALSE(fs::exists(dir / "x"));

    // A link at the last name is replaced by the file, not written through.
    ASSERT_TRUE(replace_file_beneath(root->get(), "dangling", "mine"));
    EXPECT_FALSE(fs::is_symlink(dir / "in/dangling"));
    EXPECT_EQ(read_file(dir / "in/dangling"), "mine");
    EXPECT_FALSE(fs::exists(outside / "ghost"));
}

TEST_P(Beneath, SpecialFilesAndFoldersAtTheNameAreRefusedWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    auto root = open_root_dir(dir.path());
    ASSERT_TRUE(root);
    // The entry's type is read with fstatat before anything is opened. Opening a FIFO for writing
    // would wait for a reader, and the test would hang.
    auto onto_fifo = replace_file_beneath(root->get(), "pipe", "text");
    ASSERT_FALSE(onto_fifo);
    EXPECT_EQ(onto_fifo.error().value(), ENXIO);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    fs::create_directories(dir / "folder");
    auto onto_folder = replace_file_beneath(root->get(), "folder", "x");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().value(), EISDIR);
}

TEST_P(Beneath, RemovalNeverFollowsLinks) {
    TempDir outside, dir;
    write_file(outside / "keep/file", "keep");
    write_file(dir / "skill/a/b.txt", "x");
    // The link sits two levels down, so the recursion has to meet it. It must be unlinked as an
    // entry, not entered as a folder.
    fs::create_symlink(outside / "keep", dir / "skill/a/link");
    auto root = open_root_dir(dir.path());
    ASSERT_TRUE(root);
    ASSERT_TRUE(remove_beneath(root->get(), "skill"));
    EXPECT_FALSE(fs::exists(dir / "skill"));
    EXPECT_EQ(read_file(outside / "keep/file"), "keep");
    // Here the parent folder itself is missing, which counts as already removed, just like a
    // missing last name.
    EXPECT_TRUE(remove_beneath(root->get(), "missing/name"));  // nothing there: no error
}

// A path resolved earlier is opened only as it stands: a link put anywhere on
// it since fails the open instead of leading elsewhere.
TEST_P(Beneath, ResolvedFoldersAreOpenedWithoutFollowingLinks) {
    TempDir dir, elsewhere;
    fs::create_directories(dir / "a/b");
    fs::create_directories(elsewhere / "b");
    // No link is followed from "/" downwards, so the temporary folder's own path must be free of
    // links for this to succeed.
    auto opened = open_resolved_dir(dir / "a/b", false);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(replace_file_at(opened->get(), "x.md", "x"));
    EXPECT_EQ(read_file(dir / "a/b/x.md"), "x");
    auto made = open_resolved_dir(dir / "a/new/deeper", true);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(dir / "a/new/deeper"));

    // Swaps "a" for a link after its path was used. elsewhere holds a "b" too, so following the
    // link would succeed and the loop below would notice.
    fs::rename(dir / "a", dir / "moved");
    fs::create_directory_symlink(elsewhere.path(), dir / "a");
    // With create set, only ENOENT leads on to making folders; the link gives another error, so
    // the call stops before any mkdirat.
    for (bool create : {false, true}) {
        auto through = open_resolved_dir(dir / "a/b", create);
        ASSERT_FALSE(through) << create;
        // Either code is accepted, as the kernel call and the walk may report a link on the way
        // differently.
        EXPECT_TRUE(through.error().value() == ELOOP || through.error().value() == ENOTDIR) << through.error().message();
    }
    // "c" does not exist behind the link, so a create that followed it would leave a new folder in
    // elsewhere.
    EXPECT_FALSE(open_resolved_dir(dir / "a/c", true));
    EXPECT_FALSE(fs::exists(elsewhere / "c"));
    EXPECT_TRUE(fs::is_empty(elsewhere / "b"));
    // A relative path is refused before anything is opened, so the working directory plays no
    // part.
    EXPECT_FALSE(open_resolved_dir("relative/path", false));
}

}  // namespace
}  // namespace vantorel::platform
