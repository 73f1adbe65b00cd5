#pragma once
// Pointing the coding agent at the maker's endpoint: config.json and the shell profile.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::installer {

inline constexpr std::string_view kProfileMarker = "# Vantorel Claude Code Configuration";

// The profile's lines without the marker and the two variables' export lines.
std::vector<std::string_view> strip_anthropic_exports(std::string_view text);

// `export NAME="value"` with \, ", $ and ` escaped, and a line feed.
std::string export_line(std::string_view name, std::string_view value);

// ".zshrc", ".bashrc" or ".profile" for the shell program's path.
std::string_view profile_for_shell(std::string_view shell);

// Writes config.json (0600, in a 0700 folder) and the profile block.
std::expected<void, std::string> configure_claude_code(std::string_view api_key, std::string_view base_url);

// Strips the block and exports from every profile and clears the key from config.json.
std::expected<void, std::string> remove_claude_code_config();

}  // namespace vantorel::installer
