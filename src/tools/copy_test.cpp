/*
 * Runs copy_skill through call_command on real files in temporary folders. The tests cover what is
 * copied and how links are followed, the exact error texts, loops and overlapping folders, pipes,
 * taken names and relative destinations. Several also look at the disk after a refusal, to see
 * that nothing was left behind or written elsewhere.
 */
#include "tools/copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::call_command;
using vantorel::testing::read_file;
using vantorel::testing::TempDir;
using vantorel::testing::write_file;

CommandResult copy_via_command(const fs::path& source, const fs::path& dest) {
    return call_command("copy_skill", Json{{"sourcePath", source.string()}, {"destDir", dest.string()}});
}

TEST(CopySkill, CopiesFolderWithHiddenEntriesAndFollowsLinks) {
    TempDir dir;
    const fs::path src = dir / "skills/my-skill";
    write_file(src / "SKILL.md", "skill");
    write_file(src / "scripts/run.sh", "run");
    write_file(src / ".vantorel.json", "{}");
    write_file(src / ".git/HEAD", "ref");
    write_file(dir / "shared/lib.txt", "lib");
    write_file(dir / "target.txt", "linked file");
    // Both links lead out of the skill folder, so their content reaches the copy only if they are
    // followed.
    fs::create_directory_symlink(dir / "shared", src / "shared-link");
    fs::create_symlink(dir / "target.txt", src / "file-link");

    auto r = copy_via_command(src, dir / "dest");  // destDir is created
    ASSERT_TRUE(r) << r.error();
    const fs::path out = dir / "dest/my-skill";
    EXPECT_EQ(*r, out.string());
    EXPECT_EQ(read_file(out / "SKILL.md"), "skill");
    EXPECT_EQ(read_file(out / "scripts/run.sh"), "run");
    EXPECT_EQ(read_file(out / ".vantorel.json"), "{}");
    EXPECT_EQ(read_file(out / ".git/HEAD"), "ref");
    // Links become real folders and files, so the copy no longer depends on shared or target.txt.
    EXPECT_FALSE(fs::is_symlink(out / "shared-link"));
    EXPECT_EQ(read_file(out / "shared-link/lib.txt"), "lib");
    EXPECT_FALSE(fs::is_symlink(out / "file-link"));
    EXPECT_EQ(read_file(out / "file-link"), "linked file");
}

TEST(CopySkill, Cases) {
    TempDir dir;
    write_file(dir / "skills/folder/SKILL.md", "x");
    write_file(dir / "skills/lone.md", "lone");
    write_file(dir / "taken/folder", "already here");
    const std::string d = dir.path().string();
    // The rows that get past the name check use a destination of their own, apart from the one
    // aimed at the taken name. The trailing slash in the second source must not yield an empty
    // name, "/" and ".." offer no name to copy under, and the last destination runs through a
    // plain file, hence ENOTDIR.
    struct Case {
        std::string source, dest;
        std::string answer;  // the copy's path, or the error
        bool ok;
    } cases[] = {
        {d + "/skills/lone.md", d + "/out", d + "/out/lone.md", true},
        {d + "/skills/folder/", d + "/out2", d + "/out2/folder", true},
        {d + "/skills/folder", d + "/taken", "Skill 'folder' already exists in destination", false},
        {d + "/skills/nope.md", d + "/out3", "Failed to copy file: No such file or directory (os error 2)", false},
        {"/", d + "/created/for/nothing", "Invalid source path", false},
        {d + "/skills/..", d + "/out4", "Invalid source path", false},
        {d + "/skills/folder", d + "/skills/lone.md/sub",
         "Failed to create destination directory: Not a directory (os error 20)", false},
    };
    for (const auto& c : cases) {
        auto r = call_command("copy_skill", Json{{"sourcePath", c.source}, {"destDir", c.dest}});
        // Must stop the test on a mismatch, because the next line reads either the value or the
        // error depending on c.ok.
        ASSERT_EQ(r.has_value(), c.ok) << c.source << " -> " << c.dest;
        EXPECT_EQ(c.ok ? r->get<std::string>() : r.error(), c.answer);
    }
    EXPECT_EQ(read_file(dir / "out/lone.md"), "lone");
    EXPECT_EQ(read_file(dir / "taken/folder"), "already here");
    EXPECT_TRUE(fs::is_directory(dir / "created/for/nothing"));  // made before the source was looked at
}

TEST(CopySkill, NeverLoops) {
    TempDir dir;
    const fs::path src = dir / "skills/looped";
    write_file(src / "SKILL.md", "x");
    // The walk goes from looped through up into skills and there meets looped again, whose id is
    // still on the ancestor stack. That second meeting gives ELOOP, error 40.
    fs::create_directory_symlink(dir / "skills", src / "up");  // a link to an ancestor

    auto ancestor = copy_via_command(src, dir / "out");
    ASSERT_FALSE(ancestor);
    EXPECT_EQ(ancestor.error(), "Failed to read directory: Too many levels of symbolic links (os error 40)");

    write_file(dir / "plain/SKILL.md", "x");
    // The first destination is the source itself. The second does not exist yet and is created
    // before the overlap is checked, so the later check looks for a copy inside it and not for the
    // folder.
    for (const fs::path& dest : {dir / "plain", dir / "plain/sub/deeper"}) {
        auto inside = copy_via_command(dir / "plain", dest);
        ASSERT_FALSE(inside) << dest;
        EXPECT_EQ(inside.error(), "Failed to copy skill: the destination lies inside the skill's own folder");
    }
    EXPECT_FALSE(fs::exists(dir / "plain/sub/deeper/plain"));

    // Reached only through a link: the walk meets its own copy and stops.
    write_file(dir / "a/s/SKILL.md", "x");
    fs::create_directories(dir / "b");
    // The real path of b lies outside a/s, so the early overlap check lets this pass. Only the
    // walk, entering b through to-dest, finds the temporary folder it made there.
    fs::create_directory_symlink(dir / "b", dir / "a/s/to-dest");
    auto via_link = copy_via_command(dir / "a/s", dir / "b");
    ASSERT_FALSE(via_link);
    EXPECT_EQ(via_link.error(), "Failed to copy skill: the destination lies inside the skill's own folder");
}

TEST(CopySkill, FifoFailsTheCopyWithoutBlocking) {
    TempDir dir;
    write_file(dir / "s/SKILL.md", "x");
    // The pipe has no writer, so opening it for an ordinary copy would block the test for good.
    ASSERT_EQ(::mkfifo((dir / "s/pipe").c_str(), 0600), 0);
    auto r = copy_via_command(dir / "s", dir / "out");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to copy file: not a regular file");
}

// The copy is made under a private name and renamed into place only once
// whole: a failure leaves nothing behind that would block a retry.
TEST(CopySkill, AFailedCopyLeavesNothingAndARetrySucceeds) {
    TempDir dir;
    write_file(dir / "s/SKILL.md", "x");
    write_file(dir / "s/a/one.md", "1");
    ASSERT_EQ(::mkfifo((dir / "s/z-pipe").c_str(), 0600), 0);
    // An unrelated neighbour in the destination has to survive both failures and the retry.
    write_file(dir / "out/other/SKILL.md", "neighbour");
    // The folder goes through the tree copy and the pipe alone through the single-file copy, so
    // the clean-up of both branches is checked. Directory order is not fixed: one.md may or may
    // not be copied before the pipe is met, and the snapshot must match either way.
    for (const fs::path& source : {dir / "s", dir / "s/z-pipe"}) {
        const auto before = testing::tree_snapshot(dir / "out");
        auto failed = copy_via_command(source, dir / "out");
        ASSERT_FALSE(failed) << source;
        EXPECT_EQ(failed.error(), "Failed to copy file: not a regular file");
        EXPECT_EQ(testing::tree_snapshot(dir / "out"), before) << source;
    }
    fs::remove(dir / "s/z-pipe");
    auto retried = copy_via_command(dir / "s", dir / "out");
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_EQ(read_file(dir / "out/s/a/one.md"), "1");
    // The two entries are other and s; a forgotten temporary name would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
}

// A link standing at the target name, dangling or not, counts as taken and is
// never written through.
TEST(CopySkill, NeverWritesThroughALinkAtTheTargetName) {
    TempDir dir, outside;
    write_file(dir / "src/my-skill/SKILL.md", "x");
    write_file(dir / "src/lone.md", "lone");
    fs::create_directories(dir / "dest");
    fs::create_directories(outside / "existing");
    // Neither ghost exists, so a check that follows links would call both names free and a plain
    // write could create files outside.
    fs::create_symlink(outside / "ghost", dir / "dest/my-skill");
    fs::create_symlink(outside / "ghost.md", dir / "dest/lone.md");
    // One name is a folder and the other a single file, so both kinds of source meet a taken name.
    for (const char* name : {"my-skill", "lone.md"}) {
        auto r = copy_via_command(dir / "src" / name, dir / "dest");
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), fmt::format("Skill '{}' already exists in destination", name));
        EXPECT_TRUE(fs::is_symlink(dir / "dest" / name));
    }
    // Now the link leads to a real folder, where a copy that followed it would drop SKILL.md; the
    // folder must stay empty.
    fs::remove(dir / "dest/my-skill");
    fs::create_symlink(outside / "existing", dir / "dest/my-skill");
    EXPECT_FALSE(copy_via_command(dir / "src/my-skill", dir / "dest"));
    EXPECT_TRUE(fs::is_empty(outside.path() / "existing"));
    EXPECT_FALSE(fs::exists(outside / "ghost"));
    EXPECT_FALSE(fs::exists(outside / "ghost.md"));
}

TEST(CopySkill, RelativeDestinationIsRefusedBeforeAnythingIsMade) {
    TempDir dir;
    write_file(dir / "s/SKILL.md", "x");
    const auto cwd = fs::current_path();
    // Relative destinations would resolve against this folder, so anything made by mistake would
    // show up in the checks at the end.
    fs::current_path(dir.path());
    for (std::string dest : {"", "rel", "..", "."}) {
        auto r = call_command("copy_skill", Json{{"sourcePath", (dir / "s").string()}, {"destDir", dest}});
        ASSERT_FALSE(r) << dest;
        // The message repeats the destination as it was given, which for the empty string leaves
        // just the two quotes.
        EXPECT_EQ(r.error(), "invalid args `destDir` for command `copy_skill`: expected an absolute path, got \"" +
                                 dest + "\"");
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(dir / "rel"));
    EXPECT_FALSE(fs::exists(dir / "s/s"));
}

}  // namespace
}  // namespace vantorel
