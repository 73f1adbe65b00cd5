/*
 * Builds a display record of a tool's configuration folder: it looks up the home folder and the
 * tool's definition, picks labels for one or more subfolders, and turns each into an entry with a
 * path and a skill count. The to_json overloads then write the record as a document, the outer one
 * calling the inner for each entry. A failed lookup ends the call with its error, but a
 * configuration folder that does not exist is no error and only shows as not installed.
 */
#include "tools/tool_directories.h"

#include "platform/platform.h"
#include "tools/registry.h"
#include "tools/skill_count.h"

namespace vantorel {

namespace fs = std::filesystem;

Json to_json(const ToolDirectoryEntry& e) {
    Json out = Json::object();
    out["name"] = e.name;
    out["description"] = e.description;
    out["path"] = e.path;
    out["icon"] = e.icon;
    out["is_file"] = e.is_file;
    out["dir_type"] = e.dir_type;
    out["skill_count"] = e.skill_count;
    return out;
}

Json to_json(const ToolDirectories& d) {
    Json out = Json::object();
    out["tool_id"] = d.tool_id;
    out["tool_name"] = d.tool_name;
    out["home"] = d.home;
    out["config_path"] = d.config_path;
    Json list = Json::array();
    // Entries keep the order of the vector, so display order is decided where the labels are
    // listed. Starting from an array makes an empty list come out as [] and not null.
    for (const auto& e : d.directories) list.push_back(to_json(e));
    out["directories"] = std::move(list);
    out["installed"] = d.installed;
    return out;
}

ToolDirectoryEntry describe_tool_directory(std::string_view name, std::string_view description, const fs::path& path,
                                           std::string_view icon, std::string_view dir_type, bool is_file) {
    // A file entry counts 1 if the path exists and 0 if not, whatever the file holds; only folders
    // are searched for skills.
    const std::uint64_t count = is_file ? (platform::path_exists(path) ? 1 : 0) : count_skills_in_dir(path);
    return {std::string(name), std::string(description), platform::path_text(path), std::string(icon), is_file,
            std::string(dir_type), count};
}

std::expected<ToolDirectories, std::string> get_tool_directories(std::string_view tool_id) {
    auto home = resolve_home_dir();
    // The home is resolved before the tool, so its error wins when both lookups would fail.
    if (!home) return std::unexpected(home.error());
    auto found = find_tool(tool_id);
    if (!found) return std::unexpected(found.error());
    const ToolDefinition& tool = **found;

    // Unlike detection, only the first configuration folder is described.
    const fs::path config = *home / tool.config_dirs.front();

    // These views borrow from literals and from the tool's definition; describe_tool_directory
    // copies them into strings.
    struct Label {
        std::string_view subdir, name, description;
    };
    std::vector<Label> labels;
    // The id is tested first, so this tool gets its three rows whatever its default subfolder is.
    // Other tools are labelled by subfolder name, and a name not listed here falls through to the
    // general Skills label.
    if (tool.id == "kilocode") {
        labels = {{"skills", "Skills", "Generic skills for all modes"},
                  {"skills-code", "Skills (Code Mode)", "Skills only for Code mode"},
                  {"skills-architect", "Skills (Architect Mode)", "Skills only for Architect mode"}};
    } else if (tool.default_skills_subdir == "rules") {
        labels = {{tool.default_skills_subdir, "Rules", "Rules with SKILL.md or *.md files"}};
    } else if (tool.default_skills_subdir == "instructions") {
        labels = {{tool.default_skills_subdir, "Instructions", "Custom instructions"}};
    } else {
        labels = {{tool.default_skills_subdir, "Skills", "Agent skills with SKILL.md files"}};
    }

    // Values follow the field order of ToolDirectories, so reordering the struct would change what
    // lands where.
    ToolDirectories out{std::string(tool_id), std::string(tool.display_name), platform::path_text(*home),
                        platform::path_text(config), {}, platform::path_exists(config)};
    for (const auto& l : labels)
        out.directories.push_back(describe_tool_directory(l.name, l.description, config / l.subdir, "package", l.subdir, false));
    return out;
}

}  // namespace vantorel
