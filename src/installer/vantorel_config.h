#pragma once
// The agent's API settings: "config.json" in "~/.vantorel".
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel::installer {

struct VantorelConfig {
    std::optional<std::string> anthropic_base_url;
    std::optional<std::string> anthropic_api_key;
    bool operator==(const VantorelConfig&) const = default;
};

inline constexpr std::string_view kConfigFileName = "config.json";

// The home folder joined with ".vantorel"; creates nothing.
std::expected<std::filesystem::path, std::string> vantorel_dir();

// The file's four lines, no line feed after the closing brace.
std::string render_vantorel_config(const VantorelConfig& config);

// Strict: none for anything but a valid object or two-element array.
std::optional<VantorelConfig> parse_vantorel_config(std::string_view text);

// Never fails: every problem reads as the empty record.
VantorelConfig read_vantorel_config();

// [["ANTHROPIC_BASE_URL", url], ["ANTHROPIC_API_KEY", key]], each only when stored.
Json claude_env_vars(const VantorelConfig& config);

}  // namespace vantorel::installer
