/*
 * Holds a snapshot that owns its strings: get_tool_directories fills it from the registry and the
 * disk, and to_json turns it into a document.
 */
#pragma once
// A registry tool's folders described for display.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel {

struct ToolDirectoryEntry {
    std::string name;
    std::string description;
    std::string path;
    std::string icon;
    bool is_file = false;
    // For entries made by get_tool_directories, the subfolder's name, such as "skills-code".
    std::string dir_type;
    // For a file entry, 1 if the file exists and 0 otherwise.
    std::uint64_t skill_count = 0;
};

struct ToolDirectories {
    std::string tool_id;
    std::string tool_name;
    std::string home;
    std::string config_path;
    std::vector<ToolDirectoryEntry> directories;
    // Whether config_path existed when the record was made.
    bool installed = false;
};

Json to_json(const ToolDirectoryEntry& entry);
Json to_json(const ToolDirectories& dirs);

ToolDirectoryEntry describe_tool_directory(std::string_view name, std::string_view description,
                                           const std::filesystem::path& path, std::string_view icon,
                                           std::string_view dir_type, bool is_file);

// Fails if the home folder cannot be resolved or the id is unknown.
std::expected<ToolDirectories, std::string> get_tool_directories(std::string_view tool_id);

}  // namespace vantorel
