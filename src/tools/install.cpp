#include "tools/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <unordered_map>

#include "base/errors.h"
#include "platform/beneath.h"
#include "platform/fd.h"
#include "platform/folder_swap.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/registry.h"
#include "tools/skill_dir_name.h"

namespace vantorel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSkillFile = "SKILL.md";
constexpr std::string_view kSkillFileRequired = "SKILL.md is required";
constexpr int kMaxLinkHops = 40;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Non-empty components; the front end's paths split on both separators, link
// targets only on "/".
std::vector<std::string_view> split_components(std::string_view text, bool backslash_too) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || (backslash_too && text[i] == '\\')) {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool is_within(const fs::path& root, const fs::path& p) {
    const std::string& r = root.native();
    const std::string& s = p.native();
    if (r == "/") return true;
    return s == r || (s.size() > r.size() && s.starts_with(r) && s[r.size()] == '/');
}

// Where a write of `relative` below `root` (a canonical folder) lands once the
// symbolic links on the way are followed; nullopt when that is outside root or
// cannot be told. Components that do not exist yet are taken as written: they
// will be created as plain folders.
std::optional<fs::path> landing_path(const fs::path& root, std::string_view relative) {
    std::deque<std::string> pending;
    for (auto c : split_components(relative, true)) pending.emplace_back(c);
    fs::path cur = root;
    std::vector<std::string> missing;
    int hops = 0;
    while (!pending.empty()) {
        std::string c = std::move(pending.front());
        pending.pop_front();
        if (c == ".") continue;
        if (c == "..") {  // only link targets bring these
            if (!missing.empty()) missing.pop_back();
            else cur = cur.parent_path();
            continue;
        }
        if (!missing.empty()) {
            missing.push_back(std::move(c));
            continue;
        }
        fs::path next = cur / c;
        struct stat st{};
        if (::lstat(next.c_str(), &st) != 0) {
            missing.push_back(std::move(c));
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > kMaxLinkHops) return std::nullopt;
            std::error_code ec;
            const fs::path target = fs::read_symlink(next, ec);
            if (ec) return std::nullopt;
            auto parts = split_components(target.native(), false);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.emplace_front(*it);
            if (target.is_absolute()) cur = "/";
            continue;
        }
        cur = std::move(next);
    }
    std::string landed = cur.native();
    for (const auto& m : missing) {
        if (!landed.ends_with('/')) landed += '/';
        landed += m;
    }
    fs::path out(std::move(landed));
    if (!is_within(root, out)) return std::nullopt;
    return out;
}

std::string link_refusal(std::string_view relative) {
    return fmt::format("Invalid file path: {} (a symbolic link on it leads outside the skill folder)", relative);
}

std::string skill_file_link_refusal(std::string_view) {
    return "Failed to write skill file: SKILL.md is a symbolic link that leads outside the skill folder";
}

fs::path skill_dir_path(const ToolDefinition& tool, const fs::path& base, std::string_view dir_name) {
    return default_skills_dir(tool, base / tool.config_dirs.front()) / dir_name;
}

// The first relative path that an existing skill folder of these tools would
// send outside itself. Stops at the first unknown id: the install stops there too.
std::optional<std::string_view> first_escaping_path(const fs::path& base, std::span<const std::string_view> tool_ids,
                                                    std::string_view dir_name,
                                                    std::span<const std::string_view> relatives) {
    for (auto id : tool_ids) {
        auto tool = find_tool(id);
        if (!tool) break;
        const fs::path dir = skill_dir_path(**tool, base, dir_name);
        if (!platform::path_exists(dir)) continue;  // created fresh, nothing inside yet
        std::error_code ec;
        const fs::path root = fs::canonical(dir, ec);
        if (ec) continue;
        for (auto rel : relatives)
            if (!landing_path(root, rel)) return rel;
    }
    return std::nullopt;
}

std::expected<fs::path, std::string> prepare_skill_dir(const fs::path& base, std::string_view tool_id,
                                                       std::string_view dir_name) {
    auto tool = find_tool(tool_id);
    if (!tool) return std::unexpected(tool.error());
    const fs::path skills = default_skills_dir(**tool, base / (*tool)->config_dirs.front());
    std::error_code ec;
    // Anything already there (a file too) is left alone; the next step reports it.
    if (!platform::path_exists(skills)) {
        fs::create_directories(skills, ec);
        if (ec) return std::unexpected(fmt::format("Failed to create skills directory: {}", os_error_text(ec)));
    }
    fs::path skill = skills / dir_name;
    fs::create_directories(skill, ec);
    if (ec) return std::unexpected(fmt::format("Failed to create skill directory: {}", os_error_text(ec)));
    return skill;
}

// Each file is written beside and renamed into place beneath the skill folder
// opened once: concurrent installs leave one caller's whole content, and no link
// swapped in after the checks above can carry a write out of the folder.
std::expected<void, std::string> write_skill_file(const fs::path& skill_dir, std::string_view content) {
    auto root = platform::open_root_dir(skill_dir);
    if (!root) return std::unexpected(fmt::format("Failed to write skill file: {}", os_error_text(root.error())));
    if (auto written = platform::replace_file_at(root->get(), kSkillFile, content); !written)
        return std::unexpected(fmt::format("Failed to write skill file: {}", os_error_text(written.error())));
    return {};
}

// Writes every entry beneath the open folder `root` (a new version of the
// skill folder), stopping at the first failure.
std::expected<void, std::string> write_entries(int root, std::span<const SkillFileEntry> files) {
    for (const auto& [rel, content] : files) {
        std::string slashed(rel);
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        // A path that names a folder ("" or ending in a separator) fails at the write.
        const fs::path rel_path(slashed);
        const bool names_folder = rel.empty() || is_separator(rel.back()) || rel_path.filename() == ".";
        const std::string parent_rel = names_folder ? slashed : rel_path.parent_path().native();
        auto parent = platform::make_dirs_beneath(root, parent_rel);
        if (!parent) {
            // Something that is no folder stands where the parent should be: the write fails.
            struct stat st{};
            if (!parent_rel.empty() && ::fstatat(root, parent_rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                return std::unexpected(fmt::format("Failed to write file {}: {}", rel, os_error_text(parent.error())));
            return std::unexpected(fmt::format("Failed to create directory: {}", os_error_text(parent.error())));
        }
        auto written = names_folder ? std::expected<void, std::error_code>(std::unexpected(std::error_code(EISDIR, std::generic_category())))
                                    : platform::replace_file_at(parent->get(), rel_path.filename().native(), content);
        if (!written)
            return std::unexpected(fmt::format("Failed to write file {}: {}", rel, os_error_text(written.error())));
    }
    return {};
}

constexpr std::string_view kSyncMetaName = ".vantorel.json";

bool names_a_folder(std::string_view rel) {
    if (rel.empty() || is_separator(rel.back())) return true;
    auto parts = split_components(rel, true);
    return parts.empty() || parts.back() == ".";
}

// "a/./b" and "a//b" name the same file as "a/b".
std::string path_key(std::string_view rel) {
    std::string key;
    for (auto part : split_components(rel, true)) {
        if (part == ".") continue;
        if (!key.empty()) key += '/';
        key += part;
    }
    return key;
}

// The whole package is judged before the first write of any tool, so a package
// that cannot be installed whole leaves no folder behind: each path on its own,
// then against every other (one path as a file and as a folder).
std::expected<void, std::string> check_all_paths(std::span<const SkillFileEntry> files) {
    for (const auto& entry : files)
        if (auto ok = check_skill_file_path(entry.first); !ok) return ok;
    for (const auto& entry : files) {
        // The sync metadata is the app's own: a package could make the copy claim another skill.
        for (auto part : split_components(entry.first, true))
            if (part == kSyncMetaName)
                return std::unexpected(fmt::format("Invalid file path: {} ({} is reserved for the app's sync metadata)",
                                                   entry.first, kSyncMetaName));
        // Such a path could only fail at its write, after other files went in.
        if (names_a_folder(entry.first))
            return std::unexpected(fmt::format("Failed to write file {}: {}", entry.first,
                                               os_error_text(EISDIR)));
    }
    std::unordered_map<std::string, std::string_view> folders;  // folder -> a path that needs it
    for (const auto& entry : files) {
        const std::string key = path_key(entry.first);
        for (auto slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
            folders.try_emplace(key.substr(0, slash), entry.first);
    }
    for (const auto& entry : files)
        if (auto it = folders.find(path_key(entry.first)); it != folders.end())
            return std::unexpected(fmt::format("Invalid file path: {} (it is also a folder of {})", entry.first,
                                               it->second));
    return {};
}

// As the listing sees it: something readable at the name, links followed.
bool holds_skill_file(int dir) {
    struct stat st{};
    return ::fstatat(dir, std::string(kSkillFile).c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string_view> relatives_of(std::span<const SkillFileEntry> files) {
    std::vector<std::string_view> out;
    out.reserve(files.size());
    for (const auto& entry : files) out.push_back(entry.first);
    return out;
}

std::vector<std::string_view> views_of(std::span<const std::string> ids) { return {ids.begin(), ids.end()}; }

using Writer = std::function<std::expected<void, std::string>(const fs::path& skill_dir)>;

// The road a SKILL.md install takes once its own checks have passed: links checked
// for every tool before anything is written, then each tool in order, stopping at
// the first failure (one file each: a tool's copy is never half-written). Answers
// the skill folders.
std::expected<std::vector<fs::path>, std::string> install_into(const fs::path& base,
                                                               std::span<const std::string_view> tool_ids,
                                                               std::string_view skill_name,
                                                               std::span<const std::string_view> relatives,
                                                               std::string (*refusal)(std::string_view),
                                                               const Writer& write) {
    const std::string dir_name = sanitize_skill_dir_name(skill_name);
    if (auto bad = first_escaping_path(base, tool_ids, dir_name, relatives)) return std::unexpected(refusal(*bad));
    std::vector<fs::path> folders;
    folders.reserve(tool_ids.size());
    for (auto id : tool_ids) {
        auto dir = prepare_skill_dir(base, id, dir_name);
        if (!dir) return std::unexpected(dir.error());
        if (auto ok = write(*dir); !ok) return std::unexpected(ok.error());
        folders.push_back(std::move(*dir));
    }
    return folders;
}

std::expected<std::vector<fs::path>, std::string> install_text(const fs::path& base,
                                                               std::span<const std::string_view> tool_ids,
                                                               std::string_view skill_name, std::string_view content) {
    const std::string_view skill_file[] = {kSkillFile};
    return install_into(base, tool_ids, skill_name, skill_file, skill_file_link_refusal,
                        [&](const fs::path& dir) { return write_skill_file(dir, content); });
}

// Skills folders an install had to make, removed again unless it succeeds (a
// made tool folder would make the tool look installed).
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
    }
    std::expected<void, std::error_code> make(const fs::path& dir) {
        std::vector<fs::path> missing;
        for (fs::path p = dir; !p.empty() && p != p.root_path() && !platform::path_exists(p); p = p.parent_path())
            missing.push_back(p);
        made_.insert(made_.end(), missing.rbegin(), missing.rend());
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return std::unexpected(ec);
        return {};
    }
    void keep() { made_.clear(); }

private:
    std::vector<fs::path> made_;
};

// Every tool's copy is built in full beside the skill folder in place (what is
// there carried over, then the entries written), and only when all are built
// are they swapped in, one rename each: an install goes in whole for every
// tool or leaves every folder as it was.
std::expected<std::vector<fs::path>, std::string> install_files(const fs::path& base,
                                                                std::span<const std::string_view> tool_ids,
                                                                std::string_view skill_name,
                                                                std::span<const SkillFileEntry> files) {
    const std::string dir_name = sanitize_skill_dir_name(skill_name);
    if (auto bad = first_escaping_path(base, tool_ids, dir_name, relatives_of(files)))
        return std::unexpected(link_refusal(*bad));
    std::vector<const ToolDefinition*> tools;
    for (auto id : tool_ids) {
        auto tool = find_tool(id);
        if (!tool) return std::unexpected(tool.error());
        tools.push_back(*tool);
    }

    MadeFolders made;
    std::vector<fs::path> answer;
    struct Place {
        platform::Fd parent;
        std::pair<dev_t, ino_t> id;
        std::string name;
    };
    std::vector<Place> places;
    for (const auto* tool : tools) {
        const fs::path skills = default_skills_dir(*tool, base / tool->config_dirs.front());
        // Anything already there (a file too) is left alone; the next step reports it.
        if (!platform::path_exists(skills))
            if (auto ok = made.make(skills); !ok)
                return std::unexpected(fmt::format("Failed to create skills directory: {}", os_error_text(ok.error())));
        fs::path skill = skills / dir_name;
        answer.push_back(skill);
        auto skill_error = [](std::error_code ec) {
            return std::unexpected(fmt::format("Failed to create skill directory: {}", os_error_text(ec)));
        };
        // A skill folder that is a link is rebuilt where it leads; the link stays.
        struct stat st{};
        if (::lstat(skill.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::error_code ec;
            skill = fs::canonical(skill, ec);
            if (ec) return skill_error(ec);
        }
        auto parent = platform::open_root_dir(skill.parent_path());
        if (!parent) return skill_error(parent.error());
        if (::fstat(parent->get(), &st) != 0) return skill_error(std::error_code(errno, std::generic_category()));
        places.push_back({std::move(*parent), {st.st_dev, st.st_ino}, skill.filename().native()});
    }

    // One lock per parent folder, taken in one order by every install, so two
    // installs never wait on each other crosswise.
    std::vector<std::pair<std::pair<dev_t, ino_t>, int>> order;
    for (const auto& p : places) order.emplace_back(p.id, p.parent.get());
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                order.end());
    std::vector<platform::SwapLock> locks;
    for (const auto& [id, fd] : order) {
        auto lock = platform::SwapLock::take(fd);
        if (!lock)
            return std::unexpected(fmt::format("Failed to create skill directory: {}", os_error_text(lock.error())));
        locks.push_back(std::move(*lock));
    }
    auto lock_of = [&](const Place& p) -> const platform::SwapLock& {
        return *std::find_if(locks.begin(), locks.end(), [&](const auto& l) { return l.id() == p.id; });
    };

    // A folder named twice (the same id again, or two tools sharing a folder)
    // is built once.
    std::vector<platform::FolderSwap> swaps;
    std::vector<std::pair<std::pair<dev_t, ino_t>, std::string>> built;
    for (const auto& p : places) {
        std::pair<std::pair<dev_t, ino_t>, std::string> key{p.id, p.name};
        if (std::find(built.begin(), built.end(), key) != built.end()) continue;
        built.push_back(std::move(key));
        auto swap = platform::FolderSwap::begin(lock_of(p), p.name);
        if (!swap)
            return std::unexpected(fmt::format("Failed to create skill directory: {}", os_error_text(swap.error())));
        auto carried = swap->carry_over([](std::string_view, const struct stat&, int, const char* name) {
            // A write's private sibling belongs to that write, not to the skill.
            return std::string_view(name).starts_with(platform::kTempNamePrefix) ? platform::Carry::Drop
                                                                                  : platform::Carry::Keep;
        });
        if (!carried)
            return std::unexpected(fmt::format("Failed to create skill directory: {}", os_error_text(carried.error())));
        if (auto ok = write_entries(swap->stage(), files); !ok) return std::unexpected(ok.error());
        // A folder without one is no skill: no listing would ever show it. The package
        // need not bring it when the copy in place has it (a few files ticked).
        if (!holds_skill_file(swap->stage())) return std::unexpected(std::string(kSkillFileRequired));
        swaps.push_back(std::move(*swap));
    }
    for (std::size_t i = 0; i < swaps.size(); ++i) {
        if (auto ok = swaps[i].commit(); !ok) {
            for (std::size_t j = i; j-- > 0;) swaps[j].undo();
            return std::unexpected(fmt::format("Failed to create skill directory: {}", os_error_text(ok.error())));
        }
    }
    made.keep();
    return answer;
}

std::expected<void, std::string> check_project(std::string_view project_path) {
    if (!platform::path_exists(fs::path(project_path)))
        return std::unexpected(fmt::format("Project directory does not exist: {}", project_path));
    return {};
}

}  // namespace

std::expected<void, std::string> check_skill_file_path(std::string_view relative) {
    auto refuse = [&] {
        return std::unexpected(fmt::format("Invalid file path: {} (it must stay inside the skill folder)", relative));
    };
    if (relative.find('\0') != std::string_view::npos) return refuse();
    if (!relative.empty() && is_separator(relative.front())) return refuse();
    if (relative.size() >= 2 && relative[1] == ':' &&
        ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z')))
        return refuse();
    for (auto component : split_components(relative, true))
        if (component == "..") return refuse();
    return {};
}

std::expected<std::vector<std::string>, std::string> install_skill(std::string_view content,
                                                                   std::string_view skill_name,
                                                                   std::span<const std::string> tool_ids) {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    auto folders = install_text(*home, views_of(tool_ids), skill_name, content);
    if (!folders) return std::unexpected(folders.error());
    std::vector<std::string> written;
    for (const auto& dir : *folders) written.push_back(platform::path_text(dir / kSkillFile));
    return written;
}

std::expected<std::string, std::string> install_skill_to_project(std::string_view content,
                                                                 std::string_view skill_name,
                                                                 std::string_view project_path,
                                                                 std::string_view tool_id) {
    if (auto ok = check_project(project_path); !ok) return std::unexpected(ok.error());
    const std::string_view ids[] = {tool_id};
    auto folders = install_text(fs::path(project_path), ids, skill_name, content);
    if (!folders) return std::unexpected(folders.error());
    return platform::path_text(folders->front() / kSkillFile);
}

std::expected<std::vector<std::string>, std::string> install_skill_files(std::span<const SkillFileEntry> files,
                                                                         std::string_view skill_name,
                                                                         std::span<const std::string> tool_ids) {
    if (auto ok = check_all_paths(files); !ok) return std::unexpected(ok.error());
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    auto folders = install_files(*home, views_of(tool_ids), skill_name, files);
    if (!folders) return std::unexpected(folders.error());
    std::vector<std::string> out;
    for (const auto& dir : *folders) out.push_back(platform::path_text(dir));
    return out;
}

std::expected<std::string, std::string> install_skill_files_to_project(std::span<const SkillFileEntry> files,
                                                                       std::string_view skill_name,
                                                                       std::string_view project_path,
                                                                       std::string_view tool_id) {
    if (auto ok = check_all_paths(files); !ok) return std::unexpected(ok.error());
    if (auto ok = check_project(project_path); !ok) return std::unexpected(ok.error());
    const std::string_view ids[] = {tool_id};
    auto folders = install_files(fs::path(project_path), ids, skill_name, files);
    if (!folders) return std::unexpected(folders.error());
    return platform::path_text(folders->front());
}

}  // namespace vantorel
