/*
 * Turns skill folders and Markdown files on disk into records, and records into JSON. Both listing
 * functions gather through collect_skills_in_dir, which appends to a vector its caller owns; one
 * finds its folders through the registry and the home folder, the other takes a path as given. A
 * missing folder yields an empty list, while an unknown tool or an unresolved home folder yields
 * an error string.
 */
#include "tools/listing.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "tools/detect.h"
#include "tools/frontmatter.h"
#include "tools/path_names.h"
#include "tools/registry.h"

namespace vantorel {

namespace fs = std::filesystem;

Json to_json(const InstalledSkill& s) {
    Json out = Json::object();
    out["name"] = s.name;
    out["path"] = s.path;
    out["description"] = opt_json(s.description);
    out["author"] = opt_json(s.author);
    out["tool_id"] = s.tool_id;
    return out;
}

Json to_json(const std::vector<InstalledSkill>& skills) {
    Json out = Json::array();
    for (const auto& s : skills) out.push_back(to_json(s));
    return out;
}

void collect_skills_in_dir(const fs::path& dir, std::string_view tool_id, std::vector<InstalledSkill>& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& entry = it->path();
        const std::string name = platform::path_text(entry.filename());
        if (name.starts_with('.')) continue;

        std::error_code type_ec;
        std::optional<std::string> text;
        std::string fallback_name;
        // A failed type check counts as "not a folder", so a broken link named "x.md" goes on to
        // the extension test and is dropped when reading it fails.
        if (fs::is_directory(entry, type_ec)) {  // links followed
            const fs::path skill_md = entry / "SKILL.md";
            if (!platform::path_exists(skill_md)) continue;
            auto read = platform::read_text_file(skill_md);
            if (!read) continue;
            text = std::move(*read);
            fallback_name = name;
        } else if (has_md_extension(entry.filename().native())) {
            auto read = platform::read_text_file(entry);
            if (!read) continue;
            text = std::move(*read);
            // Cuts at the last dot only, so "notes.final.md" gives "notes.final". The extension
            // test has passed, so that dot exists and is not the first character.
            fallback_name = name.substr(0, name.rfind('.'));
        } else {
            continue;
        }
        SkillFrontmatter fm = parse_skill_frontmatter(*text);
        // A name from the parser wins over the fallback. The path is the entry itself: the folder
        // for a SKILL.md skill, the file for a Markdown one.
        out.push_back({fm.name ? std::move(*fm.name) : std::move(fallback_name), platform::path_text(entry),
                       std::move(fm.description), std::move(fm.author), std::string(tool_id)});
    }
}

std::expected<std::vector<InstalledSkill>, std::string> get_installed_skills(std::string_view tool_id) {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    auto tool = find_tool(tool_id);
    if (!tool) return std::unexpected(tool.error());

    std::vector<InstalledSkill> out;
    // Only the first configuration folder that exists is read.
    auto config_dir = find_config_dir(**tool, *home);
    // A known tool without a configuration folder is a success with no skills, not an error.
    if (!config_dir) return out;
    for (std::string_view sub : (*tool)->skills_subdirs) {
        const fs::path skills_dir = *config_dir / sub;
        if (platform::path_exists(skills_dir)) collect_skills_in_dir(skills_dir, tool_id, out);
    }
    return out;
}

std::vector<InstalledSkill> list_skills_in_dir(const std::string& dir_path) {
    std::vector<InstalledSkill> out;
    if (platform::path_exists(dir_path)) collect_skills_in_dir(dir_path, "temp", out);
    return out;
}

}  // namespace vantorel
