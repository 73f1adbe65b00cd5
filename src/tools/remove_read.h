#pragma once
// Removing an installed skill and reading its SKILL.md.
#include <expected>
#include <string>

namespace vantorel {

// Removes a skill folder, or a skill file and then its parent folder when that
// is left empty. Only absolute paths strictly inside a coding tool's
// configuration folder (under the home folder or a project) are removed.
std::expected<void, std::string> uninstall_skill(const std::string& skill_path);

// The SKILL.md text of a skill folder, or the text of a skill file.
std::expected<std::string, std::string> read_skill_content(const std::string& skill_path);

}  // namespace vantorel
