#pragma once
// Skills found in a folder, and the two listing commands built on that walk.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel {

struct InstalledSkill {
    std::string name;
    std::string path;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::string tool_id;
};

Json to_json(const InstalledSkill& skill);
Json to_json(const std::vector<InstalledSkill>& skills);

// Appends the skills directly in dir: sub-folders with a readable SKILL.md and
// Markdown files. Dot-entries, unreadable files and special files are passed
// over; a listing that breaks off keeps what was added.
void collect_skills_in_dir(const std::filesystem::path& dir, std::string_view tool_id, std::vector<InstalledSkill>& out);

// The skills of one registry tool under the home folder.
std::expected<std::vector<InstalledSkill>, std::string> get_installed_skills(std::string_view tool_id);

// The skills of any folder, each with tool id "temp"; a missing folder gives none.
std::vector<InstalledSkill> list_skills_in_dir(const std::string& dir_path);

}  // namespace vantorel
