#pragma once
// Is the coding agent ready to run: programs, versions and API settings.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel::installer {

struct DependencyInfo {
    std::string name;
    bool installed = false;
    std::optional<std::string> version;
    std::optional<std::string> path;
    bool required = false;
};

struct ConfigStatus {
    std::optional<std::string> base_url;
    bool api_key_set = false;
    std::optional<std::string> api_key_preview;
};

struct DependencyStatus {
    DependencyInfo package_manager;
    DependencyInfo node;
    DependencyInfo npm;
    DependencyInfo claude_code;
    ConfigStatus config;
    std::string platform;
    bool all_ready = false;
};

Json to_json(const DependencyInfo& d);
Json to_json(const ConfigStatus& c);
Json to_json(const DependencyStatus& s);

// How long one "--version" may take before it counts as giving no version. The
// programs are asked side by side, each with this limit.
inline constexpr std::chrono::milliseconds kVersionTimeLimit{5000};

// The program's path when PATH holds it.
std::optional<std::string> find_executable(std::string_view program);
// The trimmed first line of "<program> --version"; none when it cannot start, exits
// non-zero, prints nothing or runs past the limit.
std::optional<std::string> get_command_version(std::string_view program,
                                               std::chrono::milliseconds limit = kVersionTimeLimit);
// Head (<= 12 bytes), "...", tail (<= 4 bytes), cut on character boundaries; none
// for a key of 20 bytes or fewer.
std::optional<std::string> preview_api_key(std::string_view key);

// The first word of a version line that looks like a version (digits and dots, an optional
// leading "v"), else the whole trimmed line: "1.0.3 (Claude Code)" gives "1.0.3".
std::string version_word(std::string_view line);
// Where the agent's API settings come from: the configuration file, else (with a home
// folder only) the shell profiles and then the environment.
ConfigStatus config_status(const std::optional<std::filesystem::path>& home);

DependencyStatus check_dependencies(std::chrono::milliseconds per_program = kVersionTimeLimit);

}  // namespace vantorel::installer
