/*
 * Drives the install commands by name with JSON arguments, so argument decoding, the handler and
 * the JSON answer are tested as one path. Successful calls are compared with exact paths below a
 * temporary home, and malformed ones with the exact error text. The last test uses a real
 * Dispatcher to show that a Task command runs its callback on another thread while an at-once
 * command is answered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "dispatch/dispatcher.h"
#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::read_file;
using vantorel::testing::TempHome;

CommandResult call(const char* name, const std::string& args) { return testing::call_command(name, Json::parse(args)); }

// The two project cases list their JSON keys in reverse or mixed order on purpose or not, and
// still succeed: arguments are found by key, not by their place in the object. Skill names become
// folder names on the way, so "A b" lands in a-b and "F" in f.
TEST(InstallCommands, AnswerThroughTheDispatcher) {
    TempHome home;
    const std::string h = home.path().string();
    const std::string project = (home / "proj").string();
    fs::create_directories(project);
    struct Case {
        const char* name;
        std::string args;
        Json answer;
    } cases[] = {
        {"install_skill", R"({"skillContent":"c","skillName":"A b","toolIds":["claude","zed"]})",
         Json::array({h + "/.claude/skills/a-b/SKILL.md", h + "/.zed/rules/a-b/SKILL.md"})},
        {"install_skill_to_project",
         R"({"toolId":"cursor","projectPath":")" + project + R"(","skillName":"A b","skillContent":"c"})",
         project + "/.cursor/skills/a-b/SKILL.md"},
        {"install_skill_files", R"({"files":[["SKILL.md","c"],["x/y.md","y"]],"skillName":"F","toolIds":["codex"]})",
         Json::array({h + "/.codex/skills/f"})},
        {"install_skill_files_to_project",
         R"({"files":[["SKILL.md","t"]],"skillName":"F","projectPath":")" + project + R"(","toolId":"trae"})",
         project + "/.trae/skills/f"},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(*r, c.answer) << c.name;
    }
    // The answer names just the skill folder, so a nested entry is read back to show that the
    // pairs were decoded as path and content.
    EXPECT_EQ(read_file(home / ".codex/skills/f/x/y.md"), "y");
}

// When several keys are absent, the first in the command's parameter order is told: install_skill
// with just skillName complains about skillContent, not toolIds.
TEST(InstallCommands, MalformedArgumentsAreRefusedBeforeAnythingIsWritten) {
    TempHome home;
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    } cases[] = {
        {"install_skill", R"({"skillName":"s"})",
         "invalid args `skillContent` for command `install_skill`: command install_skill missing required key "
         "skillContent"},
        {"install_skill_files", R"({"files":[{"path":"a","content":"b"}],"skillName":"s","toolIds":["claude"]})",
         "invalid args `files` for command `install_skill_files`: invalid type: map, expected a tuple of size 2"},
        {"install_skill_files", R"({"files":[["a","b","c"]],"skillName":"s","toolIds":["claude"]})",
         "invalid args `files` for command `install_skill_files`: invalid length 3, expected a tuple of size 2"},
        {"install_skill_files", R"({"files":[["a",1]],"skillName":"s","toolIds":["claude"]})",
         "invalid args `files` for command `install_skill_files`: invalid type: integer `1`, expected a string"},
        {"install_skill_files", R"({"files":[],"skillName":"s","toolIds":"claude"})",
         "invalid args `toolIds` for command `install_skill_files`: invalid type: string \"claude\", expected a "
         "sequence"},
        {"install_skill_files_to_project", R"({"skillName":"s","projectPath":"/","toolId":"claude"})",
         "invalid args `files` for command `install_skill_files_to_project`: command install_skill_files_to_project "
         "missing required key files"},
        {"install_skill_to_project", R"({"skillContent":"c","skillName":"s","toolId":"claude"})",
         "invalid args `projectPath` for command `install_skill_to_project`: command install_skill_to_project "
         "missing required key projectPath"},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args);
        ASSERT_FALSE(r) << c.args;
        EXPECT_EQ(r.error(), c.error);
    }
    // One home serves all the cases, so a single write by any of them would show here.
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(InstallCommands, TaskAnswersFromThePoolWithoutHoldingAtOnceCommands) {
    TempHome home;
    Dispatcher d({});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread::id task_thread;
    std::string task_error;
    bool held_until_released = false;
    // The empty object lacks skillContent, yet dispatch_command still returns true: the argument
    // error arrives through the callback, on the pool thread.
    ASSERT_TRUE(d.dispatch_command("install_skill", Json::object(), [&](CommandResult r) {
        task_thread = std::this_thread::get_id();
        task_error = r ? "<answered a value>" : r.error();
        // Stay busy until the at-once call below has been answered.
        held_until_released = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }));
    CommandResult at_once = std::unexpected(std::string("no answer"));
    ASSERT_TRUE(d.dispatch_command("check_path_exists", Json::parse(R"({"path":"/"})"),
                                   [&](CommandResult r) { at_once = std::move(r); }));
    // The value is read right after dispatch_command returns, with no waiting, so the at-once
    // callback must already have run by then.
    ASSERT_TRUE(at_once);
    EXPECT_EQ(*at_once, true);
    release.set_value();
    // Wait for the pool before reading what the task callback wrote; the release has to come
    // first, or the callback would sit out its 30 seconds.
    d.wait_idle();
    // Had the at-once command waited for the task, release would come too late, the 30 second wait
    // would time out and this flag would be false.
    EXPECT_TRUE(held_until_released);
    EXPECT_NE(task_thread, std::this_thread::get_id());
    EXPECT_EQ(task_error,
              "invalid args `skillContent` for command `install_skill`: command install_skill missing required key "
              "skillContent");
}

}  // namespace
}  // namespace vantorel
