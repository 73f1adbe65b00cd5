#pragma once
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel {

// [relative path inside the skill folder, content]; "/" and "\" both separate folders.
using SkillFileEntry = std::pair<std::string, std::string>;

// Refuses a relative path that could leave its folder: a leading separator, a
// drive letter with a colon, a ".." component, or a NUL byte.
std::expected<void, std::string> check_skill_file_path(std::string_view relative);

// Writes SKILL.md into the skill folder of every tool under the home folder;
// answers the files written, in the order of tool_ids.
std::expected<std::vector<std::string>, std::string> install_skill(std::string_view content,
                                                                   std::string_view skill_name,
                                                                   std::span<const std::string> tool_ids);

std::expected<std::string, std::string> install_skill_to_project(std::string_view content,
                                                                 std::string_view skill_name,
                                                                 std::string_view project_path,
                                                                 std::string_view tool_id);

// Writes every entry into the skill folder of every tool under the home folder,
// for all of them or (on any failure) for none; every resulting skill folder
// must hold a top-level SKILL.md, brought by the entries or already there. Answers the skill folders, in the order of tool_ids.
std::expected<std::vector<std::string>, std::string> install_skill_files(std::span<const SkillFileEntry> files,
                                                                         std::string_view skill_name,
                                                                         std::span<const std::string> tool_ids);

std::expected<std::string, std::string> install_skill_files_to_project(std::span<const SkillFileEntry> files,
                                                                       std::string_view skill_name,
                                                                       std::string_view project_path,
                                                                       std::string_view tool_id);

}  // namespace vantorel
