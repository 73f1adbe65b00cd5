/*
 * Exercises the temporary skill functions, some by direct call and some through their named
 * commands, and checks the files left on disk as well as the answers. Install and uninstall work
 * below .claude/skills in a throwaway home; write and cleanup work in a vantorel folder below the
 * runtime folder, or below the home's cache when no runtime folder is set. Each test builds its
 * environment before the first call, because the expected paths lie inside it. The table tests run
 * their rows in order on one shared tree, so a row can depend on what an earlier row removed.
 */
#include "tools/temp_skills.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::call_command;
using vantorel::testing::read_file;
using vantorel::testing::ScopedEnv;
using vantorel::testing::TempDir;
using vantorel::testing::TempHome;
using vantorel::testing::write_file;

// A home folder and a private runtime folder of the test's own.
struct Fixture {
    TempHome home;
    TempDir runtime;
    // Declared after runtime because its initializer reads runtime.path(); destruction runs in
    // reverse, so this guard ends before the folder object does.
    ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().string()};
    // The body runs once the members are built, so the folder is there to be narrowed to 0700, the
    // mode a runtime folder is expected to have.
    Fixture() { fs::permissions(runtime.path(), fs::perms::owner_all); }
};

TEST(InstallTempSkill, WritesIntoClaudeSkillsKeepingTheName) {
    Fixture f;
    auto first = call_command("install_temp_skill", Json{{"skillName", "Vantorel-PDF-1"}, {"content", "one"}});
    ASSERT_TRUE(first) << first.error();
    const fs::path dir = f.home / ".claude/skills/Vantorel-PDF-1";
    EXPECT_EQ(*first, dir.string());
    EXPECT_EQ(read_file(dir / "SKILL.md"), "one");

    // Installing the same name again must answer the same folder and replace the old text, so a
    // repeat is an overwrite and not an error.
    auto second = call_command("install_temp_skill", Json{{"skillName", "Vantorel-PDF-1"}, {"content", "two"}});
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(read_file(dir / "SKILL.md"), "two");
}

TEST(InstallTempSkill, FifoInPlaceOfSkillMdFailsWithoutBlocking) {
    Fixture f;
    fs::create_directories(f.home / ".claude/skills/t");
    // Opening a FIFO for writing normally waits for a reader, so a writer without a guard would
    // hang this test instead of failing it. Mode 0600 lets the owner open it, which rules out
    // permissions as the cause of the error.
    ASSERT_EQ(::mkfifo((f.home / ".claude/skills/t/SKILL.md").c_str(), 0600), 0);
    auto r = install_temp_skill("t", "x");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to write skill: ")) << r.error();
}

TEST(TempSkills, NameTestRefusesBeforeCreatingAnything) {
    Fixture f;
    // The last name gives its length because construction from the literal alone would stop at the
    // zero byte and leave just "a".
    const std::string names[] = {"", ".", "..", "a/b", "a\\b", "c:x", "../x", std::string("a\0b", 3)};
    for (const auto& bad : names) {
        auto r = install_temp_skill(bad, "x");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "Invalid skill name: " + bad);
        auto w = write_temp_skill(bad, "x");
        ASSERT_FALSE(w) << bad;
        EXPECT_EQ(w.error(), "Invalid skill id: " + bad);
    }
    // Neither parent folder may exist after all the refusals, which shows that the name is tested
    // before any folder is made.
    EXPECT_FALSE(fs::exists(f.home / ".claude"));
    EXPECT_FALSE(fs::exists(f.runtime / "vantorel"));
}

TEST(UninstallTempSkill, RemovesOnlyDirectChildrenOfClaudeSkills) {
    Fixture f;
    const fs::path skills = f.home / ".claude/skills";
    write_file(skills / "temp-a/SKILL.md", "x");
    write_file(skills / "temp-a/sub/file", "x");
    write_file(skills / "loose.md", "x");
    write_file(f.home / "outside/SKILL.md", "x");
    write_file(skills / "nested/inner/SKILL.md", "x");
    // The link leads to a real folder with a SKILL.md, so a removal that followed it would destroy
    // a file that is checked at the end.
    fs::create_directory_symlink(f.home / "outside", skills / "link");

    struct Case {
        fs::path path;
        std::optional<std::string> error_start;  // nullopt: answers null
        // Entry that must be absent after the call; an empty path skips that check.
        fs::path gone;
    } cases[] = {
        {skills / "temp-a", std::nullopt, skills / "temp-a"},
        {skills / "link", std::nullopt, skills / "link"},  // the link goes, its target stays
        {skills / "loose.md", std::nullopt, {}},            // a file is left alone
        {skills / "missing", std::nullopt, {}},
        {f.home / "outside", "Failed to cleanup temp skill: ", {}},
        {skills / "nested/inner", "Failed to cleanup temp skill: ", {}},
        {skills, "Failed to cleanup temp skill: ", {}},
        {skills / "..", "Failed to cleanup temp skill: ", {}},
        {skills / "x/../../skills", "Failed to cleanup temp skill: ", {}},
        {"skills/temp-a", "Failed to cleanup temp skill: ", {}},
    };
    // The dotted rows lead back to the skills folder or its parent: in skills/x/../../skills, x/..
    // cancels out, the next .. climbs to .claude, and skills comes down again to the folder
    // itself, which is not its own child.
    for (const auto& c : cases) {
        auto r = call_command("uninstall_temp_skill", Json{{"skillPath", c.path.string()}});
        if (c.error_start) {
            ASSERT_FALSE(r) << c.path;
            EXPECT_TRUE(r.error().starts_with(*c.error_start)) << r.error();
        } else {
            ASSERT_TRUE(r) << c.path << ": " << r.error();
            // A plain file and a missing folder answer null too, so success alone does not mean
            // that something was removed.
            EXPECT_EQ(*r, nullptr);
        }
        if (!c.gone.empty()) {
            // symlink_status looks at the entry itself; following a link would report a dangling
            // one as gone.
            EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone))) << c.gone;
        }
    }
    EXPECT_TRUE(fs::exists(skills / "loose.md"));
    // Guards two rows at once: removing the link must spare its target, and naming the folder
    // directly must be refused.
    EXPECT_TRUE(fs::exists(f.home / "outside/SKILL.md"));
    EXPECT_TRUE(fs::exists(skills / "nested/inner/SKILL.md"));
}

TEST(WriteTempSkill, WritesPrivateFileUnderRuntimeFolder) {
    Fixture f;
    auto r = call_command("write_temp_skill", Json{{"skillId", "abc"}, {"content", "first"}});
    ASSERT_TRUE(r) << r.error();
    const fs::path file = f.runtime / "vantorel/abc.md";
    EXPECT_EQ(*r, file.string());
    ASSERT_TRUE(call_command("write_temp_skill", Json{{"skillId", "abc"}, {"content", "second"}}));
    EXPECT_EQ(read_file(file), "second");
    // The folder must be exactly 0700; the mask drops special bits such as setgid before
    // comparing.
    EXPECT_EQ(fs::status(f.runtime / "vantorel").permissions() & fs::perms::all, fs::perms::owner_all);
    // Looser than the folder check: only group and other bits must be clear, so 0600 passes while
    // 0644 leaves 0044 and fails.
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(WriteTempSkill, FallsBackToPrivateCacheFolderWithoutRuntimeFolder) {
    TempHome home;
    // Both variables are cleared so that the default below the home is used; a value inherited
    // from the machine running the tests could send the file elsewhere.
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
    auto r = write_temp_skill("abc", "x");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (home / ".cache/tmp/vantorel/abc.md").string());
    EXPECT_EQ(fs::status(home / ".cache/tmp/vantorel").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(WriteTempSkill, NeverFollowsLinks) {
    Fixture f;
    write_file(f.home / "victim.txt", "keep");
    fs::create_directories(f.runtime / "vantorel");
    // With the folder already private, the refusal has to come from the link at abc.md and not
    // from the folder's mode.
    fs::permissions(f.runtime / "vantorel", fs::perms::owner_all);
    fs::create_symlink(f.home / "victim.txt", f.runtime / "vantorel/abc.md");
    auto r = write_temp_skill("abc", "evil");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to write temp skill: ")) << r.error();
    // Unchanged text shows that the target was neither truncated nor written through the link.
    EXPECT_EQ(read_file(f.home / "victim.txt"), "keep");

    // A link in place of the folder itself is refused too.
    fs::remove_all(f.runtime / "vantorel");
    fs::create_directories(f.home / "elsewhere");
    fs::create_directory_symlink(f.home / "elsewhere", f.runtime / "vantorel");
    auto linked = write_temp_skill("abc", "evil");
    ASSERT_FALSE(linked);
    // The different prefix shows that the call stopped at the folder step, before it came to
    // writing the file.
    EXPECT_TRUE(linked.error().starts_with("Failed to create temp dir: ")) << linked.error();
    EXPECT_FALSE(fs::exists(f.home / "elsewhere/abc.md"));
}

TEST(CleanupTempSkill, RemovesOnlyFilesDirectlyInTheTempSkillFolder) {
    Fixture f;
    // This write also creates the vantorel folder that the rest of the test fills.
    auto written = write_temp_skill("abc", "x");
    ASSERT_TRUE(written) << written.error();
    const fs::path dir = f.runtime / "vantorel";
    fs::create_directories(dir / "folder");
    write_file(dir / "folder/inner.md", "x");
    write_file(f.home / "other.md", "x");

    struct Case {
        fs::path path;
        std::optional<std::string> error;  // nullopt: answers null
    } cases[] = {
        {dir / "abc.md", std::nullopt},
        {dir / "abc.md", std::nullopt},  // gone already: still fine
        {dir / "folder", "Failed to cleanup temp skill: Is a directory (os error 21)"},
        {dir / "folder/inner.md", "Failed to cleanup temp skill: " + (dir / "folder/inner.md").string() +
                                      " is not a file directly inside " + dir.string()},
        {f.home / "other.md", "Failed to cleanup temp skill: " + (f.home / "other.md").string() +
                                  " is not a file directly inside " + dir.string()},
    };
    // The second abc.md row relies on the first having removed the file. The folder row lies
    // directly inside, so it passes the location test and fails with the system's own error, while
    // the last two rows fail the location test itself.
    for (const auto& c : cases) {
        auto r = call_command("cleanup_temp_skill", Json{{"path", c.path.string()}});
        if (c.error) {
            ASSERT_FALSE(r) << c.path;
            EXPECT_EQ(r.error(), *c.error);
        } else {
            ASSERT_TRUE(r) << c.path << ": " << r.error();
        }
    }
    EXPECT_FALSE(fs::exists(dir / "abc.md"));
    EXPECT_TRUE(fs::exists(dir / "folder/inner.md"));
    EXPECT_TRUE(fs::exists(f.home / "other.md"));
}

}  // namespace
}  // namespace vantorel
