/*
 * Checks the detection of installed tools against scratch home folders. Most tests lay out
 * configuration folders under a TempHome, call detect_tools and compare the records; the last one
 * goes through the command layer instead. detect_tools takes no argument, so the TempHome has to
 * exist before the call. Several expectations spell out registry order and size, and a change to
 * the registry must be carried over here.
 */
#include "tools/detect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::TempHome;
using vantorel::testing::write_file;

// Keeps the order of the records, so a comparison with a literal list checks grouping and order
// together.
std::vector<std::string> ids_of(const std::vector<ToolInfo>& tools) {
    std::vector<std::string> ids;
    for (const auto& t : tools) ids.push_back(t.id);
    return ids;
}

// Returns a reference into the vector passed in, which must therefore outlive the result. An
// unknown id throws, so the test fails instead of reading past the end.
const ToolInfo& by_id(const std::vector<ToolInfo>& tools, std::string_view id) {
    for (const auto& t : tools)
        if (t.id == id) return t;
    throw std::runtime_error("no such record");
}

TEST(DetectTools, NothingInstalledListsEveryToolByItsFirstFolder) {
    TempHome home;
    auto tools = detect_tools();
    ASSERT_TRUE(tools) << tools.error();
    ASSERT_EQ(tools->size(), TOOL_REGISTRY.size());
    // With no tool installed the result is just the absent group, so index i must be the same tool
    // in the records and in the registry.
    for (std::size_t i = 0; i < TOOL_REGISTRY.size(); ++i) {
        const auto& t = (*tools)[i];
        EXPECT_EQ(t.id, TOOL_REGISTRY[i].id);
        EXPECT_FALSE(t.installed);
        EXPECT_EQ(t.skills_count, 0u);
        EXPECT_EQ(t.config_path, (home.path() / TOOL_REGISTRY[i].config_dirs.front()).string());
    }
    const std::string h = home.path().string();
    EXPECT_EQ(by_id(*tools, "opencode").skills_path, h + "/.config/opencode/skills");
    EXPECT_EQ(by_id(*tools, "windsurf").skills_path, h + "/.windsurf/rules");
    EXPECT_EQ(by_id(*tools, "zed").skills_path, h + "/.zed/rules");
    EXPECT_EQ(by_id(*tools, "kilocode").skills_path, h + "/.kilocode/skills");
    // Nothing was created while looking.
    EXPECT_TRUE(fs::is_empty(home.path()));
}

// Compares the complete text, so a renamed, added or reordered key shows up. The one file created
// makes opencode the only installed tool, which is why it is at the front.
TEST(DetectTools, RecordKeysInOrder) {
    TempHome home;
    write_file(home / ".config/opencode/skills/a.md", "x");
    auto tools = detect_tools();
    ASSERT_TRUE(tools);
    const std::string h = home.path().string();
    EXPECT_EQ(to_wire(to_json(tools->front())),
              R"({"name":"OpenCode","id":"opencode","config_path":")" + h + R"(/.config/opencode","skills_path":")" + h +
                  R"(/.config/opencode/skills","installed":true,"skills_count":1})");
}

// The two folders move cursor and zed to the front, and the other fourteen keep their registry
// order behind them.
TEST(DetectTools, InstalledToolsComeFirstThenTheRestInRegistryOrder) {
    TempHome home;
    fs::create_directories(home / ".cursor");
    fs::create_directories(home / ".zed");
    auto tools = detect_tools();
    ASSERT_TRUE(tools);
    EXPECT_EQ(ids_of(*tools), (std::vector<std::string>{"cursor", "zed", "claude", "codex", "cline", "opencode",
                                                         "gemini", "kilocode", "copilot", "windsurf", "roocode",
                                                         "aider", "augment", "kiro", "zencoder", "trae"}));
}

TEST(DetectTools, ConfigurationFolderChoiceAndCounts) {
    struct Case {
        const char* label;
        std::vector<const char*> dirs;
        std::vector<const char*> files;
        const char* id;
        const char* config;  // relative to home
        const char* skills;
        bool installed;
        std::uint64_t count;
    } cases[] = {
        {"kilo only in its second folder, all three skill folders counted",
         {".kilo/skills/one", ".kilo/skills-code"},
         {".kilo/skills/one/SKILL.md", ".kilo/skills/two.md", ".kilo/skills-code/c.md", ".kilo/skills-architect/d.md"},
         "kilocode", ".kilo", ".kilo/skills", true, 4},
        {"kilo in both folders: only the first examined",
         {".kilocode"},
         {".kilo/skills/a.md", ".kilo/skills/b.md", ".kilocode/skills-architect/x.md"},
         "kilocode", ".kilocode", ".kilocode/skills", true, 1},
        {"windsurf only in its second folder",
         {},
         {".codeium/windsurf/rules/r.md"},
         "windsurf", ".codeium/windsurf", ".codeium/windsurf/rules", true, 1},
        {"a file named .claude counts as installed",
         {},
         {".claude"},
         "claude", ".claude", ".claude/skills", true, 0},
        {"a skills folder that is a file adds nothing",
         {},
         {".codex/skills"},
         "codex", ".codex", ".codex/skills", true, 0},
        {"mixed skills folder",
         {".gemini/skills/without", ".gemini/skills/dir-skill/SKILL.md"},
         {".gemini/skills/with/SKILL.md", ".gemini/skills/.archive/SKILL.md", ".gemini/skills/a.md",
          ".gemini/skills/b.MD", ".gemini/skills/.c.md", ".gemini/skills/d.txt"},
         "gemini", ".gemini", ".gemini/skills", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new home for each row keeps one row's folders from making tools look installed in the
        // next.
        TempHome home;
        for (auto d : c.dirs) fs::create_directories(home / d);
        for (auto f : c.files) write_file(home / f, "x");
        auto tools = detect_tools();
        ASSERT_TRUE(tools);
        ASSERT_EQ(tools->size(), 16u);
        const auto& t = by_id(*tools, c.id);
        EXPECT_EQ(t.config_path, (home / c.config).string());
        EXPECT_EQ(t.skills_path, (home / c.skills).string());
        EXPECT_EQ(t.installed, c.installed);
        EXPECT_EQ(t.skills_count, c.count);
    }
}

// The .claude link leads to a real folder holding one skill, so the tool is installed with count
// 1. The .codex link has no target, and a check that looked at the link itself would wrongly
// report that tool as installed.
TEST(DetectTools, LinksAreFollowedAndBrokenOnesCountAsAbsent) {
    TempHome home;
    write_file(home / "dotfiles/claude/skills/s/SKILL.md", "x");
    fs::create_directory_symlink(home / "dotfiles/claude", home / ".claude");
    fs::create_directory_symlink(home / "missing", home / ".codex");
    auto tools = detect_tools();
    ASSERT_TRUE(tools);
    EXPECT_TRUE(by_id(*tools, "claude").installed);
    EXPECT_EQ(by_id(*tools, "claude").skills_count, 1u);
    EXPECT_FALSE(by_id(*tools, "codex").installed);
}

TEST(DetectTools, UnlistableSkillsFolderAddsNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempHome home;
    write_file(home / ".trae/skills/a.md", "x");
    fs::permissions(home / ".trae/skills", fs::perms::none);
    auto tools = detect_tools();
    // Permissions come back before the first ASSERT, which leaves the function when it fails.
    // Without them the owner could not list and empty the folder during cleanup.
    fs::permissions(home / ".trae/skills", fs::perms::owner_all);
    ASSERT_TRUE(tools);
    EXPECT_TRUE(by_id(*tools, "trae").installed);
    EXPECT_EQ(by_id(*tools, "trae").skills_count, 0u);
}

TEST(DetectTools, CommandAnswersSixteenRecordsWhateverTheArguments) {
    TempHome home;
    fs::create_directories(home / ".aider/skills/x");
    write_file(home / ".aider/skills/x/SKILL.md", "x");
    // An empty object, an object with an unrelated key and raw bytes must all give the same
    // answer, as the command needs no arguments. Aider comes first because it is the only
    // installed tool here, although claude precedes it in the registry.
    for (Payload payload : {Payload(Json::object()), Payload(Json::parse(R"({"toolId":"claude"})")),
                            Payload(std::vector<std::uint8_t>{1, 2})}) {
        CommandResult got = testing::call_command("detect_tools", payload);
        ASSERT_TRUE(got) << got.error();
        ASSERT_TRUE(got->is_array());
        EXPECT_EQ(got->size(), 16u);
        EXPECT_EQ((*got)[0]["id"], "aider");
        EXPECT_EQ((*got)[0]["skills_count"], 1);
    }
}

}  // namespace
}  // namespace vantorel
