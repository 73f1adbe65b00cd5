/*
 * Runs the folder walk directly and the two listing commands by name through call_command, on real
 * files in temporary folders. The direct tests look at the records themselves, while the command
 * tests look at the JSON that a caller receives, including its key order, null fields and error
 * text.
 */
#include "tools/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::call_command;
using vantorel::testing::TempDir;
using vantorel::testing::TempHome;
using vantorel::testing::write_file;

// Keeps the order of the walk, so a caller that compares several names from one folder has to sort
// first.
std::vector<std::string> names(const std::vector<InstalledSkill>& skills) {
    std::vector<std::string> out;
    for (const auto& s : skills) out.push_back(s.name);
    return out;
}

// Each entry takes a different way through the walk, and four of them survive: two folders with a
// readable SKILL.md and two Markdown files.
TEST(CollectSkills, TakesSkillFoldersAndMarkdownFilesOnly) {
    TempDir dir;
    write_file(dir / "block/SKILL.md", "---\nname: pdf-tools\ndescription: \"PDF\"\nauthor: Ann\n---\n");
    // With no name in the text, the folder name "plain" is used and the description stays empty.
    write_file(dir / "plain/SKILL.md", "no front matter");
    write_file(dir / "notes.final.md", "text");
    // The heading supplies the name here, so the result is "Headed Skill" and not "headed".
    write_file(dir / "headed.md", "# Headed Skill");
    write_file(dir / "latin1/SKILL.md", "\xE9t\xE9");       // not UTF-8: dropped
    // The folder passes the existence check on SKILL.md, so it is the failed read that drops it.
    fs::create_directories(dir / "folder-skill-md/SKILL.md");  // SKILL.md is a folder: dropped
    fs::create_directories(dir / "empty");
    write_file(dir / ".git/SKILL.md", "x");
    write_file(dir / ".hidden.md", "x");
    // The extension is compared with case, so "MD" does not count as "md".
    write_file(dir / "README.MD", "x");
    write_file(dir / "other.txt", "x");
    // Opening a FIFO for reading normally blocks until a writer appears, so a walk that opened
    // this one would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);      // passed over, never opened
    fs::create_directories(dir / "fifo-skill");
    ASSERT_EQ(::mkfifo((dir / "fifo-skill/SKILL.md").c_str(), 0600), 0);

    std::vector<InstalledSkill> found;
    collect_skills_in_dir(dir.path(), "cursor", found);
    auto got = names(found);
    std::sort(got.begin(), got.end());  // listing order is the system's
    EXPECT_EQ(got, (std::vector<std::string>{"Headed Skill", "notes.final", "pdf-tools", "plain"}));

    for (const auto& s : found) {
        EXPECT_EQ(s.tool_id, "cursor");
        if (s.name == "pdf-tools") {
            // The record points at the skill's folder, not at the SKILL.md inside it.
            EXPECT_EQ(s.path, (dir / "block").string());
            EXPECT_EQ(s.description, "PDF");
            EXPECT_EQ(s.author, "Ann");
        }
        if (s.name == "notes.final") {
            EXPECT_EQ(s.path, (dir / "notes.final.md").string());
        }
        if (s.name == "plain") {
            EXPECT_EQ(s.description, std::nullopt);
        }
    }
}

TEST(CollectSkills, LinkedSkillFolderIsFollowed) {
    TempDir dir;
    write_file(dir / "real/SKILL.md", "# Linked");
    fs::create_directories(dir / "list");
    fs::create_directory_symlink(dir / "real", dir / "list/alias");
    // The target is never created, so this link must add no record and must not end the walk
    // before the alias is found.
    fs::create_symlink(dir / "nowhere.md", dir / "list/broken.md");
    std::vector<InstalledSkill> found;
    collect_skills_in_dir(dir / "list", "claude", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Linked");
    // The path keeps the link's own name and is not resolved to "real".
    EXPECT_EQ(found[0].path, (dir / "list/alias").string());
}

// The registry lists ".kilocode" before ".kilo", so skill b is never reached. The two skills
// called "a" both stay, since records are not merged by name.
TEST(GetInstalledSkills, KiloCodeReadsEverySubfolderOfTheFirstExistingConfigFolder) {
    TempHome home;
    write_file(home / ".kilocode/skills/a/SKILL.md", "x");
    write_file(home / ".kilocode/skills-code/a/SKILL.md", "x");
    write_file(home / ".kilo/skills/b/SKILL.md", "x");
    auto r = call_command("get_installed_skills", Json{{"toolId", "kilocode"}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 2u);
    // No sorting is needed: the sub-folders are read in registry order and each holds one skill.
    EXPECT_EQ((*r)[0]["path"], (home / ".kilocode/skills/a").string());
    EXPECT_EQ((*r)[1]["path"], (home / ".kilocode/skills-code/a").string());
    EXPECT_EQ((*r)[1]["name"], "a");
}

TEST(GetInstalledSkills, RecordHasEveryKeyInOrder) {
    TempHome home;
    write_file(home / ".claude/skills/s/SKILL.md", "---\nname: S\n---\n");
    auto r = call_command("get_installed_skills", Json{{"toolId", "claude"}});
    ASSERT_TRUE(r) << r.error();
    // Comparing the serialized text makes key order part of the check, and shows that absent
    // fields are written as null and not left out.
    EXPECT_EQ(to_wire(*r), R"([{"name":"S","path":")" + (home / ".claude/skills/s").string() +
                               R"(","description":null,"author":null,"tool_id":"claude"}])");
}

TEST(GetInstalledSkills, UnknownToolFailsAndAbsentToolListsNothing) {
    TempHome home;
    // Ids are matched with case: "claude" is registered, "Claude" is not.
    auto r = call_command("get_installed_skills", Json{{"toolId", "Claude"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Unknown tool: Claude");
    // The id "zed" is registered, but this home has no ".zed" folder, so the call succeeds with an
    // empty array.
    auto none = call_command("get_installed_skills", Json{{"toolId", "zed"}});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, Json::array());
}

TEST(ListSkillsInDir, MissingFolderIsEmptyAndRecordsAreTemp) {
    TempDir dir;
    auto missing = call_command("list_skills_in_dir", Json{{"dirPath", (dir / "nope").string()}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Json::array());

    // Front matter without a name still gives its author, while the name comes from the file:
    // "one.md" becomes "one".
    write_file(dir / "one.md", "---\nauthor: Bo\n---\n");
    auto r = call_command("list_skills_in_dir", Json{{"dirPath", dir.path().string()}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0]["name"], "one");
    EXPECT_EQ((*r)[0]["author"], "Bo");
    EXPECT_EQ((*r)[0]["tool_id"], "temp");
}

}  // namespace
}  // namespace vantorel
