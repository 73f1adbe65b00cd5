/*
 * Runs the two path commands through call_command inside a temporary home. One test compares the
 * whole answer as wire text, the other steps through a table of paths that includes links with and
 * without a target.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "dispatch/dispatcher.h"
#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

using vantorel::testing::TempHome;

CommandResult call(const char* name, Json args = Json::object()) { return testing::call_command(name, std::move(args)); }

TEST(ClaudeDirectories, NamesFoldersWithoutCreatingThem) {
    TempHome home;
    auto r = call("get_claude_directories");
    ASSERT_TRUE(r) << r.error();
    const std::string h = home.path().string();
    Json expected = Json::object();
    expected["home"] = h;
    expected["personal_skills"] = h + "/.claude/skills";
    expected["personal_rules"] = h + "/.claude/rules";
    expected["personal_memory"] = h + "/.claude/CLAUDE.md";
    expected["personal_commands"] = h + "/.claude/commands";
    EXPECT_EQ(to_wire(*r), to_wire(expected));  // key order matters on the wire
    EXPECT_FALSE(std::filesystem::exists(home / ".claude"));
}

TEST(CheckPathExists, Cases) {
    TempHome home;
    vantorel::testing::write_file(home / "file.txt", "x");
    // The target comes first, so the link is dangling and its target missing is never made.
    std::filesystem::create_symlink(home / "missing", home / "dangling");
    std::filesystem::create_symlink(home / "file.txt", home / "good-link");
    // Links are followed: good-link exists because file.txt does, while dangling does not. An
    // empty path is answered with false and is not refused as an argument.
    struct Case {
        std::string path;
        bool expected;
    } cases[] = {
        {home.path().string(), true},
        {(home / "file.txt").string(), true},
        {(home / "good-link").string(), true},
        {(home / "nope").string(), false},
        {"", false},
        {(home / "dangling").string(), false},
    };
    for (const auto& c : cases) {
        auto r = call("check_path_exists", {{"path", c.path}});
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, c.expected) << c.path;
    }
}

}  // namespace
}  // namespace vantorel
