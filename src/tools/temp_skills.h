#pragma once
// The playground's temporary skills: folders in Claude Code's personal skills
// folder, and single files in a private per-user temporary folder.
#include <expected>
#include <filesystem>
#include <string>

namespace vantorel {

// home/.claude/skills; the folder temporary skill folders go in.
std::expected<std::filesystem::path, std::string> temp_skills_parent_dir();

// The private folder that holds temporary skill files (not created here).
std::expected<std::filesystem::path, std::string> temp_skill_files_dir();

std::expected<std::string, std::string> install_temp_skill(const std::string& skill_name, const std::string& content);
std::expected<void, std::string> uninstall_temp_skill(const std::string& skill_path);
std::expected<std::string, std::string> write_temp_skill(const std::string& skill_id, const std::string& content);
std::expected<void, std::string> cleanup_temp_skill(const std::string& path);

}  // namespace vantorel
