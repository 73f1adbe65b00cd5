/*
 * Runs the configure and remove commands against a temporary home folder and compares the exact
 * bytes and permission bits of config.json and the shell profiles afterwards. SHELL decides which
 * profile configure touches, so each test sets it before calling. Expected profile text is the
 * kept old text followed by block(), and the base address is built from the origin that site()
 * hands over. The later tests chain configure with remove, or with a real shell, to show that the
 * written files are read back as meant.
 */
#include "installer/agent_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "installer/dependency_check.h"
#include "platform/platform.h"
#include "support/call_command.h"
#include "support/stand_in.h"

namespace vantorel::installer {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempHome;
using testing::write_file;

const std::string kSite = "http://127.0.0.1:9";
// The commands receive only the origin; the tests expect this path to be appended to it in
// everything written.
const std::string kBase = kSite + "/api/v1/anthropic";

CommandContext site() { return {.site_origin = kSite, .save_path_allowed = nullptr}; }

// Goes through the command by name with a JSON argument, so the tests also cover argument passing;
// the base address comes from the context and not from the arguments.
CommandResult configure(const std::string& key) {
    return call_command("configure_claude_code", {{"apiKey", key}}, site());
}
CommandResult remove_config() { return call_command("remove_claude_code_config", Json::object(), site()); }

// stat follows links, so for a link this gives the target's bits, which the link test relies on.
// The mask drops the file type, and the zeroed struct makes a missing path read as 0, which equals
// none of the expected modes.
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The leading line feed is the blank line configure puts before the marker. The key goes in
// unescaped, so this fits only keys without a backslash, double quote, dollar sign or backtick.
std::string block(const std::string& key) {
    return "\n# Vantorel Claude Code Configuration\nexport ANTHROPIC_BASE_URL=\"" + kBase +
           "\"\nexport ANTHROPIC_API_KEY=\"" + key + "\"\n";
}

TEST(StripAnthropicExports, DropsOnlyTheBlockAndExports) {
    // Empty text gives no lines, while a single line feed gives one empty line. Indentation is
    // ignored when matching an export but preserved on kept lines. A blank before the equals sign
    // or a leading # stops the match, whereas the marker drops its line wherever it stands in it.
    struct Case {
        std::string in;
        std::vector<std::string_view> out;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"  export ANTHROPIC_API_KEY=\"x\"  \n\texport ANTHROPIC_BASE_URL=y\nkeep", {"keep"}},
        {"export ANTHROPIC_API_KEY =x\n#export ANTHROPIC_API_KEY=x\nexport OTHER=1",
         {"export ANTHROPIC_API_KEY =x", "#export ANTHROPIC_API_KEY=x", "export OTHER=1"}},
        {"echo '# Vantorel Claude Code Configuration' here\n  spaced  ", {"  spaced  "}},
    };
    // The returned views point into c.in, which outlives the comparison.
    for (const auto& c : cases) EXPECT_EQ(strip_anthropic_exports(c.in), c.out) << c.in;
}

TEST(ProfileForShell, ByNameInThePath) {
    // The whole path is searched, not just the program's name, and zsh is tried before bash:
    // "/opt/zsh-bash/sh" gives .zshrc although the program is sh. A shell that matches neither
    // falls back to .profile.
    struct Case {
        const char* shell;
        std::string_view profile;
    } cases[] = {{"/bin/zsh", ".zshrc"},   {"/usr/bin/bash", ".bashrc"}, {"/usr/bin/fish", ".profile"},
                 {"/bin/sh", ".profile"}, {"/opt/zsh-bash/sh", ".zshrc"}};
    for (const auto& c : cases) EXPECT_EQ(profile_for_shell(c.shell), c.profile) << c.shell;
}

TEST(ConfigureClaudeCode, WritesPrivateConfigAndNewProfile) {
    TempHome home;
    ScopedEnv shell("SHELL", "/bin/bash");
    ::testing::internal::CaptureStdout();
    auto r = configure("sk-secret-key");
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(printed.find("sk-secret-key"), std::string::npos);  // never logged
    EXPECT_EQ(read_file(home / ".vantorel/config.json"),
              "{\n  \"anthropic_base_url\": \"" + kBase + "\",\n  \"anthropic_api_key\": \"sk-secret-key\"\n}");
    EXPECT_EQ(mode_of(home / ".vantorel"), 0700u);
    EXPECT_EQ(mode_of(home / ".vantorel/config.json"), 0600u);
    // Two blank lines open a new profile: empty text first gets a line feed of its own, then the
    // block adds its leading one.
    EXPECT_EQ(read_file(home / ".bashrc"), "\n" + block("sk-secret-key"));
    EXPECT_EQ(mode_of(home / ".bashrc"), 0600u);
    EXPECT_FALSE(fs::exists(home / ".zshrc"));
}

TEST(ConfigureClaudeCode, TightensAnExistingFolderAndTheProfileThatGetsTheKey) {
    TempHome home;
    ScopedEnv shell("SHELL", "/usr/bin/zsh");
    fs::create_directories(home / ".vantorel");
    ::chmod((home / ".vantorel").c_str(), 0755);
    write_file(home / ".vantorel/config.json", R"({"anthropic_api_key":"old","anthropic_base_url":"x"})");
    ::chmod((home / ".vantorel/config.json").c_str(), 0644);
    write_file(home / ".zshrc", "alias ll='ls -l'\n");
    ::chmod((home / ".zshrc").c_str(), 0644);
    // An empty key passes the control character check and is stored as an empty string, not as
    // null. The file is rendered afresh, so the old key and address do not survive.
    ASSERT_TRUE(configure(""));
    EXPECT_EQ(mode_of(home / ".vantorel"), 0700u);
    EXPECT_EQ(mode_of(home / ".vantorel/config.json"), 0600u);
    EXPECT_EQ(read_file(home / ".vantorel/config.json"),
              "{\n  \"anthropic_base_url\": \"" + kBase + "\",\n  \"anthropic_api_key\": \"\"\n}");
    // The profile is tightened even for an empty key, because configure always passes holds_key as
    // true.
    EXPECT_EQ(mode_of(home / ".zshrc"), 0600u);
}

// Links are the user's dotfiles: written through, but their targets' modes are
// never changed.
TEST(ConfigureClaudeCode, NeverChangesModesThroughALink) {
    TempHome home;
    ScopedEnv shell("SHELL", "/bin/bash");
    write_file(home / "dotfiles/bashrc", "alias x=y\n");
    ::chmod((home / "dotfiles/bashrc").c_str(), 0644);
    fs::create_symlink(home / "dotfiles/bashrc", home / ".bashrc");
    fs::create_directories(home / "dotfiles/vantorel");
    ::chmod((home / "dotfiles/vantorel").c_str(), 0755);
    fs::create_directory_symlink(home / "dotfiles/vantorel", home / ".vantorel");
    ASSERT_TRUE(configure("k"));
    // The profile is rewritten in place; replacing it by a rename would have turned the link into
    // a plain file.
    EXPECT_TRUE(fs::is_symlink(home / ".bashrc"));
    EXPECT_EQ(read_file(home / "dotfiles/bashrc"), "alias x=y\n" + block("k"));
    EXPECT_EQ(mode_of(home / "dotfiles/bashrc"), 0644u);
    // The folder is opened with O_NOFOLLOW, which fails on a link, so the mode change is skipped
    // and the write goes ahead.
    EXPECT_EQ(mode_of(home / "dotfiles/vantorel"), 0755u);
    // Only the folder is linked; config.json is a new file inside it and still gets its private
    // mode.
    EXPECT_EQ(mode_of(home / "dotfiles/vantorel/config.json"), 0600u);
}

TEST(ConfigureClaudeCode, RepeatsToOneBlockAndRemovesCleanly) {
    TempHome home;
    ScopedEnv shell("SHELL", "/bin/zsh");
    write_file(home / ".zshrc", "export PATH=$HOME/bin:$PATH\n");
    ASSERT_TRUE(configure(" key with blanks "));
    const std::string once = "export PATH=$HOME/bin:$PATH\n" + block(" key with blanks ");
    EXPECT_EQ(read_file(home / ".zshrc"), once);
    // The second run strips the old block but keeps the blank line before it, so the joined text
    // already ends in a line feed and none is added. Without that check each run would add another
    // blank line.
    ASSERT_TRUE(configure(" key with blanks "));
    EXPECT_EQ(read_file(home / ".zshrc"), once);
    ASSERT_TRUE(remove_config());
    // Removal drops the marker and exports but not the blank line before them, and then ends the
    // text with a line feed, hence the two at the end.
    EXPECT_EQ(read_file(home / ".zshrc"), "export PATH=$HOME/bin:$PATH\n\n");
}

TEST(ConfigureClaudeCode, KeyReadsBackExactlyThroughAPosixShell) {
    TempHome home;
    ScopedEnv shell("SHELL", "/bin/bash");
    // Holds the four characters export_line escapes, in combinations a shell would otherwise
    // expand or end the string at, plus an apostrophe, braces and an exclamation mark, which need
    // no escape inside double quotes here.
    const std::string key = "a'b\"c$HOME`id`\\d\\\"e ${x} !f";
    ASSERT_TRUE(configure(key));
    // Sources the written profile and prints both variables; printf with %s leaves backslashes in
    // the values alone.
    auto run = platform::run_program("/bin/sh", {"-c", ". \"$HOME/.bashrc\"; printf '%s|%s' \"$ANTHROPIC_API_KEY\" \"$ANTHROPIC_BASE_URL\""},
                                     std::chrono::seconds(10));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->out, key + "|" + kBase);
    // JSON escapes only the double quotes and backslashes of this key; the dollar signs and
    // backticks that the profile escapes stand here unchanged.
    EXPECT_EQ(read_file(home / ".vantorel/config.json"),
              "{\n  \"anthropic_base_url\": \"" + kBase + "\",\n  \"anthropic_api_key\": \"a'b\\\"c$HOME`id`\\\\d\\\\\\\"e ${x} !f\"\n}");
}

TEST(ConfigureClaudeCode, RefusesAControlCharacterBeforeWriting) {
    // Covers line feed, carriage return, NUL, escape, DEL and U+0085 as its two UTF-8 bytes. The
    // NUL key needs an explicit length, or the string would end at "sk".
    const std::string keys[] = {"sk\nexport EVIL=1", "sk\r", std::string("sk\0x", 4), "sk\x1b[0m", "sk\x7f", "sk\xC2\x85"};
    for (const auto& key : keys) {
        // A fresh home for each key, so a folder left by one key cannot hide or cause a failure
        // for the next.
        TempHome home;
        ScopedEnv shell("SHELL", "/bin/bash");
        write_file(home / ".bashrc", "original\n");
        auto r = configure(key);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Failed to configure Claude Code: the API key contains a control character");
        EXPECT_FALSE(fs::exists(home / ".vantorel"));
        EXPECT_EQ(read_file(home / ".bashrc"), "original\n");
    }
}

TEST(ConfigureClaudeCode, Failures) {
    {
        TempHome home;
        ScopedEnv shell("SHELL", "/bin/bash");
        write_file(home / ".vantorel", "a file");
        auto r = configure("k");
        ASSERT_FALSE(r);
        // The path exists, so no folder is created, and opening it as a folder fails quietly; the
        // error comes from the write of config.json beneath it.
        EXPECT_EQ(r.error(), "Failed to write config: Not a directory (os error 20)");
        EXPECT_EQ(read_file(home / ".vantorel"), "a file");
        // config.json is written before the profile, so its failure leaves the profile uncreated.
        EXPECT_FALSE(fs::exists(home / ".bashrc"));
    }
    {
        TempHome home;
        ScopedEnv shell("SHELL", "/bin/bash");
        write_file(home / ".bashrc", "binary \xff\xfe\n");
        auto r = configure("k");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Failed to write config file: cannot read " + (home / ".bashrc").string() +
                                 ": stream did not contain valid UTF-8");
        // The profile must be decoded before it is rewritten, so text that is not UTF-8 stops the
        // run with the file untouched.
        EXPECT_EQ(read_file(home / ".bashrc"), "binary \xff\xfe\n");
    }
    {
        ScopedEnv no_home("HOME", "relative");
        // Only matters when the account has no home either; then the text is exact.
        if (!platform::home_dir()) {
            // Reached only when no home folder is found, so configure never runs here against the
            // real home of the account running the tests.
            auto r = configure("k");
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Cannot find home directory");
        }
    }
}

TEST(RemoveClaudeCodeConfig, VisitsEveryProfileAndCreatesNone) {
    TempHome home;
    // With no profile and no config.json each step is skipped, and the return comes before
    // write_config could create the folder.
    ASSERT_TRUE(remove_config());
    for (auto name : {".zshrc", ".bashrc", ".bash_profile", ".profile", ".vantorel"})
        EXPECT_FALSE(fs::exists(home / name)) << name;

    write_file(home / ".bashrc", "a\r\nb");
    write_file(home / ".profile", "x\n  export ANTHROPIC_API_KEY=\"k\"\n# Vantorel Claude Code Configuration\n");
    write_file(home / ".bash_profile", "");
    ASSERT_TRUE(remove_config());
    // Removal rewrites each existing profile even when it holds no block: carriage returns go and
    // a final line feed is added. The empty .bash_profile likewise becomes a single line feed.
    EXPECT_EQ(read_file(home / ".bashrc"), "a\nb\n");
    EXPECT_EQ(read_file(home / ".profile"), "x\n");
    EXPECT_EQ(read_file(home / ".bash_profile"), "\n");
    EXPECT_FALSE(fs::exists(home / ".zshrc"));
}

TEST(RemoveClaudeCodeConfig, ClearsTheKeyFromTheConfigFile) {
    TempHome home;
    testing::StandInPath bin(true);
    ScopedEnv shell("SHELL", "/bin/bash");
    // Both variables are cleared because the settings lookup falls back to the environment once
    // the file has no key; a value set on the test machine would make the last checks fail.
    ScopedEnv env_base("ANTHROPIC_BASE_URL", std::nullopt);
    ScopedEnv env_key("ANTHROPIC_API_KEY", std::nullopt);
    ASSERT_TRUE(configure("sk-0123456789abcdefghij"));
    EXPECT_TRUE(check_dependencies().config.api_key_set);
    ASSERT_TRUE(remove_config());
    EXPECT_EQ(read_file(home / ".vantorel/config.json"),
              "{\n  \"anthropic_base_url\": \"" + kBase + "\",\n  \"anthropic_api_key\": null\n}");
    EXPECT_EQ(mode_of(home / ".vantorel/config.json"), 0600u);
    // False requires the key to be gone from the file, the profiles and the environment, since
    // each is consulted in turn.
    EXPECT_FALSE(check_dependencies().config.api_key_set);
    auto vars = call_command("get_claude_env_vars");
    ASSERT_TRUE(vars);
    EXPECT_EQ(to_wire(*vars), R"([["ANTHROPIC_BASE_URL",")" + kBase + R"("]])");
}

}  // namespace
}  // namespace vantorel::installer
