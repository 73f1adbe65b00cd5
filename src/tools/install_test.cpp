/*
 * Tests the skill installs against real folders in a temporary home or project. They pin two
 * different contracts: install_skill goes tool by tool and keeps earlier copies when it meets an
 * unknown tool, while install_skill_files checks the whole package and changes all the tool
 * folders or none. Many tests therefore take a snapshot of the tree, make a call that must fail,
 * and compare the tree afterwards. Others fix the exact error texts, which fault is told first,
 * and how symbolic links are treated. Project installs often use the temporary home as their
 * project, so one prepared tree serves both calls.
 */
#include "tools/install.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::read_file;
using vantorel::testing::TempDir;
using vantorel::testing::TempHome;
using vantorel::testing::write_file;

using Ids = std::vector<std::string>;
using Files = std::vector<SkillFileEntry>;

// Every path below root (links not followed), relative, files and folders alike.
std::set<std::string> tree(const fs::path& root) {
    // The error_code forms do not throw: a root that does not exist gives an empty set, and an
    // error part way ends the walk with what was gathered so far.
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out.insert(it->path().lexically_relative(root).string());
    return out;
}

TEST(InstallSkill, WritesSkillMdIntoEachToolsSkillsFolder) {
    TempHome home;
    const std::string content = "---\r\nname: x\r\n---\r\nbody \xE2\x9C\x93";
    // The name is turned into the folder name my-skill. The tools differ in what lies above it,
    // for example .windsurf/rules but .claude/skills. Listing claude twice must give two equal
    // answers, since the result has one path per id asked for and duplicates are not merged.
    auto r = install_skill(content, "My Skill", Ids{"claude", "windsurf", "zed", "kilocode", "opencode", "claude"});
    ASSERT_TRUE(r) << r.error();
    const std::string h = home.path().string();
    EXPECT_EQ(*r, (Ids{h + "/.claude/skills/my-skill/SKILL.md", h + "/.windsurf/rules/my-skill/SKILL.md",
                       h + "/.zed/rules/my-skill/SKILL.md", h + "/.kilocode/skills/my-skill/SKILL.md",
                       h + "/.config/opencode/skills/my-skill/SKILL.md", h + "/.claude/skills/my-skill/SKILL.md"}));
    for (const auto& path : *r) EXPECT_EQ(read_file(path), content);  // bytes as received, no BOM
    // With no folder for kilocode at home beforehand, .kilocode is the one created; the .kilo
    // alternative must not appear beside it.
    EXPECT_FALSE(fs::exists(home / ".kilo"));
}

// No tools is a success with nothing to do, not an error, and it must not create any folder.
TEST(InstallSkill, EmptyToolListAnswersEmptyList) {
    TempHome home;
    auto r = install_skill("x", "s", {});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// This is the opposite of install_skill_files, which would leave nothing behind. Here claude is
// written before nosuch is met and stays, while codex, which comes after it, is not reached.
TEST(InstallSkill, StopsAtTheFirstUnknownToolKeepingEarlierCopies) {
    TempHome home;
    auto r = install_skill("x", "s", Ids{"claude", "nosuch", "codex"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Unknown tool: nosuch");
    EXPECT_EQ(read_file(home / ".claude/skills/s/SKILL.md"), "x");
    EXPECT_FALSE(fs::exists(home / ".codex"));
}

// "My Skill" and "my skill!" both become my-skill, so the second call overwrites the first one's
// SKILL.md. The notes beside it survive because this install replaces one file and not the folder.
TEST(InstallSkill, ReinstallReplacesSkillMdOnlyAndSimilarNamesShareAFolder) {
    TempHome home;
    write_file(home / ".claude/skills/my-skill/notes.txt", "keep");
    write_file(home / ".claude/skills/my-skill/SKILL.md", "old");
    ASSERT_TRUE(install_skill("first", "My Skill", Ids{"claude"}));
    ASSERT_TRUE(install_skill("second", "my skill!", Ids{"claude"}));
    EXPECT_EQ(read_file(home / ".claude/skills/my-skill/SKILL.md"), "second");
    EXPECT_EQ(read_file(home / ".claude/skills/my-skill/notes.txt"), "keep");
}

// Files placed at three different levels block the way, and the message tells which step failed:
// the skills folder of the tool or the skill's own folder inside it. A file at .claude/skills is
// reported by the later step, one at .codex by the earlier.
TEST(InstallSkill, FolderFailures) {
    TempHome home;
    // A skills folder path taken by a file is left alone; the skill folder then cannot be made.
    write_file(home / ".claude/skills", "file");
    auto r = install_skill("x", "s", Ids{"claude"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to create skill directory: Not a directory (os error 20)");
    // A configuration folder path taken by a file stops the skills folder.
    write_file(home / ".codex", "file");
    r = install_skill("x", "s", Ids{"codex"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to create skills directory: Not a directory (os error 20)");
    // The skill folder name taken by a file.
    write_file(home / ".cursor/skills/s", "file");
    r = install_skill("x", "s", Ids{"cursor"});
    ASSERT_FALSE(r);
    // Just the prefix is compared, leaving the system's own reason open for this case.
    EXPECT_TRUE(r.error().starts_with("Failed to create skill directory: ")) << r.error();
}

TEST(InstallSkillToProject, InstallsUnderTheProjectFolder) {
    TempHome home;
    TempDir project;
    auto r = install_skill_to_project("x", "Proj Skill", project.path().string(), "claude");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (project / ".claude/skills/proj-skill/SKILL.md").string());
    EXPECT_EQ(read_file(*r), "x");
    // A project install must leave the home folder alone, even though the tool id is the same as
    // for a home install.
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// A tool that lives at home in another of its folders still installs into its first one in a project.
TEST(InstallSkillToProject, UsesTheFirstConfigurationFolderWhateverTheHomeHolds) {
    TempHome home;
    TempDir project;
    const struct {
        const char* tool;
        const char* home_folder;
        const char* written;
    } cases[] = {
        {"windsurf", ".codeium/windsurf", ".windsurf/rules/s/SKILL.md"},
        {"kilocode", ".kilo", ".kilocode/skills/s/SKILL.md"},
        {"roocode", ".roocode", ".roo/skills/s/SKILL.md"},
        {"opencode", ".config/opencode", ".config/opencode/skills/s/SKILL.md"},
    };
    for (const auto& c : cases) {
        // The home gets a folder that could mislead the choice. For windsurf that is
        // .codeium/windsurf, yet the project must receive .windsurf/rules/s/SKILL.md. For opencode
        // both are .config/opencode, so it has no alternative to rule out below.
        fs::create_directories(home / c.home_folder);
        auto r = install_skill_to_project("x", "s", project.path().string(), c.tool);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, (project / c.written).string());
        // Both project installs must choose the same place. The single-file one answers the
        // SKILL.md path and this one the skill folder, hence the comparison with parent_path.
        auto folder = install_skill_files_to_project(Files{{"SKILL.md", "y"}}, "s", project.path().string(), c.tool);
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(*folder, (project / c.written).parent_path().string());
    }
    EXPECT_FALSE(fs::exists(project / ".codeium"));
    EXPECT_FALSE(fs::exists(project / ".kilo"));
    EXPECT_FALSE(fs::exists(project / ".roocode"));
}

// The project folder is checked before the tool id: the first case has both wrong and is told
// about the folder. A project path that names a file passes that check and fails later, when the
// skills folder is made. Tool ids are compared with their letter case, so "Claude" is unknown.
TEST(InstallSkillToProject, Failures) {
    TempHome home;
    TempDir dir;
    write_file(dir / "file", "x");
    const std::string missing = (dir / "missing").string();
    struct Case {
        std::string project;
        const char* tool;
        std::string error;
    } cases[] = {
        {missing, "nosuch", "Project directory does not exist: " + missing},
        {"", "claude", "Project directory does not exist: "},
        {(dir / "file").string(), "claude", "Failed to create skills directory: Not a directory (os error 20)"},
        {dir.path().string(), "Claude", "Unknown tool: Claude"},
        {dir.path().string() + std::string("\0x", 2), "claude",
         "Project directory does not exist: " + dir.path().string() + std::string("\0x", 2)},
    };
    // The last case guards against cutting the path at its NUL byte. The part before the NUL is an
    // existing folder, so a cut path would install there; instead the whole string is refused and
    // quoted back, NUL included.
    for (const auto& c : cases) {
        auto r = install_skill_to_project("x", "s", c.project, c.tool);
        ASSERT_FALSE(r) << c.project;
        EXPECT_EQ(r.error(), c.error);
        r = install_skill_files_to_project(Files{{"SKILL.md", "x"}}, "s", c.project, c.tool);
        ASSERT_FALSE(r) << c.project;
        EXPECT_EQ(r.error(), c.error);
    }
    // After all the failures the folder holds just the file put there at the start, so no
    // half-made tool folder was left.
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"file"}));
}

TEST(InstallSkillFiles, WritesEveryEntryIntoEveryTool) {
    TempHome home;
    // The third entry uses a backslash, which separates folders just like "/". It must give a
    // folder docs with ref.md in it, not one file with a backslash in its name, and the tree
    // comparison below would show the difference.
    auto r = install_skill_files(Files{{"SKILL.md", "skill"}, {"scripts/run.ps1", "run"}, {"docs\\ref.md", "ref"}},
                                 "Name", Ids{"claude", "windsurf"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (Ids{(home / ".claude/skills/name").string(), (home / ".windsurf/rules/name").string()}));
    for (const auto& dir : *r) {
        EXPECT_EQ(tree(dir), (std::set<std::string>{"SKILL.md", "scripts", "scripts/run.ps1", "docs", "docs/ref.md"}));
        EXPECT_EQ(read_file(fs::path(dir) / "scripts/run.ps1"), "run");
        EXPECT_EQ(read_file(fs::path(dir) / "docs/ref.md"), "ref");
    }
}

// A skill folder without a top-level SKILL.md is one no listing shows. The
// package need not bring it when the copy in place has it (a few files ticked),
// but when any tool's copy would end without one, no tool gets anything.
TEST(InstallSkillFiles, EveryResultingCopyMustHoldATopLevelSkillMd) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> local;  // below the base
        Files files;
        Ids ids;
        bool in_project;  // one call per tool into the base as a project
    } cases[] = {
        {"fresh, empty package", {}, Files{}, Ids{"claude", "zed"}, false},
        {"fresh, SKILL.md in a sub-folder", {}, Files{{"docs/SKILL.md", "nested"}}, Ids{"claude", "zed"}, false},
        {"fresh, other letter case", {}, Files{{"skill.md", "x"}}, Ids{"claude", "zed"}, false},
        {"fresh, other files", {}, Files{{"README.md", "x"}, {"scripts/run.sh", "x"}}, Ids{"claude", "zed"}, false},
        {"fresh, in a project", {}, Files{{"README.md", "x"}}, Ids{"claude"}, true},
        {"the first tool has a copy, the next not",
         {{".claude/skills/s/SKILL.md", "mine"}}, Files{{"a.md", "x"}}, Ids{"claude", "codex"}, false},
        {"the first tool has no copy, the next has",
         {{".codex/skills/s/SKILL.md", "mine"}}, Files{{"a.md", "x"}}, Ids{"claude", "codex"}, false},
        {"a copy without SKILL.md", {{".claude/skills/s/notes.md", "mine"}}, Files{{"a.md", "x"}}, Ids{"claude"}, false},
        {"a copy whose SKILL.md is a folder",
         {{".claude/skills/s/SKILL.md/x", "mine"}}, Files{{"a.md", "x"}}, Ids{"claude"}, true},
    };
    // The name must match exactly and at the top: skill.md and docs/SKILL.md do not count, nor
    // does a folder called SKILL.md. With two tools, one copy that has the file does not make up
    // for the other that lacks it, whichever comes first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        for (const auto& [path, content] : c.local) write_file(home / path, content);
        // Taken after the local files are written, so the later comparison shows both changed
        // content and any folder left behind.
        const auto before = testing::tree_snapshot(home.path());
        if (c.in_project) {
            // A project install takes one tool, so the first id is used. The home stands in as the
            // project, which lets the same local files serve both kinds of call.
            auto r = install_skill_files_to_project(c.files, "s", home.path().string(), c.ids.front());
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "SKILL.md is required");
        } else {
            auto r = install_skill_files(c.files, "s", c.ids);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "SKILL.md is required");
        }
        EXPECT_EQ(testing::tree_snapshot(home.path()), before);
    }
}

TEST(InstallSkillFiles, TickedFilesGoIntoACopyThatHasSkillMd) {
    TempHome home;
    TempDir project;
    // The same starting state is built in the home and in the project, because both kinds of
    // install must accept a copy that already has its SKILL.md.
    for (const fs::path& base : {home.path(), project.path()}) {
        write_file(base / ".claude/skills/s/SKILL.md", "mine");
        write_file(base / ".claude/skills/s/old.md", "old");
        // One that lives by a link to a file beside it counts as well.
        write_file(base / ".codex/skills/s/real.md", "real");
        // The target is relative, so it is looked up beside the link. This SKILL.md counts because
        // following the link reaches a regular file.
        fs::create_symlink("real.md", base / ".codex/skills/s/SKILL.md");
    }
    const Files files{{"a.md", "a"}, {"scripts/b.sh", "b"}};
    auto r = install_skill_files(files, "s", Ids{"claude", "codex"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (Ids{(home / ".claude/skills/s").string(), (home / ".codex/skills/s").string()}));
    for (const std::string id : {"claude", "codex"}) {
        auto p = install_skill_files_to_project(files, "s", project.path().string(), id);
        ASSERT_TRUE(p) << p.error();
        // Building the path from the id works for these two tools because their folders are simply
        // .claude and .codex with skills below.
        EXPECT_EQ(*p, (project / ("." + id) / "skills/s").string());
    }
    // The snapshot shows a link as "<link> target", so this also proves that SKILL.md is still a
    // link to real.md and was not turned into a plain copy of its content. The files already there
    // remain next to the new ones.
    for (const fs::path& base : {home.path(), project.path()}) {
        EXPECT_EQ(testing::tree_snapshot(base / ".claude/skills/s"),
                  (std::map<std::string, std::string>{{"SKILL.md", "mine"}, {"old.md", "old"}, {"a.md", "a"},
                                                      {"scripts", "<dir>"}, {"scripts/b.sh", "b"}}));
        EXPECT_EQ(testing::tree_snapshot(base / ".codex/skills/s"),
                  (std::map<std::string, std::string>{{"SKILL.md", "<link> real.md"}, {"real.md", "real"}, {"a.md", "a"},
                                                      {"scripts", "<dir>"}, {"scripts/b.sh", "b"}}));
    }
}

// An empty package is not an error in itself. It fails for a fresh folder because SKILL.md would
// be lacking, but here both copies have one, so the call succeeds, answers the folders and leaves
// the tree as it was.
TEST(InstallSkillFiles, AnEmptyListIntoACopyThatHasSkillMdChangesNothing) {
    TempHome home;
    write_file(home / ".claude/skills/s/SKILL.md", "mine");
    write_file(home / ".claude/skills/s/docs/a.md", "a");
    write_file(home / ".zed/rules/s/SKILL.md", "zed");
    const auto before = testing::tree_snapshot(home.path());
    auto r = install_skill_files(Files{}, "s", Ids{"claude", "zed"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (Ids{(home / ".claude/skills/s").string(), (home / ".zed/rules/s").string()}));
    auto p = install_skill_files_to_project(Files{}, "s", home.path().string(), "claude");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, (home / ".claude/skills/s").string());
    EXPECT_EQ(testing::tree_snapshot(home.path()), before);
}

// The missing SKILL.md is told only once the call is otherwise sound.
TEST(InstallSkillFiles, OtherFaultsAreToldBeforeAMissingSkillMd) {
    // The cases fix the order in which faults are told: bad entry path, absent project folder,
    // unknown tool, skills folder that cannot be made, and last the lack of SKILL.md. The first
    // case has a bad path, no project and an unknown tool together, and the path is the one
    // reported.
    TempHome home;
    write_file(home / "file", "x");
    const std::string missing = (home / "missing").string();
    const Files no_skill_md{{"a.md", "x"}};
    struct Case {
        const char* label;
        Files files;
        std::optional<std::string> project;  // none: under the home folder
        Ids ids;
        std::string error;
    } cases[] = {
        {"a path that leaves the folder", Files{{"../a.md", "x"}}, missing, Ids{"nosuch"},
         "Invalid file path: ../a.md (it must stay inside the skill folder)"},
        {"no project folder", no_skill_md, missing, Ids{"nosuch"}, "Project directory does not exist: " + missing},
        {"an unknown tool in a project", no_skill_md, home.path().string(), Ids{"nosuch"}, "Unknown tool: nosuch"},
        {"an unknown tool after a known one", no_skill_md, std::nullopt, Ids{"claude", "nosuch"},
         "Unknown tool: nosuch"},
        {"no skills folder can be made", no_skill_md, (home / "file").string(), Ids{"claude"},
         "Failed to create skills directory: Not a directory (os error 20)"},
    };
    const auto before = testing::tree_snapshot(home.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        // A case with a project value goes through the project install with its first id; one
        // without goes to the home install with the whole list.
        if (c.project) {
            auto r = install_skill_files_to_project(c.files, "s", *c.project, c.ids.front());
            ASSERT_FALSE(r);
            error = r.error();
        } else {
            auto r = install_skill_files(c.files, "s", c.ids);
            ASSERT_FALSE(r);
            error = r.error();
        }
        EXPECT_EQ(error, c.error);
        // The same home is used for all the cases, so it must match the first snapshot after each
        // failure for the next case to start from a known state.
        EXPECT_EQ(testing::tree_snapshot(home.path()), before);
    }
}

TEST(InstallSkillFiles, ExistingFilesStayAndRepeatedEntriesKeepTheLast) {
    TempHome home;
    write_file(home / ".claude/skills/s/old.md", "old");
    write_file(home / ".claude/skills/s/SKILL.md", "before");
    // "SKILL.md" and "./SKILL.md" name the same file, so the later entry wins and "two" is what
    // remains. In "a//b.md" the empty part between the separators is dropped, giving a/b.md.
    ASSERT_TRUE(install_skill_files(Files{{"SKILL.md", "one"}, {"./SKILL.md", "two"}, {"a//b.md", "b"}}, "s",
                                    Ids{"claude"}));
    EXPECT_EQ(read_file(home / ".claude/skills/s/SKILL.md"), "two");
    EXPECT_EQ(read_file(home / ".claude/skills/s/old.md"), "old");
    EXPECT_EQ(read_file(home / ".claude/skills/s/a/b.md"), "b");
}

TEST(InstallSkillFiles, PathsThatLeaveTheFolderAreRefusedBeforeAnythingIsCreated) {
    // The length is given because the constructor without it would stop at the NUL and yield just
    // "a", a valid name.
    const std::string nul("a\0b", 3);
    // The rule looks at the parts of the path, not at where it ends up: "sub\..\x.md" would still
    // land inside the folder, but a ".." part is refused all the same. Both separators count as
    // leading ones, and a drive letter is refused with or without a separator after the colon.
    for (const std::string& bad : std::vector<std::string>{"../outside.md", "\\outside.md", "/outside.md", "C:\\outside.md", "c:outside.md",
                            "a/../../outside.md", "sub\\..\\x.md", "..", nul}) {
        TempHome home;
        TempDir project;
        // The good SKILL.md comes first, so an install that checked and wrote entry by entry would
        // leave it behind and fail the empty-folder checks below.
        const Files files{{"SKILL.md", "ok"}, {bad, "x"}};
        const std::string expected = "Invalid file path: " + bad + " (it must stay inside the skill folder)";
        auto home_install = install_skill_files(files, "s", Ids{"claude", "codex"});
        ASSERT_FALSE(home_install) << bad;
        EXPECT_EQ(home_install.error(), expected);
        auto project_install = install_skill_files_to_project(files, "s", project.path().string(), "claude");
        ASSERT_FALSE(project_install) << bad;
        EXPECT_EQ(project_install.error(), expected);
        EXPECT_TRUE(fs::is_empty(home.path())) << bad;
        EXPECT_TRUE(fs::is_empty(project.path())) << bad;
    }
    // Dots inside names are fine.
    for (std::string good : {"a..b/c.md", "..a", "x/.hidden", "./y.md"})
        EXPECT_TRUE(check_skill_file_path(good)) << good;
}

// The whole package is judged before the first write: a package refused for one
// tool is refused for every tool (the page installs them one call after another),
// and no skill folder is left behind anywhere.
TEST(InstallSkillFiles, PackagesThatCannotGoInWholeAreRefusedBeforeAnyFolderIsMade) {
    // The message names the entry that is a file first and then one that needs it as a folder,
    // whichever came first in the package. Both are quoted as they were given: "./docs" against
    // "docs//a.md" clash as docs, but the text keeps the original spelling.
    const std::string is_a_folder = " (it is also a folder of ";
    const std::string reserved = " (.vantorel.json is reserved for the app's sync metadata)";
    struct Case {
        Files files;
        std::string error;
    } cases[] = {
        {{{"SKILL.md", "s"}, {"docs", "a file"}, {"docs/a.md", "in a folder"}}, "Invalid file path: docs" + is_a_folder + "docs/a.md)"},
        {{{"docs/a.md", "in a folder"}, {"docs", "a file"}}, "Invalid file path: docs" + is_a_folder + "docs/a.md)"},
        {{{"a/b", "x"}, {"a/b/c/d.md", "x"}}, "Invalid file path: a/b" + is_a_folder + "a/b/c/d.md)"},
        {{{"./docs", "x"}, {"docs//a.md", "x"}}, "Invalid file path: ./docs" + is_a_folder + "docs//a.md)"},
        {{{"scripts\\run.sh", "x"}, {"scripts", "x"}}, "Invalid file path: scripts" + is_a_folder + "scripts\\run.sh)"},
        {{{"SKILL.md", "s"}, {".vantorel.json", "{\"skill_id\":\"another\"}"}}, "Invalid file path: .vantorel.json" + reserved},
        {{{"SKILL.md", "s"}, {"./.vantorel.json", "{}"}}, "Invalid file path: ./.vantorel.json" + reserved},
        {{{"SKILL.md", "s"}, {"sub/.vantorel.json", "{}"}}, "Invalid file path: sub/.vantorel.json" + reserved},
        {{{"SKILL.md", "s"}, {"sub/", "x"}}, "Failed to write file sub/: Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        TempHome home;
        TempDir project;
        const std::string label = c.files.back().first;
        // The verdict depends on the package and not on the tools, so the two ids together and
        // each alone must give the same error.
        for (const Ids& ids : {Ids{"claude", "codex"}, Ids{"claude"}, Ids{"codex"}}) {
            auto r = install_skill_files(c.files, "s", ids);
            ASSERT_FALSE(r) << label;
            EXPECT_EQ(r.error(), c.error);
        }
        auto in_project = install_skill_files_to_project(c.files, "s", project.path().string(), "claude");
        ASSERT_FALSE(in_project) << label;
        EXPECT_EQ(in_project.error(), c.error);
        EXPECT_TRUE(fs::is_empty(home.path())) << label;
        EXPECT_TRUE(fs::is_empty(project.path())) << label;
    }
    // Names that only look alike go in.
    TempHome home;
    // These sit next to the refused cases. docs.md is a different name from the folder docs, the
    // reserved name has to match a whole file name, and two entries for SKILL.md are a repeat and
    // not a clash, so the second content is kept.
    ASSERT_TRUE(install_skill_files(Files{{"docs.md", "x"}, {"docs/a.md", "x"}, {"a.vantorel.json", "x"},
                                          {".vantorel.json.bak", "x"}, {"SKILL.md", "1"}, {"./SKILL.md", "2"}},
                                    "s", Ids{"claude"}));
    EXPECT_EQ(tree(home / ".claude/skills/s"), (std::set<std::string>{"docs.md", "docs", "docs/a.md", "a.vantorel.json",
                                                                      ".vantorel.json.bak", "SKILL.md"}));
    EXPECT_EQ(read_file(home / ".claude/skills/s/SKILL.md"), "2");
}

TEST(InstallSkillFiles, PathNamingAFolderFailsAtTheWrite) {
    TempHome home;
    // An empty path, a trailing separator and a single dot all name a folder where a file is
    // wanted. None of these packages brings a SKILL.md either, so the test also shows that the
    // folder path is the fault told first.
    for (std::string rel : {"", "sub/", "."}) {
        auto r = install_skill_files(Files{{rel, "x"}}, "s", Ids{"claude"});
        ASSERT_FALSE(r) << rel;
        EXPECT_EQ(r.error(), "Failed to write file " + rel + ": Is a directory (os error 21)");
    }
}

// An install goes in whole for every chosen tool or leaves every folder as it
// was: the package is written into a copy of each tool's folder, and only
// when all are built are they swapped in.
TEST(InstallSkillFiles, AnInstallGoesInWholeForEveryToolOrNotAtAll) {
    const Files files{{"SKILL.md", "new"}, {"scripts/run.sh", "b"}, {"docs/a.md", "c"}};
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> local;  // below the home
        Ids ids;
        std::string error;
    } cases[] = {
        {"a file where the first tool needs a folder",
         {{".claude/skills/s/SKILL.md", "old"}, {".claude/skills/s/docs", "a file"}},
         Ids{"claude", "codex"},
         "Failed to write file docs/a.md: Not a directory (os error 20)"},
        {"a file where a later tool needs a folder",
         {{".claude/skills/s/SKILL.md", "old"}, {".codex/skills/s/scripts", "a file"}},
         Ids{"claude", "codex", "cursor"},
         "Failed to write file scripts/run.sh: Not a directory (os error 20)"},
        {"a folder where a file goes",
         {{".codex/skills/s/SKILL.md", "old"}, {".codex/skills/s/docs/a.md/x", "x"}},
         Ids{"claude", "codex"},
         "Failed to write file docs/a.md: Is a directory (os error 21)"},
        {"an unknown tool after known ones",
         {{".claude/skills/s/SKILL.md", "old"}},
         Ids{"claude", "nosuch", "codex"},
         "Unknown tool: nosuch"},
    };
    // In the second case claude could take the package, but .codex/skills/s/scripts is a file
    // where scripts/run.sh needs a folder. The call must fail with claude's SKILL.md still "old"
    // and no .cursor folder made for the third tool.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        for (const auto& [path, content] : c.local) write_file(home / path, content);
        const auto before = testing::tree_snapshot(home.path());
        auto r = install_skill_files(files, "s", c.ids);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        // No tool got anything, and no tool folder was made.
        EXPECT_EQ(testing::tree_snapshot(home.path()), before);
    }
    TempHome home;
    write_file(home / ".codex/skills/s/docs", "a file");
    auto p = install_skill_files_to_project(files, "s", home.path().string(), "codex");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), "Failed to write file docs/a.md: Not a directory (os error 20)");
    // SKILL.md and scripts/run.sh come before docs/a.md in the package, so their absence shows
    // that entries which could be written were not left in the real folder.
    EXPECT_EQ(tree(home / ".codex/skills/s"), (std::set<std::string>{"docs"}));
}

TEST(InstallSkillFiles, FolderCreationFailure) {
    TempHome home;
    write_file(home / ".claude/skills/s/a", "file");
    // Here the blocked path is two levels deep: a is a file, so the folder a/b cannot be made and
    // the folder step reports it. When the file stands directly where the entry's parent should
    // be, as with docs and docs/a.md in the test before, the write reports it.
    auto r = install_skill_files(Files{{"SKILL.md", "s"}, {"a/b/c.md", "x"}}, "s", Ids{"claude"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to create directory: Not a directory (os error 20)");
    // SKILL.md comes first in the package and has no fault of its own, yet it must not remain.
    EXPECT_EQ(tree(home / ".claude/skills/s"), (std::set<std::string>{"a"}));
}

// Opening a FIFO for writing normally waits until some reader opens it. Nobody reads this one, so
// an install that opened it that way would hang the test instead of failing it.
TEST(InstallSkillFiles, AFifoFailsInsteadOfBlocking) {
    TempHome home;
    fs::create_directories(home / ".claude/skills/s");
    ASSERT_EQ(mkfifo((home / ".claude/skills/s/pipe").c_str(), 0600), 0);
    auto r = install_skill_files(Files{{"SKILL.md", "s"}, {"pipe", "x"}}, "s", Ids{"claude"});
    ASSERT_FALSE(r);
    // The reason after the prefix is left open, and the entry's name shows which file failed.
    EXPECT_TRUE(r.error().starts_with("Failed to write file pipe: ")) << r.error();
}

// Symbolic links inside an existing skill folder.
TEST(InstallSkillFiles, NeverWritesThroughALinkLeadingOutside) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> links;  // link (in the skill folder) -> target
        const char* entry;
    } cases[] = {
        {"folder link by absolute path", {{"sub", "@outside"}}, "sub/x.md"},
        {"folder link by relative path", {{"sub", "../../../../outside"}}, "sub/x.md"},
        {"file link to an existing file", {{"SKILL.md", "@outside/victim.md"}}, "SKILL.md"},
        {"dangling file link", {{"new.md", "@outside/created.md"}}, "new.md"},
        {"chain through an inner link", {{"a", "b"}, {"b", "@outside"}}, "a/x.md"},
        {"link loop", {{"a", "b"}, {"b", "a"}}, "a/x.md"},
        {"backslash-separated entry", {{"sub", "@outside"}}, "sub\\x.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempHome home;
        write_file(home / "outside/victim.md", "untouched");
        const fs::path skill = home / ".codex/skills/s";
        fs::create_directories(skill);
        // A target that starts with "@" stands for a path below the temporary home and is made
        // absolute here, because the home is not known when the table is written. Other targets
        // are used as they are, so "b" in the chain is looked up inside the skill folder.
        for (auto [link, target] : c.links) {
            std::string t = target;
            if (t.starts_with('@')) t = (home.path() / t.substr(1)).string();
            fs::create_symlink(t, skill / link);
        }
        // One message covers all the cases, including the loop, which leads nowhere at all. The
        // entry is quoted as given, so the backslash in "sub\x.md" stays.
        const std::string expected =
            std::string("Invalid file path: ") + c.entry + " (a symbolic link on it leads outside the skill folder)";
        // Checked for every tool before anything is written: claude, first in line, gets nothing.
        auto r = install_skill_files(Files{{"SKILL.md", "new"}, {c.entry, "evil"}}, "s", Ids{"claude", "codex"});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), expected);
        EXPECT_FALSE(fs::exists(home / ".claude"));
        // For the dangling link this is the check that matters: writing through new.md would
        // create created.md in the outside folder.
        EXPECT_EQ(tree(home / "outside"), (std::set<std::string>{"victim.md"}));
        EXPECT_EQ(read_file(home / "outside/victim.md"), "untouched");
        // The home serves as the project here because its .codex folder already holds the links.
        auto p = install_skill_files_to_project(Files{{"SKILL.md", "new"}, {c.entry, "evil"}}, "s", home.path().string(),
                                                "codex");
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), expected);
    }
}

TEST(InstallSkillFiles, LinksThatStayInsideOrLeadToTheSkillFolderAreFollowed) {
    TempHome home;
    // The user keeps the tool's folder elsewhere: that is where the skill goes.
    fs::create_directories(home / "dotfiles/claude");
    // The tool folder is a link above the skill folder. Links there are followed, while the
    // refusals in the test before concern links found inside the skill folder.
    fs::create_directory_symlink(home / "dotfiles/claude", home / ".claude");
    fs::create_directories(home / "dotfiles/claude/skills/s/inner");
    // The target inner lies in the same skill folder, so sub/x.md may pass through the link and
    // ends up as inner/x.md.
    fs::create_directory_symlink("inner", home / "dotfiles/claude/skills/s/sub");
    auto r = install_skill_files(Files{{"SKILL.md", "s"}, {"sub/x.md", "x"}}, "s", Ids{"claude"});
    ASSERT_TRUE(r) << r.error();
    // The answer keeps the path through .claude as the caller knows it and does not show the
    // resolved dotfiles folder.
    EXPECT_EQ(r->front(), (home / ".claude/skills/s").string());
    EXPECT_EQ(read_file(home / "dotfiles/claude/skills/s/inner/x.md"), "x");
    EXPECT_TRUE(fs::is_symlink(home / "dotfiles/claude/skills/s/sub"));
    // A skill folder that is itself a link is filled where it leads, and stays a link.
    fs::create_directories(home / "dotfiles/linked");
    write_file(home / "dotfiles/linked/notes.md", "mine");
    fs::create_directory_symlink(home / "dotfiles/linked", home / "dotfiles/claude/skills/linked");
    // Naming claude twice makes both installs aim at the one linked folder. The call must still
    // succeed, and the link and the user's notes must come through it.
    ASSERT_TRUE(install_skill_files(Files{{"SKILL.md", "l"}}, "linked", Ids{"claude", "claude"}));
    EXPECT_TRUE(fs::is_symlink(home / ".claude/skills/linked"));
    EXPECT_EQ(tree(home / "dotfiles/linked"), (std::set<std::string>{"SKILL.md", "notes.md"}));
    // The full listing also proves that no working copy was left behind, neither beside the skill
    // folders nor beside the folder the link leads to.
    EXPECT_EQ(tree(home / "dotfiles"), (std::set<std::string>{"claude", "claude/skills", "claude/skills/s",
                                                              "claude/skills/linked", "claude/skills/s/inner",
                                                              "claude/skills/s/inner/x.md", "claude/skills/s/sub",
                                                              "claude/skills/s/SKILL.md", "linked", "linked/SKILL.md",
                                                              "linked/notes.md"}));
}

// Although install_skill otherwise writes tool by tool, links are checked for all the tools first:
// codex is second and has the bad link, yet claude gets no folder.
TEST(InstallSkill, SkillMdLinkLeadingOutsideIsRefused) {
    TempHome home;
    write_file(home / "outside.md", "untouched");
    fs::create_directories(home / ".codex/skills/s");
    fs::create_symlink(home / "outside.md", home / ".codex/skills/s/SKILL.md");
    auto r = install_skill("evil", "s", Ids{"claude", "codex"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to write skill file: SKILL.md is a symbolic link that leads outside the skill folder");
    EXPECT_EQ(read_file(home / "outside.md"), "untouched");
    EXPECT_FALSE(fs::exists(home / ".claude"));
    auto p = install_skill_to_project("evil", "s", home.path().string(), "codex");
    ASSERT_FALSE(p);
    EXPECT_EQ(read_file(home / "outside.md"), "untouched");
}

// Fifty installs of one skill at once, each with its own content: the file
// left is always one caller's whole content, never a mix.
TEST(InstallSkill, ConcurrentInstallsNeverTearTheFile) {
    TempHome home;
    std::vector<std::string> contents;
    // Lengths run from 20000 to 68853 and no two are equal, so each content is unique even where
    // letters repeat: 0 and 26 both use 'A' but have 20000 and 45922 bytes. A mix of two writers
    // would differ from all of them in length or letters.
    for (int i = 0; i < 50; ++i) contents.push_back(std::string(20000 + 997 * i, static_cast<char>('A' + i % 26)));
    // The first round also races to create the folders; the later rounds replace a file that is
    // already there.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (const auto& c : contents)
            threads.emplace_back([&c, &failures] {
                // The threads just count failures in an atomic, and the check follows the joins.
                // They may hold references to the contents because the vector is not changed while
                // they run.
                if (!install_skill(c, "s", Ids{"claude"})) ++failures;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(failures.load(), 0);
        const auto text = read_file(home / ".claude/skills/s/SKILL.md");
        EXPECT_NE(std::find(contents.begin(), contents.end(), text), contents.end()) << "torn file of " << text.size();
    }
    // With 200 installs done, any temporary file left beside SKILL.md would show up here.
    EXPECT_EQ(tree(home / ".claude/skills/s"), (std::set<std::string>{"SKILL.md"}));
}

// A link standing at a file's name, even one that stays inside the folder, is
// replaced by the file, never written through.
TEST(InstallSkillFiles, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    // SKILL.md links to a file that exists and ref.md to one that does not. Writing through them
    // would change target.md in the first case and create missing.md in the second, and the checks
    // below rule out both. This differs from a link to an inner folder on the way to a file, which
    // is followed.
    TempHome home;
    write_file(home / ".claude/skills/s/target.md", "kept");
    fs::create_symlink("target.md", home / ".claude/skills/s/SKILL.md");
    fs::create_symlink("missing.md", home / ".claude/skills/s/ref.md");
    auto r = install_skill_files(Files{{"SKILL.md", "a"}, {"ref.md", "b"}}, "s", Ids{"claude"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(fs::is_symlink(home / ".claude/skills/s/SKILL.md"));
    EXPECT_EQ(read_file(home / ".claude/skills/s/SKILL.md"), "a");
    EXPECT_EQ(read_file(home / ".claude/skills/s/target.md"), "kept");
    EXPECT_FALSE(fs::exists(home / ".claude/skills/s/missing.md"));
    EXPECT_EQ(read_file(home / ".claude/skills/s/ref.md"), "b");
}

}  // namespace
}  // namespace vantorel
