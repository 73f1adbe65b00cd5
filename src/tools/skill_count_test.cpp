/*
 * Builds small folders on disk and compares the count with one worked out by hand, since the
 * function returns no error and no names.
 */
#include "tools/skill_count.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vantorel {
namespace {

using vantorel::testing::TempDir;
using vantorel::testing::write_file;

TEST(CountSkills, CountsFoldersWithSkillMdAndMarkdownFiles) {
    TempDir dir;
    write_file(dir / "with/SKILL.md", "---\nname: a\n---\n");
    std::filesystem::create_directories(dir / "without");
    write_file(dir / ".archive/SKILL.md", "x");
    write_file(dir / "a.md", "x");
    write_file(dir / "b.MD", "x");
    write_file(dir / ".c.md", "x");
    write_file(dir / "d.txt", "x");
    write_file(dir / "bad/SKILL.md", "\xFF\xFE not utf-8");      // counted: the file is not opened
    std::filesystem::create_directories(dir / "dir-as-skill/SKILL.md");  // a folder of that name counts too
    // The four are with, a.md, bad and dir-as-skill. b.MD is left out because the extension is
    // compared with its case.
    EXPECT_EQ(count_skills_in_dir(dir.path()), 4u);
}

TEST(CountSkills, LinksAreFollowed) {
    TempDir dir;
    write_file(dir / "target/SKILL.md", "x");
    std::filesystem::create_directories(dir / "list");
    std::filesystem::create_directory_symlink(dir / "target", dir / "list/linked");   // a folder skill
    std::filesystem::create_symlink(dir / "missing", dir / "list/broken.md");        // counted by its name
    std::filesystem::create_symlink(dir / "missing", dir / "list/broken-folder");     // neither
    std::filesystem::create_directory_symlink(dir / "list", dir / "list/loop");       // a folder without SKILL.md
    // Linked and broken.md make two. A link to a folder is probed through to its target, while a
    // broken link is no folder and is judged by its name.
    EXPECT_EQ(count_skills_in_dir(dir / "list"), 2u);
}

TEST(CountSkills, MissingOrFileCountsZero) {
    TempDir dir;
    write_file(dir / "file", "x");
    EXPECT_EQ(count_skills_in_dir(dir / "missing"), 0u);
    // A regular file cannot be listed, so it ends like a missing folder.
    EXPECT_EQ(count_skills_in_dir(dir / "file"), 0u);
}

}  // namespace
}  // namespace vantorel
