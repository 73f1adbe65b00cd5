/*
 * Runs folder swaps on real temporary directories and checks that a folder is replaced as a whole
 * or left as it was. The swap tests open the parent folder, take a SwapLock on its descriptor and
 * pass that lock to FolderSwap::begin. Changes go into the stage through carry_over and
 * replace_file_beneath, and show under the folder's own name only after commit. Inner scopes end
 * the swap before the last checks, so these also see what its destructor leaves behind.
 */
#include "platform/folder_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/beneath.h"
#include "support/temp_home.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::read_file;
using vantorel::testing::TempDir;
using vantorel::testing::tree_snapshot;
using vantorel::testing::write_file;

// Uses lstat, so a link is described itself and not its target. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits: a regular file's 0100751 becomes 0751.
mode_t mode_of(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Equal numbers before and after a swap show that the entry is the same file, where equal text
// could also come from a copy.
ino_t inode_of(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

// The names in `dir` that a swap made for itself.
std::vector<std::string> hidden_names(const fs::path& dir) {
    // Looks at the direct entries of `dir` only, so a prefixed name deeper down is not reported.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(kStageNamePrefix) || name.starts_with(kOldNamePrefix)) out.push_back(name);
    }
    return out;
}

const CarryFilter kKeepAll = [](std::string_view, const struct stat&, int, const char*) { return Carry::Keep; };

// The tree mixes files, folders, a link and a pipe, with modes that differ from the usual
// defaults, so a mode that was not carried over shows up in the checks.
TEST(FolderSwap, BuildsBesideAndSwapsInWhole) {
    TempDir dir;
    const auto folder = dir / "skill";
    write_file(folder / "keep.md", "kept");
    write_file(folder / "drop.md", "dropped");
    write_file(folder / "closed/inner.md", "inner");
    write_file(folder / "gone/inner.md", "inner");
    fs::create_symlink("keep.md", folder / "link");
    // Opening a pipe to read normally blocks until a writer comes, so carrying this entry over
    // must not depend on reading its content.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0640), 0);
    ::chmod((folder / "keep.md").c_str(), 0751);
    ::chmod((folder / "closed").c_str(), 0550);
    ::chmod(folder.c_str(), 0750);
    const auto kept_inode = inode_of(folder / "keep.md");

    // The lock is given a bare descriptor number. `parent` is declared before it and so is closed
    // after it.
    auto parent = open_root_dir(dir.path());
    ASSERT_TRUE(parent);
    auto lock = SwapLock::take(parent->get());
    ASSERT_TRUE(lock);
    {
        auto swap = FolderSwap::begin(*lock, "skill");
        ASSERT_TRUE(swap) << swap.error().message();
        // The filter sees paths relative to the folder. It answers Drop for "gone" but would
        // answer Keep for "gone/inner.md"; the final tree has neither, so dropping a folder takes
        // its content along.
        ASSERT_TRUE(swap->carry_over([](std::string_view rel, const struct stat&, int, const char*) {
            return rel == "drop.md" || rel == "gone" ? Carry::Drop : Carry::Keep;
        }));
        // "closed" has mode 0550, which stops an ordinary user from creating entries in it. The
        // write must succeed all the same, and the folder must still end up as 0550.
        ASSERT_TRUE(replace_file_beneath(swap->stage(), "closed/new.md", "new"));
        // Until the commit the folder is as it was; the new version is hidden beside it.
        EXPECT_EQ(read_file(folder / "drop.md"), "dropped");
        EXPECT_FALSE(fs::exists(folder / "closed/new.md"));
        // Exactly one hidden name: the stage exists, and nothing has been moved aside yet.
        EXPECT_EQ(hidden_names(dir.path()).size(), 1u);
        ASSERT_TRUE(swap->commit());
    }
    // Comparing the whole map also proves absence: a surviving "drop.md" or "gone" would be an
    // extra key and fail the test.
    EXPECT_EQ(tree_snapshot(folder), (std::map<std::string, std::string>{{"keep.md", "kept"},
                                                                        {"closed", "<dir>"},
                                                                        {"closed/inner.md", "inner"},
                                                                        {"closed/new.md", "new"},
                                                                        {"link", "<link> keep.md"},
                                                                        {"pipe", "<special>"}}));
    // What was kept is the same file, modes and all; the old version is gone.
    EXPECT_EQ(inode_of(folder / "keep.md"), kept_inode);
    EXPECT_EQ(mode_of(folder / "keep.md"), 0751u);
    EXPECT_EQ(mode_of(folder / "closed"), 0550u);
    EXPECT_EQ(mode_of(folder), 0750u);
    EXPECT_TRUE(hidden_names(dir.path()).empty());
    ::chmod((folder / "closed").c_str(), 0750);
}

// Covers both ways back: in the first round the swap is destroyed without a commit, in the second
// it is committed and then undone.
TEST(FolderSwap, WithoutCommitOrAfterUndoNothingChanges) {
    for (bool committed : {false, true}) {
        TempDir dir;
        write_file(dir / "skill/SKILL.md", "old");
        write_file(dir / "skill/sub/a.md", "a");
        // Taken from the parent and not from the folder, so the comparison also covers what lies
        // beside the folder.
        const auto before = tree_snapshot(dir.path());
        auto parent = open_root_dir(dir.path());
        ASSERT_TRUE(parent);
        auto lock = SwapLock::take(parent->get());
        ASSERT_TRUE(lock);
        {
            auto swap = FolderSwap::begin(*lock, "skill");
            ASSERT_TRUE(swap);
            ASSERT_TRUE(swap->carry_over(kKeepAll));
            ASSERT_TRUE(replace_file_beneath(swap->stage(), "SKILL.md", "new"));
            if (committed) {
                ASSERT_TRUE(swap->commit());
                // Shows that the commit really took effect; without this, an undo that did nothing
                // could pass.
                EXPECT_EQ(read_file(dir / "skill/SKILL.md"), "new");
                ASSERT_TRUE(swap->undo());
            }
        }
        EXPECT_EQ(tree_snapshot(dir.path()), before) << committed;
    }
}

TEST(FolderSwap, MissingFolderIsMadeAtCommitAndNonFoldersAreRefused) {
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directories(dir / "real");
    fs::create_symlink("real", dir / "link");
    auto parent = open_root_dir(dir.path());
    ASSERT_TRUE(parent);
    auto lock = SwapLock::take(parent->get());
    ASSERT_TRUE(lock);
    {
        auto swap = FolderSwap::begin(*lock, "new");
        ASSERT_TRUE(swap);
        // With no folder to replace there is no descriptor for a current version, and -1 says so.
        // The stage is usable all the same.
        EXPECT_EQ(swap->current(), -1);
        ASSERT_TRUE(replace_file_beneath(swap->stage(), "SKILL.md", "s"));
        EXPECT_FALSE(fs::exists(dir / "new"));
        ASSERT_TRUE(swap->commit());
    }
    EXPECT_EQ(read_file(dir / "new/SKILL.md"), "s");
    // The link leads to a real folder and is still refused, so begin judges the entry itself and
    // not its target. The same lock serves several swaps one after another.
    for (const char* name : {"file", "link"}) {
        auto swap = FolderSwap::begin(*lock, name);
        ASSERT_FALSE(swap) << name;
        // Which of the two codes a link gives depends on how it is opened, so either is accepted.
        EXPECT_TRUE(swap.error().value() == ENOTDIR || swap.error().value() == ELOOP) << name;
    }
    // A name must be one entry directly inside the parent; these are empty, the parent itself, the
    // folder above it and a path of two parts.
    for (const char* name : {"", ".", "..", "a/b"}) EXPECT_FALSE(FolderSwap::begin(*lock, name)) << name;
    EXPECT_EQ(read_file(dir / "file"), "x");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    // Checked while the lock is still held, so the refused calls themselves left no stage behind.
    EXPECT_TRUE(hidden_names(dir.path()).empty());
}

// A run that died half-way leaves its stage; the next lock on the parent
// removes it (read-only folders in it too), and while a lock is held no other
// can be taken.
TEST(FolderSwap, TheLockSerialisesAndClearsAbandonedStages) {
    TempDir dir;
    const auto abandoned = dir / (std::string(kStageNamePrefix) + "0123456789abcdef");
    // Removing an entry needs write permission on its folder. With mode 0500 an ordinary user
    // cannot empty "closed" until its mode is changed, so the clearing has to do that first.
    write_file(abandoned / "closed/SKILL.md", "half");
    ::chmod((abandoned / "closed").c_str(), 0500);
    // Hidden too, but without a swap prefix: clearing must go by the prefix and not by the leading
    // dot.
    write_file(dir / ".other/keep.md", "not ours");
    auto parent = open_root_dir(dir.path());
    ASSERT_TRUE(parent);
    {
        auto lock = SwapLock::take(parent->get());
        ASSERT_TRUE(lock);
        EXPECT_FALSE(fs::exists(abandoned));
        EXPECT_EQ(read_file(dir / ".other/keep.md"), "not ours");
        // flock belongs to the open file description, so a second open of the same folder
        // conflicts with the first even within one process. A duplicate of the lock's descriptor
        // would not.
        Fd other(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
    Fd other(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

}  // namespace
}  // namespace vantorel::platform
