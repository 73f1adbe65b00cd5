/*
 * Runs skill removal and reading against real files in temporary home and project folders. The
 * removal tests build a tree, ask for a removal and then look at the disk, both for what has to be
 * gone and for what has to stay, because the returned value alone would not show a deletion in the
 * wrong place. Some tests go through call_command and so cover the JSON argument and answer too;
 * the others call uninstall_skill directly.
 */
#include "tools/remove_read.h"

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

// The cases share one tree and run in order, so each one leaves alone what later cases need. The
// folder "kept" survives its case because other.txt is still in it: removing the parent then
// fails, and that failure is ignored.
TEST(UninstallSkill, RemovesFoldersFilesAndEmptiedParents) {
    TempHome home;
    const fs::path skills = home / ".claude/skills";
    write_file(skills / "folder/SKILL.md", "x");
    write_file(skills / "folder/.hidden/deep.txt", "x");
    write_file(skills / "lone/SKILL.md", "x");
    write_file(skills / "kept/SKILL.md", "x");
    write_file(skills / "kept/other.txt", "x");
    write_file(home / ".zed/rules/last.md", "x");

    struct Case {
        fs::path path;
        // Looked up right after the case's own call; "missing" has nothing in gone because it
        // never existed.
        std::vector<fs::path> gone, kept;
    } cases[] = {
        {skills / "folder", {skills / "folder"}, {skills}},
        {skills / "lone/SKILL.md", {skills / "lone"}, {skills}},
        {skills / "kept/SKILL.md", {skills / "kept/SKILL.md"}, {skills / "kept/other.txt"}},
        {home / ".zed/rules/last.md", {home / ".zed/rules"}, {home / ".zed"}},  // the emptied skills folder goes too
        {skills / "missing", {}, {skills}},
    };
    for (const auto& c : cases) {
        auto r = call_command("uninstall_skill", Json{{"skillPath", c.path.string()}});
        ASSERT_TRUE(r) << c.path << ": " << r.error();
        // Success answers JSON null, also when the path named nothing to begin with.
        EXPECT_EQ(*r, nullptr);
        for (const auto& p : c.gone) EXPECT_FALSE(fs::exists(p)) << p;
        for (const auto& p : c.kept) EXPECT_TRUE(fs::exists(p)) << p;
    }
}

TEST(UninstallSkill, LinkedFolderIsRemovedAsLink) {
    TempHome home;
    write_file(home / "elsewhere/keep.txt", "x");
    fs::create_directories(home / ".claude/skills");
    // The same outside folder is linked twice: once as the path to remove, once inside a folder
    // that is removed whole. Following either link would delete keep.txt.
    fs::create_directory_symlink(home / "elsewhere", home / ".claude/skills/link");
    write_file(home / ".claude/skills/real/SKILL.md", "x");
    fs::create_directory_symlink(home / "elsewhere", home / ".claude/skills/real/inner");

    ASSERT_TRUE(uninstall_skill((home / ".claude/skills/link").string()));
    ASSERT_TRUE(uninstall_skill((home / ".claude/skills/real").string()));
    // symlink_status looks at the link itself. A plain exists would follow it and also answer
    // false for a link left behind with its target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".claude/skills/link")));
    EXPECT_FALSE(fs::exists(home / ".claude/skills/real"));
    EXPECT_TRUE(fs::exists(home / "elsewhere/keep.txt"));
}

// Covers the rule that at least one component must follow a tool's configuration folder. Dots are
// folded before the rule is applied: ".claude/skills/../../Documents" becomes "Documents" in the
// home folder, where no configuration folder is left in the path.
TEST(UninstallSkill, RefusesPathsOutsideToolConfigurationFolders) {
    TempHome home;
    TempDir project;
    write_file(home / "Documents/SKILL.md", "x");
    // The two components ".config/opencode" have to match together, so ".config" alone opens
    // nothing and ".config/other" is refused.
    write_file(home / ".config/other/x.md", "x");
    // Accepted in the last case: the rule looks at where the file lies, not at whether it is a
    // skill.
    write_file(home / ".claude/settings.json", "x");
    // The project lies in its own temporary folder. Its paths are accepted because a configuration
    // folder is matched at any depth of the path, not just directly below the home folder.
    write_file(project / ".cursor/skills/s/SKILL.md", "x");
    write_file(project / ".opencode/skills/o/SKILL.md", "x");
    write_file(project / ".config/opencode/skills/c/SKILL.md", "x");
    // A link among the parents that leads back to the home folder.
    fs::create_directories(home / ".claude/skills");
    // The case using this link has ".claude/skills/root" in its text and so passes the check on
    // names; only resolving the links shows that it ends on the home folder.
    fs::create_directory_symlink("/", home / ".claude/skills/root");

    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {"relative/.claude/skills/x", false},
        {".claude/skills/x", false},
        {"/", false},
        {"//", false},
        {home.path().string(), false},
        {home.path().string() + "/", false},
        {(home / ".claude/..").string(), false},
        {(home / ".claude").string(), false},
        {(home / ".claude/").string(), false},
        {(home / ".config").string(), false},
        {(home / ".config/opencode").string(), false},
        {(home / "Documents").string(), false},
        {(home / ".config/other/x.md").string(), false},
        {(home / ".claude/skills/../../Documents").string(), false},
        {(home / ".claude/skills/root") / home.path().relative_path(), false},
        {std::string((home / ".claude/skills/x").string()).insert(1, 1, '\0'), false},
        {(project / ".cursor/skills/s").string(), true},
        {(project / ".opencode/skills/o").string(), true},
        {(project / ".config/opencode/skills/c").string(), true},
        {(home / ".claude/settings.json").string(), true},
    };
    for (const auto& c : cases) {
        // Taken before the call because several refused paths never existed; a refusal has to
        // leave the answer unchanged, whichever it was.
        const bool existed = fs::exists(c.path);
        auto r = uninstall_skill(c.path);
        EXPECT_EQ(r.has_value(), c.allowed) << c.path;
        if (!c.allowed) {
            // System errors read "Failed to remove skill directory:" or "skill file:", so this
            // prefix shows that a rule refused the path and not a failed call.
            EXPECT_TRUE(r.error().starts_with("Failed to remove skill: ")) << r.error();
            EXPECT_EQ(fs::exists(c.path), existed) << c.path;
        }
    }
    EXPECT_TRUE(fs::exists(home / "Documents/SKILL.md"));
    EXPECT_TRUE(fs::exists(home.path()));
}

// A linked folder on the way may not carry the removal out of the
// configuration folder; the configuration folder itself may be a link.
TEST(UninstallSkill, LinkedParentLeadingOutIsRefused) {
    TempHome home;
    write_file(home / ".ssh/id_ed25519", "key");
    write_file(home / "Documents/notes/SKILL.md", "notes");
    write_file(home / "dotfiles/codex/skills/kept/SKILL.md", "x");
    write_file(home / "dotfiles/codex/skills/gone/SKILL.md", "x");
    fs::create_directories(home / ".claude/skills");
    fs::create_directory_symlink(home.path(), home / ".claude/skills/h");
    // A relative target is read from the folder holding the link, so from .claude/skills it
    // reaches Documents in the home folder. The link above is absolute; both kinds have to be
    // refused.
    fs::create_directory_symlink("../../Documents", home / ".claude/skills/docs");
    // Here the configuration folder is the link. It is opened first, by its own name, and only the
    // way below it is held inside, so the removal of "gone" further down succeeds.
    fs::create_directory_symlink(home / "dotfiles/codex", home / ".codex");
    // Covers the whole home tree, so a refusal that had already removed something on the way would
    // show up.
    const auto before = testing::tree_snapshot(home.path());
    for (const fs::path& p : {home / ".claude/skills/h/.ssh", home / ".claude/skills/h/.ssh/id_ed25519",
                              home / ".claude/skills/docs/notes", home / ".claude/skills/docs/notes/SKILL.md"}) {
        auto r = uninstall_skill(p.string());
        ASSERT_FALSE(r) << p;
        // The full text tells which check answered. These paths end below the home folder, not on
        // it or above, so they pass the earlier link check and are stopped when their parent is
        // opened beneath .claude.
        EXPECT_EQ(r.error(),
                  "Failed to remove skill: " + p.string() + " leads outside a coding tool's configuration folder");
        EXPECT_EQ(testing::tree_snapshot(home.path()), before) << p;
    }
    ASSERT_TRUE(uninstall_skill((home / ".codex/skills/gone").string()));
    EXPECT_FALSE(fs::exists(home / "dotfiles/codex/skills/gone"));
    EXPECT_TRUE(fs::exists(home / "dotfiles/codex/skills/kept/SKILL.md"));
}

TEST(ReadSkillContent, Cases) {
    TempDir dir;
    // The mixed line ends, the byte order mark in the middle and the trailing blanks show that the
    // text comes back unchanged.
    const std::string lone = "---\nname: lone\n---\r\n\xEF\xBB\xBF body  ";
    write_file(dir / "folder/SKILL.md", "folder text");
    write_file(dir / "lone.md", lone);
    fs::create_directories(dir / "no-skill-md");
    // SKILL.md exists here but is a folder, so the existence check passes and the failure comes
    // from reading.
    fs::create_directories(dir / "dir-skill-md/SKILL.md");
    // A lone E9 byte is not valid UTF-8; the read has to fail and not replace it.
    write_file(dir / "latin1.md", "caf\xE9");
    // Opening a pipe for reading normally waits for a writer, so a reader that did not check the
    // file type could hang here. Given directly, the pipe is neither folder nor regular file; as
    // SKILL.md it gets as far as the reader.
    ASSERT_EQ(::mkfifo((dir / "pipe-skill").c_str(), 0600), 0);
    fs::create_directories(dir / "fifo-inside");
    ASSERT_EQ(::mkfifo((dir / "fifo-inside/SKILL.md").c_str(), 0600), 0);

    struct Case {
        std::string path;
        // The text when ok is true, otherwise the error message.
        std::string expected;
        bool ok;
    } cases[] = {
        {(dir / "folder").string(), "folder text", true},
        {(dir / "lone.md").string(), lone, true},
        {(dir / "no-skill-md").string(), "SKILL.md not found in directory", false},
        {(dir / "dir-skill-md").string(), "Failed to read skill file: Is a directory (os error 21)", false},
        {(dir / "latin1.md").string(), "Failed to read skill file: stream did not contain valid UTF-8", false},
        {(dir / "missing").string(), "Skill path does not exist", false},
        {(dir / "pipe-skill").string(), "Skill path does not exist", false},
        {(dir / "fifo-inside").string(), "Failed to read skill file: not a regular file", false},
    };
    for (const auto& c : cases) {
        auto r = call_command("read_skill_content", Json{{"skillPath", c.path}});
        ASSERT_EQ(r.has_value(), c.ok) << c.path;
        EXPECT_EQ(c.ok ? r->get<std::string>() : r.error(), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace vantorel
