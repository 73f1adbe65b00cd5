#pragma once
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantorel {

struct ToolDefinition {
    std::string_view id;
    std::string_view display_name;
    std::span<const std::string_view> config_dirs;  // relative to the home or project folder
    std::string_view default_skills_subdir;         // "." means the configuration folder itself
    std::span<const std::string_view> skills_subdirs;
};

extern const std::array<ToolDefinition, 16> TOOL_REGISTRY;

inline constexpr std::string_view kNoHomeError = "Cannot find home directory";

std::expected<const ToolDefinition*, std::string> find_tool(std::string_view id);
std::expected<std::filesystem::path, std::string> resolve_home_dir();
std::filesystem::path default_skills_dir(const ToolDefinition& tool, const std::filesystem::path& config_dir);

// A path strictly inside one of the registry's skill folders (a tool's
// configuration folder joined with one of its skills sub-folders, wherever it
// stands: under the home folder or in a project), split into that skill folder
// and the rest. Lexical: resolve links first. Nullopt for the skill folder
// itself, anything above it, and anything elsewhere.
struct InsideSkillsFolder {
    std::filesystem::path skills_folder;
    std::filesystem::path rest;  // at least one component
};
std::optional<InsideSkillsFolder> split_at_skills_folder(const std::filesystem::path& absolute_normal);

}  // namespace vantorel
