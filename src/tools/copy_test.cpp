#include "tools/copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    fs::create_directory_symlink(dir / "skills", src / "up");  // a link to an ancestor

    auto ancestor = copy_via_command(src, dir / "out");
    ASSERT_FALSE(ancestor);
    EXPECT_EQ(ancestor.error(), "Failed to read directory: Too many levels of symbolic links (os error 40)");

    write_file(dir / "plain/SKILL.md", "x");
    for (const fs::path& dest : {dir / "plain", dir / "plain/sub/deeper"}) {
        auto inside = copy_via_command(dir / "plain", dest);
        ASSERT_FALSE(inside) << dest;
        EXPECT_EQ(inside.error(), "Failed to copy skill: the destination lies inside the skill's own folder");
    }
    EXPECT_FALSE(fs::exists(dir / "plain/sub/deeper/plain"));

    // Reached only through a link: the walk meets its own copy and stops.
    write_file(dir / "a/s/SKILL.md", "x");
    fs::create_directories(dir / "b");
    fs::create_directory_symlink(dir / "b", dir / "a/s/to-dest");
    auto via_link = copy_via_command(dir / "a/s", dir / "b");
    ASSERT_FALSE(via_link);
    EXPECT_EQ(via_link.error(), "Failed to copy skill: the destination lies inside the skill's own folder");
}

TEST(CopySkill, FifoFailsTheCopyWithoutBlocking) {
    TempDir dir;
    write_file(dir / "s/SKILL.md", "x");
    ASSERT_EQ(::mkfifo((dir / "s/pipe").c_str(), 0600), 0);
    auto r = copy_via_command(dir / "s", dir / "out");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to copy file: not a regular file");
}

}  // namespace
}  // namespace vantorel
