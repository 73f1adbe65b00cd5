#include "tools/remove_read.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "platform/beneath.h"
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

// The path split after the first run of its components that names a
// configuration folder, when at least one component follows it.
struct ConfigSplit {
    fs::path config_dir;
    std::string rest;  // "/" between components
};
std::optional<ConfigSplit> split_at_config_dir(const fs::path& normal) {
    std::vector<std::string> parts;
    for (const auto& part : normal.relative_path()) parts.push_back(part.string());
    std::optional<std::pair<size_t, size_t>> best;  // start, length
    auto match = [&](std::string_view config) {
        const auto want = split_components(config);
        for (size_t i = 0; i + want.size() < parts.size(); ++i) {
            bool all = true;
            for (size_t k = 0; all && k < want.size(); ++k) all = parts[i + k] == want[k];
            if (all) {
                if (!best || i < best->first) best = std::pair{i, want.size()};
                return;
            }
        }
    };
    for (const auto& tool : TOOL_REGISTRY)
        for (std::string_view config : tool.config_dirs) match(config);
    for (std::string_view config : kProjectOnlyConfigDirs) match(config);
    if (!best) return std::nullopt;
    ConfigSplit out{normal.root_path(), {}};
    const size_t end = best->first + best->second;
    for (size_t k = 0; k < end; ++k) out.config_dir /= parts[k];
    for (size_t k = end; k < parts.size(); ++k) {
        if (!out.rest.empty()) out.rest += '/';
        out.rest += parts[k];
    }
    return out;
}

bool strictly_inside_config_dir(const fs::path& normal) { return split_at_config_dir(normal).has_value(); }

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
    if (ec) return std::unexpected(fmt::format("Failed to remove skill directory: {}", os_error_text(ec)));
    std::error_code home_ec;
    const fs::path real_home = home ? fs::weakly_canonical(*home, home_ec) : fs::path();
    if (resolved == resolved.root_path() || (home && !home_ec && is_same_or_ancestor(resolved, real_home)))
        return std::unexpected(fmt::format("Failed to remove skill: {} leads to the home folder or above", skill_path));
    return normal;
}

}  // namespace

std::expected<void, std::string> uninstall_skill(const std::string& skill_path) {
    auto target = removable_path(skill_path);
    if (!target) return std::unexpected(target.error());
    const fs::path& p = *target;

    // Everything below the configuration folder is opened beneath it, once: a
    // linked folder on the way that leads out of it (a link to the home folder,
    // then "<link>/.ssh") is refused by the kernel, and nothing at the end is
    // followed, so a link is removed as a link and a linked folder's content stays.
    const auto split = split_at_config_dir(p);
    const auto outside = [&] {
        return std::unexpected(fmt::format(
            "Failed to remove skill: {} leads outside a coding tool's configuration folder", skill_path));
    };
    auto config = platform::open_root_dir(split->config_dir);
    if (!config) {
        if (config.error().value() == ENOENT || config.error().value() == ENOTDIR) return {};  // names nothing
        return std::unexpected(fmt::format("Failed to remove skill directory: {}", os_error_text(config.error())));
    }
    const fs::path rest(split->rest);
    auto parent = platform::open_beneath(config->get(), rest.parent_path().native(), O_RDONLY | O_DIRECTORY);
    if (!parent) {
        const int e = parent.error().value();
        if (e == EXDEV || e == ELOOP) return outside();
        if (e == ENOENT || e == ENOTDIR) return {};
        return std::unexpected(fmt::format("Failed to remove skill directory: {}", os_error_text(e)));
    }
    const std::string name = rest.filename().native();
    struct stat st{};
    if (::fstatat(parent->get(), name.c_str(), &st, 0) != 0) return {};  // names nothing (or a dangling link)
    if (S_ISDIR(st.st_mode)) {
        if (auto ok = platform::remove_tree_at(parent->get(), name); !ok)
            return std::unexpected(fmt::format("Failed to remove skill directory: {}", os_error_text(ok.error())));
        return {};
    }
    if (!S_ISREG(st.st_mode)) return {};
    if (::unlinkat(parent->get(), name.c_str(), 0) != 0)
        return std::unexpected(fmt::format("Failed to remove skill file: {}", os_error_text(errno)));
    // Its folder goes too when now empty, unless that is the configuration folder.
    if (rest.has_parent_path() && !rest.parent_path().empty()) {
        auto grand = platform::open_beneath(config->get(), rest.parent_path().parent_path().native(),
                                            O_RDONLY | O_DIRECTORY);
        if (grand) ::unlinkat(grand->get(), rest.parent_path().filename().c_str(), AT_REMOVEDIR);
    } else {
        ::unlinkat(AT_FDCWD, p.parent_path().c_str(), AT_REMOVEDIR);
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
