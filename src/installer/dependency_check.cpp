#include "installer/dependency_check.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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

std::string last_word(const std::string& text) {
    auto pos = text.find_last_of(" \t\n\v\f\r");
    return pos == std::string::npos ? text : text.substr(pos + 1);
}

using Clock = std::chrono::steady_clock;

// Each version query gets its own limit and the whole check twice that, so even
// several hung programs hold the window only briefly.
DependencyInfo probe(std::string name, std::string_view program, bool required, std::chrono::milliseconds limit,
                     Clock::time_point deadline) {
    DependencyInfo info{std::move(name), false, std::nullopt, find_executable(program), required};
    info.installed = info.path.has_value();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (info.installed && left.count() > 0) info.version = get_command_version(program, std::min(limit, left));
    return info;
}

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

// The value of an export line: surrounding double quotes, then apostrophes, removed.
std::string export_value(std::string_view rest) {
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

void scan_profiles(ApiSettings& found) {
    auto home = platform::home_dir();
    if (!home) return;
    static constexpr std::string_view kBase = "export ANTHROPIC_BASE_URL=";
    static constexpr std::string_view kKey = "export ANTHROPIC_API_KEY=";
    for (auto name : {".zshrc", ".bashrc", ".bash_profile", ".profile"}) {
        auto content = platform::read_text_file(*home / name);
        if (!content) continue;
        std::string_view text = *content;
        while (!text.empty()) {
            auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            line = trim_white_space(line);
            for (auto [prefix, into] : {std::pair{kBase, &found.base_url}, std::pair{kKey, &found.key}}) {
                if (!line.starts_with(prefix)) continue;
                if (auto value = export_value(line.substr(prefix.size())); !value.empty()) *into = value;
            }
        }
    }
}

ApiSettings api_settings() {
    VantorelConfig file = read_vantorel_config();
    if (file.anthropic_api_key) return {file.anthropic_base_url, file.anthropic_api_key};
    ApiSettings found;
    scan_profiles(found);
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
    if (!run || run->timed_out || run->exit_code != 0 || run->out.empty()) return std::nullopt;
    return first_line(decode_text(run->out, ""));
}

std::optional<std::string> preview_api_key(std::string_view key) {
    if (key.size() <= 20) return std::nullopt;
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(key[i]) & 0xC0) == 0x80; };
    std::size_t head = 12;
    while (head > 0 && continuation(head)) --head;
    std::size_t tail = key.size() - 4;
    while (tail < key.size() && continuation(tail)) ++tail;
    return std::string(key.substr(0, head)) + "..." + std::string(key.substr(tail));
}

DependencyStatus check_dependencies(std::chrono::milliseconds per_program) {
    DependencyStatus s;
    s.platform = "linux";
    const auto deadline = Clock::now() + 2 * per_program;
    s.package_manager = probe("Homebrew", "brew", false, per_program, deadline);
    s.node = probe("Node.js", "node", true, per_program, deadline);
    s.npm = probe("npm", "npm", true, per_program, deadline);
    s.claude_code = probe("Claude Code", "claude", true, per_program, deadline);
    if (s.claude_code.version) s.claude_code.version = last_word(*s.claude_code.version);

    ApiSettings settings = api_settings();
    s.config.base_url = settings.base_url;
    s.config.api_key_set = settings.key.has_value();
    if (settings.key) s.config.api_key_preview = preview_api_key(*settings.key);

    s.all_ready = (!s.package_manager.required || s.package_manager.installed) && s.node.installed &&
                  s.npm.installed && s.claude_code.installed && s.config.api_key_set && s.config.base_url.has_value();
    return s;
}

}  // namespace vantorel::installer
