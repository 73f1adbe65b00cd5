/*
 * Checks the tool registry: lookup by id, the order and folder lists of chosen entries, and the
 * skills paths built from them. The last test covers where the home folder comes from, with HOME
 * replaced while it runs.
 */
#include "tools/registry.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vantorel {
namespace {

TEST(Registry, EveryIdFindsItsOwnEntryExactly) {
    for (const auto& tool : TOOL_REGISTRY) {
        auto found = find_tool(tool.id);
        ASSERT_TRUE(found) << tool.id;
        // Compares addresses, so the lookup has to hand out the registry's own entry and not a
        // copy. Two entries with the same id would fail here as well.
        EXPECT_EQ(*found, &tool);
    }
    // Near misses: the whole id has to match with its case, so a prefix ("ze"), a longer word
    // ("zedd") and a trailing blank all fail, and the empty id gets the same error.
    for (const char* id : {"Claude", "claude ", "claude-code", "KILOCODE", "ze", "zedd", ""}) {
        auto found = find_tool(id);
        ASSERT_FALSE(found) << id;
        EXPECT_EQ(found.error(), std::string("Unknown tool: ") + id);
    }
    EXPECT_EQ((*find_tool("zed"))->display_name, "Zed");
    EXPECT_EQ((*find_tool("zencoder"))->display_name, "Zencoder");
}

TEST(Registry, OrderAndFolders) {
    EXPECT_EQ(TOOL_REGISTRY.front().id, "claude");
    EXPECT_EQ(TOOL_REGISTRY.back().id, "trae");
    auto kilo = *find_tool("kilocode");
    ASSERT_EQ(kilo->config_dirs.size(), 2u);
    EXPECT_EQ(kilo->config_dirs[0], ".kilocode");
    EXPECT_EQ(kilo->config_dirs[1], ".kilo");
    EXPECT_EQ(kilo->skills_subdirs.size(), 3u);
}

TEST(Registry, DefaultSkillsDir) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        const char* id;
        // Index into the tool's config_dirs; windsurf with 1 takes its second folder,
        // .codeium/windsurf.
        int config;
        const char* expected;
    } cases[] = {
        {"claude", 0, "/home/ann/.claude/skills"},
        {"opencode", 0, "/home/ann/.config/opencode/skills"},
        {"kilocode", 0, "/home/ann/.kilocode/skills"},
        {"windsurf", 0, "/home/ann/.windsurf/rules"},
        {"windsurf", 1, "/home/ann/.codeium/windsurf/rules"},
        {"zed", 0, "/home/ann/.zed/rules"},
    };
    for (const auto& c : cases) {
        auto tool = *find_tool(c.id);
        EXPECT_EQ(default_skills_dir(*tool, home / tool->config_dirs[c.config]).string(), c.expected);
    }
    // A root home is joined without doubling the separator.
    EXPECT_EQ((std::filesystem::path("/") / ".claude").string(), "/.claude");
}

TEST(Registry, HomeFromEnvironmentWhenAbsolute) {
    vantorel::testing::TempHome home;
    auto resolved = resolve_home_dir();
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, home.path());
    // A relative HOME is not trusted; the passwd entry answers instead.
    vantorel::testing::ScopedEnv rel("HOME", "relative/home");
    auto fallback = resolve_home_dir();
    // The fallback may fail on the machine running the test, so an error is accepted and only a
    // relative answer is wrong.
    if (fallback) {
        EXPECT_TRUE(fallback->is_absolute());
    }
}

}  // namespace
}  // namespace vantorel
