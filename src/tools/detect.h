#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tools/registry.h"

namespace vantorel {

struct ToolInfo {
    std::string name;
    std::string id;
    std::string config_path;
    std::string skills_path;
    bool installed = false;
    std::uint64_t skills_count = 0;
};

Json to_json(const ToolInfo& info);

// The first of the tool's configuration folders that exists under home, if any.
std::optional<std::filesystem::path> find_config_dir(const ToolDefinition& tool, const std::filesystem::path& home);

// One record per registry tool: installed tools first, then the others, each
// group in registry order. Fails only without a home folder.
std::expected<std::vector<ToolInfo>, std::string> detect_tools();

}  // namespace vantorel
