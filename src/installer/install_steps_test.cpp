#include "installer/install_steps.h"

#include <gtest/gtest.h>

#include "support/call_command.h"
#include "support/stand_in.h"

namespace vantorel::installer {
namespace {

using testing::call_command;
using testing::StandInPath;
using testing::TempHome;

// The steps expected when neither program is found. They are compared as text, so member order and
// the explicit null for skip_reason matter as much as the values.
const std::string kNodeTodo =
    R"x({"id":"node","name":"Node.js","description":"JavaScript runtime required for Claude Code",)x"
    R"x("command":"brew install node","shell":"bash","requires_sudo":false,"skip_reason":null})x";
const std::string kClaudeTodo =
    R"x({"id":"claude_code","name":"Claude Code","description":"AI coding assistant CLI",)x"
    R"x("command":"npm install -g @anthropic-ai/claude-code","shell":"bash","requires_sudo":false,"skip_reason":null})x";

// Covers nothing installed, only node installed, and both installed. In the last case node exits
// with 2, so it is found but gives no version and the reason reads "Already installed ()". The
// claude line "2.0.0 (Claude Code)" is cut down to "2.0.0".
TEST(InstallSteps, FollowWhatIsInstalled) {
    struct Case {
        // The raw strings below need the x delimiter because the skip reasons contain a closing
        // parenthesis followed by a quote, which would end a plain raw string.
        std::map<std::string, std::string> programs;  // name -> script body
        std::string wire;
    } cases[] = {
        {{}, "[" + kNodeTodo + "," + kClaudeTodo + "]"},
        {{{"node", "echo v20.1.0"}},
         R"x([{"id":"node","name":"Node.js","description":"JavaScript runtime required for Claude Code",)x"
         R"x("command":"","shell":"bash","requires_sudo":false,"skip_reason":"Already installed (v20.1.0)"},)x" +
             kClaudeTodo + "]"},
        {{{"node", "exit 2"}, {"claude", "echo '2.0.0 (Claude Code)'"}},
         R"x([{"id":"node","name":"Node.js","description":"JavaScript runtime required for Claude Code",)x"
         R"x("command":"","shell":"bash","requires_sudo":false,"skip_reason":"Already installed ()"},)x"
         R"x({"id":"claude_code","name":"Claude Code","description":"AI coding assistant CLI",)x"
         R"x("command":"","shell":"bash","requires_sudo":false,"skip_reason":"Already installed (2.0.0)"}])x"},
    };
    for (const auto& c : cases) {
        // Constructed inside the loop, so each case begins with its own home and its own set of
        // programs.
        TempHome home;
        StandInPath bin(true);
        for (const auto& [name, body] : c.programs) bin.add(name, body + "\n");
        auto r = call_command("get_install_steps");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(to_wire(*r), c.wire);
    }
}

// The single-step command must give the very record that the list holds at that position, so the
// two commands can't drift apart.
TEST(InstallCommand, OneStepByExactId) {
    TempHome home;
    StandInPath bin(true);
    auto steps = call_command("get_install_steps");
    ASSERT_TRUE(steps);
    auto node = call_command("get_install_command", {{"stepId", "node"}});
    ASSERT_TRUE(node) << node.error();
    EXPECT_EQ(*node, (*steps)[0]);
    auto claude = call_command("get_install_command", {{"stepId", "claude_code"}});
    ASSERT_TRUE(claude) << claude.error();
    EXPECT_EQ(*claude, (*steps)[1]);
    // Near misses must fail: an id that has only by-hand instructions, a different case, a
    // trailing space, a longer name and the empty string. The error repeats the id unchanged.
    for (std::string id : {"homebrew", "Node", "node ", "nodejs", ""}) {
        auto r = call_command("get_install_command", {{"stepId", id}});
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), "Unknown step: " + id);
    }
    // A missing argument gives a different message from an unknown id, since the call is refused
    // before any step is looked up.
    auto missing = call_command("get_install_command", Json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "invalid args `stepId` for command `get_install_command`: command get_install_command missing required key stepId");
}

// Unlike get_install_command, this command succeeds for unknown ids too, which is why the empty id
// and "npm" expect a record with a null docs_url instead of an error.
TEST(ManualInstructions, FixedRecords) {
    struct Case {
        std::string id;
        std::string wire;
    } cases[] = {
        {"node",
         R"x({"step_id":"node","title":"Install Node.js manually","instructions":["Open Terminal","Run: brew install node",)x"
         R"x("Or download from https://nodejs.org"],"docs_url":"https://nodejs.org/en/download"})x"},
        {"claude_code",
         R"x({"step_id":"claude_code","title":"Install Claude Code manually","instructions":["Open Terminal (or PowerShell on Windows)",)x"
         R"x("Run: npm install -g @anthropic-ai/claude-code","Verify installation: claude --version"],)x"
         R"x("docs_url":"https://docs.anthropic.com/en/docs/claude-code"})x"},
        {"homebrew",
         R"x({"step_id":"homebrew","title":"Install Homebrew manually","instructions":["Open Terminal","Run the following command:",)x"
         R"x("/bin/bash -c \"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"",)x"
         R"x("Follow the on-screen instructions","Restart Terminal after installation"],"docs_url":"https://brew.sh"})x"},
        {"", R"x({"step_id":"","title":"Unknown step","instructions":["Please check the documentation"],"docs_url":null})x"},
        {"npm", R"x({"step_id":"npm","title":"Unknown step","instructions":["Please check the documentation"],"docs_url":null})x"},
    };
    for (const auto& c : cases) {
        auto r = call_command("get_manual_install_instructions", {{"stepId", c.id}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(to_wire(*r), c.wire);
    }
}

}  // namespace
}  // namespace vantorel::installer
