/*
 * Checks the settings file's exact text, what the parser accepts, and the get_claude_env_vars
 * command that reads the file. The first two tests work on strings alone. The command tests put a
 * file, or a pipe, below a temporary home and compare the JSON answer as text.
 */
#include "installer/vantorel_config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel::installer {
namespace {

using testing::call_command;
using testing::TempHome;
using testing::write_file;

// Each case is also parsed back, so rendering must lose nothing: null stays unset and "" stays
// empty. The last case shows that quotes, backslashes and control characters are escaped, while
// 0x7f, the slash and UTF-8 bytes pass through raw.
TEST(VantorelConfigText, RendersFourLines) {
    struct Case {
        VantorelConfig config;
        std::string text;
    } cases[] = {
        {{}, "{\n  \"anthropic_base_url\": null,\n  \"anthropic_api_key\": null\n}"},
        {{std::nullopt, "sk-1"}, "{\n  \"anthropic_base_url\": null,\n  \"anthropic_api_key\": \"sk-1\"\n}"},
        {{"", ""}, "{\n  \"anthropic_base_url\": \"\",\n  \"anthropic_api_key\": \"\"\n}"},
        {{"http://h/api", "a\"b\\c\td\x01\x7f/\xC3\xA9"},
         "{\n  \"anthropic_base_url\": \"http://h/api\",\n  \"anthropic_api_key\": \"a\\\"b\\\\c\\td\\u0001\x7f/\xC3\xA9\"\n}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_vantorel_config(c.config), c.text);
        EXPECT_EQ(parse_vantorel_config(c.text), c.config) << c.text;
    }
}

// Unknown members, trailing white space and the two-element array form are accepted. Member names
// are case-sensitive, so "Anthropic_Api_Key" is ignored as unknown. A repeated known member, a
// wrong type, text after the value, a byte order mark or an array of another length gives no
// record.
TEST(VantorelConfigText, TolerantOfFormStrictOnContent) {
    struct Case {
        std::string text;
        std::optional<VantorelConfig> config;
    } cases[] = {
        {"{}", VantorelConfig{}},
        {R"({"anthropic_api_key":"k","other":{"x":[1,2]}})", VantorelConfig{std::nullopt, "k"}},
        {R"({"anthropic_base_url":null,"anthropic_api_key":"k"})" "\n \r\n\t", VantorelConfig{std::nullopt, "k"}},
        {R"(["u","k"])", VantorelConfig{"u", "k"}},
        {R"([null,"k"])", VantorelConfig{std::nullopt, "k"}},
        {R"({"Anthropic_Api_Key":"k"})", VantorelConfig{}},
        {R"({"anthropic_base_url":"u","anthropic_api_key":5})", std::nullopt},
        {R"({"anthropic_api_key":"a","anthropic_api_key":"b"})", std::nullopt},
        {R"({"anthropic_api_key":"a"} x)", std::nullopt},
        {R"(["u"])", std::nullopt},
        {R"(["u","k","x"])", std::nullopt},
        {R"(["u",1])", std::nullopt},
        {R"({"other":[1,})", std::nullopt},
        {"\xEF\xBB\xBF{}", std::nullopt},
        {"", std::nullopt},
        {"\"k\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_vantorel_config(c.text), c.config) << c.text;
}

TEST(ClaudeEnvVars, AnswersStoredValuesOnly) {
    struct Case {
        std::optional<std::string> file;
        std::string wire;
    } cases[] = {
        {std::nullopt, "[]"},
        {R"({"anthropic_api_key":"k"})", R"([["ANTHROPIC_API_KEY","k"]])"},
        {R"({"anthropic_api_key":"","anthropic_base_url":""})", R"([["ANTHROPIC_BASE_URL",""],["ANTHROPIC_API_KEY",""]])"},
        {R"({"anthropic_base_url":"u","anthropic_api_key":7})", "[]"},
        {"{\"anthropic_api_key\":\"\xff\"}", "[]"},
    };
    for (const auto& c : cases) {
        TempHome home;
        // Set in every case so that a value taken from the environment instead of the file would
        // show up as "from-env" in the answer.
        testing::ScopedEnv env("ANTHROPIC_API_KEY", "from-env");
        // With no text given, no file is written, which covers the absent file.
        if (c.file) write_file(home / ".vantorel/config.json", *c.file);
        auto r = call_command("get_claude_env_vars");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(to_wire(*r), c.wire) << c.file.value_or("(no file)");
    }
}

// An ordinary blocking open of a pipe without a writer would hang, so this test finishes only if
// reading avoids that wait.
TEST(ClaudeEnvVars, APipeAsTheFileReadsAsAbsent) {
    TempHome home;
    // mkfifo does not create parent folders, so the folder must exist first.
    std::filesystem::create_directories(home / ".vantorel");
    ASSERT_EQ(::mkfifo((home / ".vantorel/config.json").c_str(), 0600), 0);
    auto r = call_command("get_claude_env_vars");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(to_wire(*r), "[]");
}

}  // namespace
}  // namespace vantorel::installer
