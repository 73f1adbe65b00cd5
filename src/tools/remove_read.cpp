#include "tools/remove_read.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/path_names.h"
#include "tools/registry.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// The folder the installed-skills page opens for OpenCode inside a project;
// every other project folder it uses is a registry configuration folder.
constexpr std::string_view kProjectOnlyConfigDirs[] = {".opencode"};

std::vector<std::string> split_components(std::string_view rel) {
    std::vector<std::string> out;
    for (const auto& part : fs::path(rel)) out.push_back(part.string());
    return out;
}

// True when some run of the path's components names a configuration folder
// and at least one component follows it.
bool strictly_inside_config_dir(const fs::path& normal) {
    std::vector<std::string> parts;
    for (const auto& part : normal.relative_path()) parts.push_back(part.string());
    auto matches = [&](std::string_view config) {
        const auto want = split_components(config);
        for (size_t i = 0; i + want.size() < parts.size(); ++i) {
            bool all = true;
            for (size_t k = 0; all && k < want.size(); ++k) all = parts[i + k] == want[k];
            if (all) return true;
        }
        return false;
    };
    for (const auto& tool : TOOL_REGISTRY)
        for (std::string_view config : tool.config_dirs)
            if (matches(config)) return true;
    for (std::string_view config : kProjectOnlyConfigDirs)
        if (matches(config)) return true;
    return false;
}

fs::path without_trailing_separator(fs::path p) {
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

bool is_same_or_ancestor(const fs::path& maybe_ancestor, const fs::path& p) {
    auto a = maybe_ancestor.begin();
    auto b = p.begin();
    for (; a != maybe_ancestor.end(); ++a, ++b)
        if (b == p.end() || *a != *b) return false;
    return true;
}

// The path to act on, or the refusal.
std::expected<fs::path, std::string> removable_path(const std::string& skill_path) {
    if (has_nul(skill_path)) return std::unexpected(std::string("Failed to remove skill: the path holds a NUL character"));
    const fs::path given(skill_path);
    if (!given.is_absolute())
        return std::unexpected(fmt::format("Failed to remove skill: {} is not an absolute path", skill_path));
    const fs::path normal = without_trailing_separator(given.lexically_normal());
    if (normal == normal.root_path())
        return std::unexpected(std::string("Failed to remove skill: refusing to remove the file-system root"));

    std::optional<fs::path> home;
    if (auto h = platform::home_dir()) home = without_trailing_separator(h->lexically_normal());
    if (home && normal == *home)
        return std::unexpected(std::string("Failed to remove skill: refusing to remove the home folder"));
    if (!strictly_inside_config_dir(normal))
        return std::unexpected(
            fmt::format("Failed to remove skill: {} is not inside a coding tool's configuration folder", skill_path));

    // Links among the parent folders could make the path land on the root or
    // the home folder itself; the last component is removed as a link anyway.
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(normal.parent_path(), ec) / normal.filename();
    if (!ec) {
        std::error_code home_ec;
        const fs::path real_home = home ? fs::weakly_canonical(*home, home_ec) : fs::path();
        if (resolved == resolved.root_path() || (home && !home_ec && is_same_or_ancestor(resolved, real_home)))
            return std::unexpected(fmt::format("Failed to remove skill: {} leads to the home folder or above", skill_path));
    }
    return normal;
}

}  // namespace

std::expected<void, std::string> uninstall_skill(const std::string& skill_path) {
    auto target = removable_path(skill_path);
    if (!target) return std::unexpected(target.error());
    const fs::path& p = *target;

    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        // remove_all takes links as links: a linked folder's content stays.
        fs::remove_all(p, ec);
        if (ec) return std::unexpected(fmt::format("Failed to remove skill directory: {}", os_error_text(ec)));
        return {};
    }
    if (platform::is_regular_file(p)) {
        if (::unlink(p.c_str()) != 0)
            return std::unexpected(fmt::format("Failed to remove skill file: {}", os_error_text(errno)));
        ::rmdir(p.parent_path().c_str());  // only succeeds when now empty
    }
    return {};
}

std::expected<std::string, std::string> read_skill_content(const std::string& skill_path) {
    const fs::path p(skill_path);
    fs::path file;
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        file = p / "SKILL.md";
        if (!platform::path_exists(file)) return std::unexpected(std::string("SKILL.md not found in directory"));
    } else if (platform::is_regular_file(p)) {
        file = p;
    } else {
        return std::unexpected(std::string("Skill path does not exist"));
    }
    auto text = platform::read_text_file(file);
    if (!text) return std::unexpected(fmt::format("Failed to read skill file: {}", text.error()));
    return std::move(*text);
}

}  // namespace vantorel
