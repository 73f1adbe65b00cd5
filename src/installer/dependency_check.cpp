/*
 * Reports whether the coding agent can run: which programs are installed, in which version, and
 * whether an address and key are configured. check_dependencies starts one probe per program on
 * its own thread, reads the settings on the calling thread meanwhile, then collects the results.
 * Settings come from config.json if it holds a key, otherwise from the shell profiles, with the
 * environment filling what they lack. The to_json functions turn the result into wire objects in
 * which absent values are null.
 */
#include "installer/dependency_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "installer/vantorel_config.h"
#include "net/text_decode.h"
#include "base/unicode.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace vantorel::installer {
namespace {

Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Text before the first line feed (and a carriage return just before it), trimmed.
std::string first_line(std::string_view text) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return std::string(trim_white_space(line));
}

// Each version query has its own limit, and the queries run side by side, so one hung
// program costs no other its version.
DependencyInfo probe(std::string name, std::string_view program, bool required, std::chrono::milliseconds limit) {
    DependencyInfo info{std::move(name), false, std::nullopt, find_executable(program), required};
    // Being found on the search path is enough to count as installed; a program that hangs or
    // fails on its version query keeps that status and merely has no version.
    info.installed = info.path.has_value();
    if (info.installed) {
        info.version = get_command_version(program, limit);
        if (info.version) info.version = version_word(*info.version);
    }
    return info;
}

// A value that is not valid UTF-8 counts as unset, but an empty one counts as set.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

// The value of an export line: surrounding double quotes, then apostrophes, removed.
std::string export_value(std::string_view rest) {
    // Strips every repeat of the quote at both ends, and the ends need not match. Double quotes go
    // first, so apostrophes inside double quotes are removed as well, while double quotes inside
    // apostrophes stay.
    auto strip = [](std::string_view s, char q) {
        while (!s.empty() && s.front() == q) s.remove_prefix(1);
        while (!s.empty() && s.back() == q) s.remove_suffix(1);
        return s;
    };
    return std::string(strip(strip(rest, '"'), '\''));
}

struct ApiSettings {
    std::optional<std::string> base_url;
    std::optional<std::string> key;
};

void scan_profiles(const std::filesystem::path& home, ApiSettings& found) {
    static constexpr std::string_view kBase = "export ANTHROPIC_BASE_URL=";
    static constexpr std::string_view kKey = "export ANTHROPIC_API_KEY=";
    // Later files override earlier ones, and later lines override earlier lines in the same file,
    // so .profile has the last word. A file that cannot be read is skipped.
    for (auto name : {".zshrc", ".bashrc", ".bash_profile", ".profile"}) {
        auto content = platform::read_text_file(home / name);
        if (!content) continue;
        std::string_view text = *content;
        while (!text.empty()) {
            auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            line = trim_white_space(line);
            for (auto [prefix, into] : {std::pair{kBase, &found.base_url}, std::pair{kKey, &found.key}}) {
                if (!line.starts_with(prefix)) continue;
                // An empty value does not erase one found earlier: a line ending in ="" leaves the
                // previous setting in place.
                if (auto value = export_value(line.substr(prefix.size())); !value.empty()) *into = value;
            }
        }
    }
}

ApiSettings api_settings(const std::optional<std::filesystem::path>& home) {
    VantorelConfig file = read_vantorel_config();
    // A key in the file settles both values, even if the address is missing there. Without a key
    // the file's address is ignored too, and the search starts from nothing.
    if (file.anthropic_api_key) return {file.anthropic_base_url, file.anthropic_api_key};
    // Without a home folder there is nothing of the user's to read, and the environment is not asked.
    if (!home) return {};
    ApiSettings found;
    scan_profiles(*home, found);
    // Each value falls back separately, so the address may come from a profile and the key from
    // the environment.
    if (!found.base_url) found.base_url = env_text("ANTHROPIC_BASE_URL");
    if (!found.key) found.key = env_text("ANTHROPIC_API_KEY");
    return found;
}

}  // namespace

Json to_json(const DependencyInfo& d) {
    Json j = Json::object();
    j["name"] = d.name;
    j["installed"] = d.installed;
    j["version"] = optional_text(d.version);
    j["path"] = optional_text(d.path);
    j["required"] = d.required;
    return j;
}

Json to_json(const ConfigStatus& c) {
    Json j = Json::object();
    j["base_url"] = optional_text(c.base_url);
    j["api_key_set"] = c.api_key_set;
    j["api_key_preview"] = optional_text(c.api_key_preview);
    return j;
}

Json to_json(const DependencyStatus& s) {
    Json j = Json::object();
    j["package_manager"] = to_json(s.package_manager);
    j["node"] = to_json(s.node);
    j["npm"] = to_json(s.npm);
    j["claude_code"] = to_json(s.claude_code);
    j["config"] = to_json(s.config);
    j["platform"] = s.platform;
    j["all_ready"] = s.all_ready;
    return j;
}

std::optional<std::string> find_executable(std::string_view program) {
    auto path = platform::find_program(program);
    if (!path) return std::nullopt;
    return platform::path_text(*path);
}

std::optional<std::string> get_command_version(std::string_view program, std::chrono::milliseconds limit) {
    // Looked up again by name, as the system would when starting it.
    auto path = platform::find_program(program);
    if (!path) return std::nullopt;
    auto run = platform::run_program(*path, {"--version"}, limit);
    // A timeout, a failing exit code or empty output all give no version, so text printed by a
    // failed run is not taken for one.
    if (!run || run->timed_out || run->exit_code != 0 || run->out.empty()) return std::nullopt;
    return first_line(decode_text(run->out, ""));
}

std::optional<std::string> preview_api_key(std::string_view key) {
    // The preview shows up to 16 bytes, so a key of 20 or fewer would be almost wholly revealed.
    // From 21 bytes on, the tail starts at 17 or later and cannot overlap the head.
    if (key.size() <= 20) return std::nullopt;
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(key[i]) & 0xC0) == 0x80; };
    // Both cuts move off UTF-8 continuation bytes, the head backwards and the tail forwards, so no
    // character is split. The 23-byte key "sk-0123456789abcdefghij" gives "sk-012345678...ghij".
    std::size_t head = 12;
    while (head > 0 && continuation(head)) --head;
    std::size_t tail = key.size() - 4;
    while (tail < key.size() && continuation(tail)) ++tail;
    return std::string(key.substr(0, head)) + "..." + std::string(key.substr(tail));
}

// Returns the first word that looks like a version, or the whole trimmed line if none does. "tool
// v1.2.3 (build)" gives "v1.2.3", keeping the v.
std::string version_word(std::string_view line) {
    auto looks_like_version = [](std::string_view w) {
        if (!w.empty() && (w.front() == 'v' || w.front() == 'V')) w.remove_prefix(1);
        std::size_t i = 0, dots = 0;
        while (i < w.size() && (std::isdigit(static_cast<unsigned char>(w[i])) || w[i] == '.')) {
            if (w[i] == '.') {
                // A dot must follow a digit, so ".5" and "1..2" are rejected.
                if (i == 0 || w[i - 1] == '.') return false;
                ++dots;
            }
            ++i;
        }
        // Scanning stops at the first other character, so "1.2.0-rc" passes, but "10" has no dot
        // and "1.2." ends in one. Testing i first keeps w[i - 1] within the word.
        return i > 0 && dots > 0 && w[i - 1] != '.' && std::isdigit(static_cast<unsigned char>(w[0]));
    };
    const std::string_view trimmed = trim_white_space(line);
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
        auto start = trimmed.find_first_not_of(" \t\v\f\r\n", pos);
        if (start == std::string_view::npos) break;
        auto end = trimmed.find_first_of(" \t\v\f\r\n", start);
        std::string_view word = trimmed.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (looks_like_version(word)) return std::string(word);
        pos = end == std::string_view::npos ? trimmed.size() : end;
    }
    return std::string(trimmed);
}

ConfigStatus config_status(const std::optional<std::filesystem::path>& home) {
    ApiSettings settings = api_settings(home);
    ConfigStatus c;
    c.base_url = settings.base_url;
    c.api_key_set = settings.key.has_value();
    // A short key is set yet has no preview, so a null preview does not mean that the key is
    // missing.
    if (settings.key) c.api_key_preview = preview_api_key(*settings.key);
    return c;
}

DependencyStatus check_dependencies(std::chrono::milliseconds per_program) {
    DependencyStatus s;
    s.platform = "linux";
    auto ask = [per_program](const char* name, const char* program, bool required) {
        // The async policy forces a thread for each probe; the default one may defer the work
        // until get() and run the queries one after another. The program view points at a string
        // literal, so it outlives the thread.
        return std::async(std::launch::async, probe, std::string(name), std::string_view(program), required, per_program);
    };
    auto brew = ask("Homebrew", "brew", false);
    auto node = ask("Node.js", "node", true);
    auto npm = ask("npm", "npm", true);
    auto claude = ask("Claude Code", "claude", true);
    s.config = config_status(platform::home_dir());
    // Each get() waits for its probe, so the total wait follows the slowest program and not the
    // sum of all.
    s.package_manager = brew.get();
    s.node = node.get();
    s.npm = npm.get();
    s.claude_code = claude.get();

    // Homebrew is asked for with required false, so its absence does not hold back readiness; the
    // other three programs, a key and an address must all be there.
    s.all_ready = (!s.package_manager.required || s.package_manager.installed) && s.node.installed &&
                  s.npm.installed && s.claude_code.installed && s.config.api_key_set && s.config.base_url.has_value();
    return s;
}

}  // namespace vantorel::installer
