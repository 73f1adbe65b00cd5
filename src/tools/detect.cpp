/*
 * Matches the tool registry against the folders under the user's home and describes each tool with
 * its paths, an installed flag and a skill count. The first configuration folder that
 * find_config_dir finds decides both the flag and where detect_tools looks for skills. Nothing is
 * kept between calls, so each call looks at the disk afresh.
 */
#include "tools/detect.h"

#include "platform/platform.h"
#include "tools/skill_count.h"

namespace vantorel {

namespace fs = std::filesystem;

// The order of these assignments is the key order of the wire text, which a test compares
// literally.
Json to_json(const ToolInfo& info) {
    Json out = Json::object();
    out["name"] = info.name;
    out["id"] = info.id;
    out["config_path"] = info.config_path;
    out["skills_path"] = info.skills_path;
    out["installed"] = info.installed;
    out["skills_count"] = info.skills_count;
    return out;
}

std::optional<fs::path> find_config_dir(const ToolDefinition& tool, const fs::path& home) {
    for (auto dir : tool.config_dirs) {
        fs::path candidate = home / dir;
        if (platform::path_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::expected<std::vector<ToolInfo>, std::string> detect_tools() {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());

    std::vector<ToolInfo> installed;
    std::vector<ToolInfo> absent;
    // A registry entry needs at least one configuration folder, because the branch for absent
    // tools calls front() on that list.
    for (const auto& tool : TOOL_REGISTRY) {
        ToolInfo info{.name = std::string(tool.display_name), .id = std::string(tool.id)};
        if (auto config = find_config_dir(tool, *home)) {
            std::uint64_t count = 0;
            // The count covers several subfolders, while skills_path below names one.
            for (auto sub : tool.skills_subdirs) {
                fs::path dir = *config / sub;
                if (platform::path_exists(dir)) count += count_skills_in_dir(dir);
            }
            info.config_path = platform::path_text(*config);
            info.skills_path = platform::path_text(default_skills_dir(tool, *config));
            info.installed = true;
            info.skills_count = count;
            installed.push_back(std::move(info));
        } else {
            // Not installed: described by its first configuration folder, nothing read.
            const fs::path first = *home / tool.config_dirs.front();
            info.config_path = platform::path_text(first);
            info.skills_path = platform::path_text(default_skills_dir(tool, first));
            absent.push_back(std::move(info));
        }
    }
    std::move(absent.begin(), absent.end(), std::back_inserter(installed));
    return installed;
}

}  // namespace vantorel
