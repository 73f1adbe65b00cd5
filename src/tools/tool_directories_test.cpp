/*
 * Checks the folder descriptions against small trees in a throwaway home, mostly through the
 * get_tool_directories command. One test pins the exact wire text, another covers labels and the
 * choice of configuration folder, and the last calls describe_tool_directory directly for file
 * entries.
 */
#include "tools/tool_directories.h"

#include <gtest/gtest.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::call_command;
using vantorel::testing::TempHome;
using vantorel::testing::write_file;

TEST(ToolDirectories, ClaudeWithSkillsHasExactRecord) {
    TempHome home;
    write_file(home / ".claude/skills/a/SKILL.md", "x");
    write_file(home / ".claude/skills/b/SKILL.md", "x");
    // A loose .md file counts as well as the two folders with a SKILL.md, which gives the
    // skill_count of 3 below.
    write_file(home / ".claude/skills/c.md", "x");
    auto r = call_command("get_tool_directories", Json{{"toolId", "claude"}});
    ASSERT_TRUE(r) << r.error();
    const std::string h = home.path().string();
    // Comparing wire text pins the key order along with the values. The home path is spliced in
    // raw, so the match needs a path without characters that JSON escapes.
    EXPECT_EQ(to_wire(*r), R"({"tool_id":"claude","tool_name":"Claude Code","home":")" + h +
                               R"(","config_path":")" + h +
                               R"(/.claude","directories":[{"name":"Skills","description":"Agent skills with SKILL.md files","path":")" +
                               h +
                               R"(/.claude/skills","icon":"package","is_file":false,"dir_type":"skills","skill_count":3}],"installed":true})");
}

TEST(ToolDirectories, FirstConfigFolderOnlyAndLabels) {
    TempHome home;
    // These folders belong to later choices of windsurf and kilocode. Because only the first
    // choice is described, both tools must still come out as not installed, with a count of 0 in
    // spite of x.md.
    fs::create_directories(home / ".codeium/windsurf/rules");
    fs::create_directories(home / ".kilo/skills");
    write_file(home / ".kilo/skills/x.md", "x");
    const std::string h = home.path().string();
    struct Case {
        const char* id;
        std::string config_path;
        std::vector<std::tuple<std::string, std::string, std::string>> entries;  // name, description, dir_type
    } cases[] = {
        {"windsurf", h + "/.windsurf", {{"Rules", "Rules with SKILL.md or *.md files", "rules"}}},
        {"zed", h + "/.zed", {{"Rules", "Rules with SKILL.md or *.md files", "rules"}}},
        {"kilocode",
         h + "/.kilocode",
         {{"Skills", "Generic skills for all modes", "skills"},
          {"Skills (Code Mode)", "Skills only for Code mode", "skills-code"},
          {"Skills (Architect Mode)", "Skills only for Architect mode", "skills-architect"}}},
    };
    for (const auto& c : cases) {
        auto r = call_command("get_tool_directories", Json{{"toolId", c.id}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["config_path"], c.config_path) << c.id;
        EXPECT_EQ((*r)["installed"], false) << c.id;
        // Must stop the test on a mismatch, since the loop below indexes the answer by the
        // expected size.
        ASSERT_EQ((*r)["directories"].size(), c.entries.size()) << c.id;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const Json& e = (*r)["directories"][i];
            const auto& [name, description, dir_type] = c.entries[i];
            EXPECT_EQ(e["name"], name) << c.id;
            EXPECT_EQ(e["description"], description) << c.id;
            EXPECT_EQ(e["dir_type"], dir_type) << c.id;
            // The path is the configuration folder plus the subfolder, for example
            // .kilocode/skills-code below the home.
            EXPECT_EQ(e["path"], c.config_path + "/" + dir_type) << c.id;
            EXPECT_EQ(e["skill_count"], 0) << c.id;
        }
    }
}

TEST(ToolDirectories, UnknownTool) {
    TempHome home;
    // The known id is "claude"; this near match shows that an id is not accepted by its prefix or
    // by the tool's display name.
    auto r = call_command("get_tool_directories", Json{{"toolId", "claude-code"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Unknown tool: claude-code");
}

TEST(DescribeToolDirectory, FileEntryCountsOneWhenPresent) {
    TempHome home;
    write_file(home / "CLAUDE.md", "x");
    // Called directly with a file path, so no registry entry is involved and the count depends on
    // existence alone.
    EXPECT_EQ(describe_tool_directory("Memory", "m", home / "CLAUDE.md", "file", "memory", true).skill_count, 1u);
    EXPECT_EQ(describe_tool_directory("Memory", "m", home / "NONE.md", "file", "memory", true).skill_count, 0u);
}

}  // namespace
}  // namespace vantorel
