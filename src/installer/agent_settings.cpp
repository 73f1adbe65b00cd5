#include "installer/agent_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "installer/vantorel_config.h"
#include "base/errors.h"
#include "base/unicode.h"
#include "platform/fd.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/registry.h"

namespace vantorel::installer {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBaseVar = "ANTHROPIC_BASE_URL";
constexpr std::string_view kKeyVar = "ANTHROPIC_API_KEY";

std::string join_lines(const std::vector<std::string_view>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
}

// The folder holds the key in the clear: private to its owner on every write.
std::expected<void, std::string> ensure_config_dir(const fs::path& dir) {
    std::error_code ec;
    if (!platform::path_exists(dir)) {
        fs::create_directories(dir, ec);
        if (ec) return std::unexpected(fmt::format("Failed to create config directory: {}", os_error_text(ec)));
    }
    // Whatever stands there that is no folder is left alone; writing into it fails.
    // A link is not tightened: its target is not ours to change.
    platform::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0 && ::fchmod(fd.get(), 0700) != 0)
        return std::unexpected(fmt::format("Failed to create config directory: {}", os_error_text(errno)));
    return {};
}

std::expected<void, std::string> write_config(const fs::path& dir, const VantorelConfig& config) {
    if (auto ok = ensure_config_dir(dir); !ok) return ok;
    if (auto ok = platform::replace_file_private(dir / kConfigFileName, render_vantorel_config(config), 0600); !ok)
        return std::unexpected(fmt::format("Failed to write config: {}", os_error_text(ok.error())));
    return {};
}

// A profile that exists but cannot be read as text is never replaced as if empty.
std::expected<std::string, std::string> read_profile(const fs::path& profile) {
    auto text = platform::read_text_file(profile);
    if (!text)
        return std::unexpected(
            fmt::format("Failed to write config file: cannot read {}: {}", platform::path_text(profile), text.error()));
    return std::move(*text);
}

// In place, so a profile that is a link to someone's dotfiles stays a link.
// When it will hold the key, a profile of its own (not a link) is made
// private to its owner; a link's target is never changed in mode.
std::expected<void, std::string> write_profile(const fs::path& profile, std::string_view text, bool holds_key) {
    auto fail = [](int e) {
        return std::unexpected(fmt::format("Failed to write config file: {}", os_error_text(e)));
    };
    struct stat st{};
    if (::lstat(profile.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (auto ok = platform::write_file_bytes(profile, text, 0600); !ok) return fail(ok.error().value());
        return {};
    }
    platform::Fd fd(::open(profile.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (fd.get() < 0) return fail(errno);
    if (::fstat(fd.get(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("Failed to write config file: not a regular file"));
    if (holds_key && (st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return fail(errno);
    if (::ftruncate(fd.get(), 0) != 0) return fail(errno);
    if (auto ok = platform::write_all_bytes(fd.get(), text); !ok) return fail(ok.error().value());
    return {};
}

}  // namespace

std::vector<std::string_view> strip_anthropic_exports(std::string_view text) {
    std::vector<std::string_view> kept;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        std::string_view bare = trim_white_space(line);
        if (bare.starts_with("export ANTHROPIC_BASE_URL=") || bare.starts_with("export ANTHROPIC_API_KEY=") ||
            line.find(kProfileMarker) != std::string_view::npos)
            continue;
        kept.push_back(line);
    }
    return kept;
}

std::string export_line(std::string_view name, std::string_view value) {
    std::string out = fmt::format("export {}=\"", name);
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    out += "\"\n";
    return out;
}

std::string_view profile_for_shell(std::string_view shell) {
    if (shell.find("zsh") != std::string_view::npos) return ".zshrc";
    if (shell.find("bash") != std::string_view::npos) return ".bashrc";
    return ".profile";
}

std::expected<void, std::string> configure_claude_code(std::string_view api_key, std::string_view base_url) {
    // A line break would split the profile's export line; refuse before writing anything.
    if (has_control_character(api_key))
        return std::unexpected(std::string("Failed to configure Claude Code: the API key contains a control character"));
    auto dir = vantorel_dir();
    if (!dir) return std::unexpected(dir.error());
    if (auto ok = write_config(*dir, {std::string(base_url), std::string(api_key)}); !ok) return ok;

    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    const fs::path profile = *home / profile_for_shell(platform::login_shell());
    std::string text;
    if (platform::path_exists(profile)) {
        auto old = read_profile(profile);
        if (!old) return std::unexpected(old.error());
        text = join_lines(strip_anthropic_exports(*old));
    }
    if (text.empty() || !text.ends_with('\n')) text += '\n';
    text += fmt::format("\n{}\n", kProfileMarker);
    text += export_line(kBaseVar, base_url);
    text += export_line(kKeyVar, api_key);
    return write_profile(profile, text, true);
}

std::expected<void, std::string> remove_claude_code_config() {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    for (auto name : {".zshrc", ".bashrc", ".bash_profile", ".profile"}) {
        const fs::path profile = *home / name;
        if (!platform::path_exists(profile)) continue;
        auto old = read_profile(profile);
        if (!old) return std::unexpected(old.error());
        if (auto ok = write_profile(profile, join_lines(strip_anthropic_exports(*old)) + "\n", false); !ok) return ok;
    }
    // Otherwise the agent would stay configured from the file after a removal.
    auto dir = vantorel_dir();
    if (!dir) return std::unexpected(dir.error());
    if (!platform::path_exists(*dir / kConfigFileName)) return {};
    VantorelConfig config = read_vantorel_config();
    config.anthropic_api_key.reset();
    return write_config(*dir, config);
}

}  // namespace vantorel::installer
