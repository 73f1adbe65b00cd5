/*
 * Creates and removes two kinds of temporary skill: a folder with SKILL.md under .claude/skills in
 * the home folder, and a single .md file in a private temporary folder. Each kind has a writer and
 * a remover that take their parent folder from the same function, so a path returned by the writer
 * fits the remover's check as long as that folder stays the same. Writers accept a plain name,
 * removers a full path. Removing what is already gone succeeds, so a removal can be repeated.
 */
#include "tools/temp_skills.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/beneath.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/path_names.h"
#include "tools/registry.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// One plain folder or file name: nothing that could reach another folder.
bool is_plain_name(std::string_view name) {
    // Backslash and colon are barred along with the slash: "my-skill" passes, while "a/b", "c:x"
    // and ".." do not.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
           !has_nul(name);
}

// The path as given, when it names a direct child of parent; else nullopt.
std::optional<fs::path> direct_child_of(const fs::path& parent, const std::string& path) {
    // System calls end a path at the first NUL, so the path acted on would differ from the one
    // checked here.
    if (has_nul(path)) return std::nullopt;
    // Works on the text alone and resolves no links. With parent "/home/ann/.claude/skills", the
    // path "/home/ann/.claude/skills/x/../y/" becomes ".../skills/y" and is accepted, while
    // ".../skills/a/b" has the parent ".../skills/a" and is not.
    fs::path p = fs::path(path).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // trailing separator
    const std::string name = p.filename().string();
    // The root still has no file name after the step above, so the empty name stops it.
    if (!p.is_absolute() || name.empty() || name == "." || name == "..") return std::nullopt;
    // The parent is brought to the same form, or a trailing separator in it would make the
    // comparison fail for every child.
    fs::path want = parent.lexically_normal();
    if (!want.has_filename()) want = want.parent_path();
    if (p.parent_path() != want) return std::nullopt;
    return p;
}

std::string cleanup_error(const std::string& cause) { return fmt::format("Failed to cleanup temp skill: {}", cause); }

}  // namespace

std::expected<fs::path, std::string> temp_skills_parent_dir() {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    return *home / ".claude" / "skills";
}

// Only names the folder; write_temp_skill creates it before use.
std::expected<fs::path, std::string> temp_skill_files_dir() {
    auto base = platform::user_temp_dir();
    if (!base) return std::unexpected(std::string("no private temporary folder (no XDG_RUNTIME_DIR and no home folder)"));
    return *base / "vantorel";
}

std::expected<std::string, std::string> install_temp_skill(const std::string& skill_name, const std::string& content) {
    if (!is_plain_name(skill_name)) return std::unexpected(fmt::format("Invalid skill name: {}", skill_name));
    auto parent = temp_skills_parent_dir();
    if (!parent) return std::unexpected(parent.error());
    const fs::path dir = *parent / skill_name;
    std::error_code ec;
    // Folders that already exist are no error.
    fs::create_directories(*parent, ec);
    if (ec) return std::unexpected(fmt::format("Failed to create skill dir: {}", os_error_text(ec)));
    // The skill's folder is made and written beneath the skills folder: a link
    // standing at its name cannot carry the write elsewhere.
    auto skills = platform::open_root_dir(*parent);
    if (!skills) return std::unexpected(fmt::format("Failed to create skill dir: {}", os_error_text(skills.error())));
    auto folder = platform::make_dirs_beneath(skills->get(), skill_name);
    if (!folder) return std::unexpected(fmt::format("Failed to create skill dir: {}", os_error_text(folder.error())));
    // Nothing clears the folder first, so installing again under the same name leaves other files
    // in it alone.
    if (auto written = platform::replace_file_at(folder->get(), "SKILL.md", content); !written)
        return std::unexpected(fmt::format("Failed to write skill: {}", os_error_text(written.error())));
    // The folder and not its SKILL.md, because uninstall_temp_skill expects a direct child of the
    // skills folder.
    return platform::path_text(dir);
}

std::expected<void, std::string> uninstall_temp_skill(const std::string& skill_path) {
    auto parent = temp_skills_parent_dir();
    if (!parent) return std::unexpected(parent.error());
    auto target = direct_child_of(*parent, skill_path);
    if (!target)
        return std::unexpected(cleanup_error(fmt::format("{} is not a folder directly inside {}", skill_path,
                                                         platform::path_text(*parent))));
    std::error_code ec;
    // is_directory follows links, so a link to a folder goes on to be removed, while a plain file
    // of that name is left in place and still answers success.
    if (!platform::path_exists(*target) || !fs::is_directory(*target, ec)) return {};
    auto skills = platform::open_root_dir(*parent);
    if (!skills) return std::unexpected(cleanup_error(os_error_text(skills.error())));
    // Nothing inside is followed: a link is removed as a link.
    if (auto ok = platform::remove_tree_at(skills->get(), target->filename().native()); !ok)
        return std::unexpected(cleanup_error(os_error_text(ok.error())));
    return {};
}

std::expected<std::string, std::string> write_temp_skill(const std::string& skill_id, const std::string& content) {
    if (!is_plain_name(skill_id)) return std::unexpected(fmt::format("Invalid skill id: {}", skill_id));
    auto dir = temp_skill_files_dir();
    if (!dir) return std::unexpected(fmt::format("Failed to create temp dir: {}", dir.error()));
    // Has to come before the write, which expects the folder to exist.
    if (auto made = platform::ensure_private_dir(*dir); !made)
        return std::unexpected(fmt::format("Failed to create temp dir: {}", made.error()));
    // The id holds no separator, so "a" gives "a.md" directly inside the folder, which is what
    // cleanup_temp_skill checks for.
    const std::string file_name = skill_id + ".md";
    if (auto written = platform::write_file_in_dir_no_follow(*dir, file_name, content); !written)
        return std::unexpected(fmt::format("Failed to write temp skill: {}", written.error()));
    return platform::path_text(*dir / file_name);
}

std::expected<void, std::string> cleanup_temp_skill(const std::string& path) {
    auto dir = temp_skill_files_dir();
    if (!dir) return std::unexpected(cleanup_error(dir.error()));
    auto target = direct_child_of(*dir, path);
    if (!target)
        return std::unexpected(
            cleanup_error(fmt::format("{} is not a file directly inside {}", path, platform::path_text(*dir))));
    // Without this check a file already removed would come back as an error from unlink.
    if (!platform::path_exists(*target)) return {};
    // unlink removes a link itself and fails on a folder, so a folder at this path is reported as
    // an error.
    if (::unlink(target->c_str()) != 0) return std::unexpected(cleanup_error(os_error_text(errno)));
    return {};
}

}  // namespace vantorel
