#include "installer/dependency_check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/call_command.h"
#include "support/stand_in.h"

namespace vantorel::installer {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::StandInPath;
using testing::TempHome;
using testing::write_file;

// A clean slate: a temporary HOME and no agent variables in the environment.
struct CleanEnv {
    TempHome home;
    ScopedEnv base{"ANTHROPIC_BASE_URL", std::nullopt};
    ScopedEnv key{"ANTHROPIC_API_KEY", std::nullopt};
};

void add_versioned(StandInPath& bin, const std::string& name, const std::string& version_line) {
    bin.add(name, "[ \"$1\" = --version ] && printf '%s\\n' '" + version_line + "'\n");
}

TEST(CheckDependencies, NothingFound) {
    CleanEnv env;
    StandInPath bin(true);
    auto r = testing::call_command("check_dependencies");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(to_wire(*r),
              R"({"package_manager":{"name":"Homebrew","installed":false,"version":null,"path":null,"required":false},)"
              R"("node":{"name":"Node.js","installed":false,"version":null,"path":null,"required":true},)"
              R"("npm":{"name":"npm","installed":false,"version":null,"path":null,"required":true},)"
              R"("claude_code":{"name":"Claude Code","installed":false,"version":null,"path":null,"required":true},)"
              R"("config":{"base_url":null,"api_key_set":false,"api_key_preview":null},"platform":"linux","all_ready":false})");
}

TEST(CheckDependencies, ReadyWithoutThePackageManager) {
    CleanEnv env;
    StandInPath bin(true);
    add_versioned(bin, "node", "v20.11.1");
    add_versioned(bin, "npm", "10.2.4\r");
    add_versioned(bin, "claude", "1.0.3 (Claude Code)");
    write_file(env.home / ".vantorel/config.json",
               R"({"anthropic_base_url":"http://h/api/v1/anthropic","anthropic_api_key":"sk-ant-0123456789abcdefXYZW"})");
    DependencyStatus s = check_dependencies();
    EXPECT_FALSE(s.package_manager.installed);
    EXPECT_EQ(s.node.path, (bin / "node").string());
    EXPECT_EQ(s.node.version, "v20.11.1");
    EXPECT_EQ(s.npm.version, "10.2.4");
    EXPECT_EQ(s.claude_code.version, "1.0.3");
    EXPECT_EQ(s.config.base_url, "http://h/api/v1/anthropic");
    EXPECT_TRUE(s.config.api_key_set);
    EXPECT_EQ(s.config.api_key_preview, "sk-ant-01234...XYZW");
    EXPECT_TRUE(s.all_ready);
}

TEST(CheckDependencies, VersionQueriesThatGiveNothing) {
    CleanEnv env;
    StandInPath bin(true);
    bin.add("node", "exit 1\n");                   // fails
    bin.add("npm", "exit 0\n");                    // prints nothing
    bin.add("brew", "printf '\\nHomebrew 4\\n'\n");  // blank first line
    bin.add("claude", "echo 9.9.9\nexec /bin/sleep 60\n");  // hangs
    DependencyStatus s = check_dependencies(300ms);
    for (const DependencyInfo* d : {&s.node, &s.npm, &s.claude_code}) {
        EXPECT_TRUE(d->installed) << d->name;
        EXPECT_TRUE(d->path.has_value()) << d->name;
        EXPECT_EQ(d->version, std::nullopt) << d->name;
    }
    EXPECT_EQ(s.package_manager.version, "");
}

TEST(CheckDependencies, HungProgramsCostNoOtherItsVersion) {
    CleanEnv env;
    StandInPath bin(true);
    for (auto name : {"brew", "node"}) bin.add(name, "exec /bin/sleep 60\n");
    add_versioned(bin, "npm", "10.2.4");
    add_versioned(bin, "claude", "2.0.1 (Claude Code)");
    DependencyStatus s = check_dependencies(300ms);
    EXPECT_EQ(s.package_manager.version, std::nullopt);
    EXPECT_EQ(s.node.version, std::nullopt);
    EXPECT_EQ(s.npm.version, "10.2.4");
    EXPECT_EQ(s.claude_code.version, "2.0.1");
}

TEST(VersionWord, RealVersionLines) {
    struct Case {
        const char* line;
        const char* version;
    } cases[] = {
        {"v20.11.1", "v20.11.1"},                      // node
        {"10.2.4", "10.2.4"},                          // npm
        {"1.0.3 (Claude Code)", "1.0.3"},              // the agent
        {"2.0.14 (Claude Code)", "2.0.14"},
        {"Homebrew 4.2.0", "4.2.0"},
        {"claude-code version 1.2.3-beta.1", "1.2.3-beta.1"},
        {"  build 7 of tool  ", "build 7 of tool"},    // no dotted word: the whole trimmed line
        {"1. 2.", "1. 2."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(version_word(c.line), c.version) << c.line;
}

TEST(ConfigStatus, NoHomeFolderTakesNothingFromTheEnvironment) {
    ScopedEnv base("ANTHROPIC_BASE_URL", "http://env");
    ScopedEnv key("ANTHROPIC_API_KEY", "env-key-0123456789abcdef");
    TempHome home;  // holds no configuration file
    ConfigStatus none = config_status(std::nullopt);
    EXPECT_EQ(none.base_url, std::nullopt);
    EXPECT_FALSE(none.api_key_set);
    EXPECT_EQ(none.api_key_preview, std::nullopt);
    // With a home folder the environment still fills what the profiles leave.
    ConfigStatus with_home = config_status(home.path());
    EXPECT_EQ(with_home.base_url, "http://env");
    EXPECT_TRUE(with_home.api_key_set);
}

TEST(CheckDependencies, AProgramThatCannotStartIsFoundWithoutVersion) {
    CleanEnv env;
    StandInPath bin(true);
    write_file(bin / "node", "#!/nonexistent/interpreter\n");
    ::chmod((bin / "node").c_str(), 0755);
    DependencyStatus s = check_dependencies();
    EXPECT_TRUE(s.node.installed);
    EXPECT_EQ(s.node.version, std::nullopt);
}

TEST(PreviewApiKey, CutsOnCharacterBoundaries) {
    struct Case {
        std::string key;
        std::optional<std::string> preview;
    } cases[] = {
        {"", std::nullopt},
        {std::string(20, 'a'), std::nullopt},
        {"abcdefghijklmnopqrstu", "abcdefghijkl...rstu"},
        // "é" spans bytes 11 and 12: the head stops before it.
        {"abcdefghijk\xC3\xA9mnopqrstuvw", "abcdefghijk...tuvw"},
        // A 4-byte character at the end spans the whole tail.
        {"abcdefghijklmnopqrstu\xF0\x9F\x98\x80", "abcdefghijkl...\xF0\x9F\x98\x80"},
        // One that starts inside the tail is left out of it.
        {"abcdefghijklmnopqrstu\xF0\x9F\x98\x80v", "abcdefghijkl...v"},
    };
    for (const auto& c : cases) EXPECT_EQ(preview_api_key(c.key), c.preview) << c.key;
}

TEST(CheckDependencies, ConfigSources) {
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::optional<std::string> zshrc, profile;
        std::optional<std::string> env_base, env_key;
        std::optional<std::string> base_url;
        bool key_set;
        std::optional<std::string> preview;
    } cases[] = {
        {"file key without base url ignores everything else", R"({"anthropic_api_key":"k"})",
         "export ANTHROPIC_BASE_URL=\"http://zsh\"\n", std::nullopt, "http://env", "env-key-0123456789abcdef",
         std::nullopt, true, std::nullopt},
        {"empty key in the file is set", R"({"anthropic_api_key":"","anthropic_base_url":"u"})", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, "u", true, std::nullopt},
        {"file base url alone is not used", R"({"anthropic_base_url":"http://file"})", std::nullopt, std::nullopt,
         "http://env", "env-key-0123456789abcdef", "http://env", true, "env-key-0123...cdef"},
        {"profiles, last non-empty value wins", std::nullopt,
         "  export ANTHROPIC_API_KEY=\"zsh-key-0123456789abcd\"\r\nexport ANTHROPIC_BASE_URL='http://zsh'\n",
         "export ANTHROPIC_API_KEY=\nexport ANTHROPIC_API_KEY=\"\"\nexport ANTHROPIC_BASE_URL=\"'http://profile'\"\n",
         "http://env", "env-key", "http://profile", true, "zsh-key-0123...abcd"},
        {"environment fills what the profiles leave", std::nullopt, "export ANTHROPIC_BASE_URL=http://zsh\n",
         "# export ANTHROPIC_API_KEY=commented\n", std::nullopt, "env-key", "http://zsh", true, std::nullopt},
    };
    for (const auto& c : cases) {
        CleanEnv env;
        StandInPath bin(true);
        ScopedEnv base("ANTHROPIC_BASE_URL", c.env_base);
        ScopedEnv key("ANTHROPIC_API_KEY", c.env_key);
        if (c.file) write_file(env.home / ".vantorel/config.json", *c.file);
        if (c.zshrc) write_file(env.home / ".zshrc", *c.zshrc);
        if (c.profile) write_file(env.home / ".profile", *c.profile);
        ConfigStatus s = check_dependencies().config;
        EXPECT_EQ(s.base_url, c.base_url) << c.what;
        EXPECT_EQ(s.api_key_set, c.key_set) << c.what;
        EXPECT_EQ(s.api_key_preview, c.preview) << c.what;
    }
}

TEST(CheckDependencies, NotReadyWithoutBaseUrl) {
    CleanEnv env;
    StandInPath bin(true);
    for (auto name : {"node", "npm", "claude"}) add_versioned(bin, name, "1");
    write_file(env.home / ".vantorel/config.json", R"({"anthropic_api_key":"k"})");
    EXPECT_FALSE(check_dependencies().all_ready);
}

}  // namespace
}  // namespace vantorel::installer
