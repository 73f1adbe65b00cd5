#include "tools/registry.h"

#include <fmt/format.h>

#include "platform/platform.h"

namespace vantorel {
namespace {

using sv = std::string_view;
constexpr sv kSkills[] = {"skills"};
constexpr sv kRules[] = {"rules"};
constexpr sv kKiloSkills[] = {"skills", "skills-code", "skills-architect"};

constexpr sv kClaude[] = {".claude"};
constexpr sv kCodex[] = {".codex"};
constexpr sv kCursor[] = {".cursor"};
constexpr sv kCline[] = {".cline"};
constexpr sv kOpencode[] = {".config/opencode"};
constexpr sv kGemini[] = {".gemini"};
constexpr sv kKilo[] = {".kilocode", ".kilo"};
constexpr sv kCopilot[] = {".copilot"};
constexpr sv kWindsurf[] = {".windsurf", ".codeium/windsurf"};
constexpr sv kRoo[] = {".roo", ".roocode"};
constexpr sv kAider[] = {".aider"};
constexpr sv kAugment[] = {".augment"};
constexpr sv kKiro[] = {".kiro"};
constexpr sv kZencoder[] = {".zencoder"};
constexpr sv kZed[] = {".zed"};
constexpr sv kTrae[] = {".trae"};

}  // namespace

const std::array<ToolDefinition, 16> TOOL_REGISTRY = {{
    {"claude", "Claude Code", kClaude, "skills", kSkills},
    {"codex", "Codex (OpenAI)", kCodex, "skills", kSkills},
    {"cursor", "Cursor", kCursor, "skills", kSkills},
    {"cline", "Cline", kCline, "skills", kSkills},
    {"opencode", "OpenCode", kOpencode, "skills", kSkills},
    {"gemini", "Gemini CLI", kGemini, "skills", kSkills},
    {"kilocode", "Kilo Code", kKilo, "skills", kKiloSkills},
    {"copilot", "GitHub Copilot", kCopilot, "skills", kSkills},
    {"windsurf", "Windsurf", kWindsurf, "rules", kRules},
    {"roocode", "RooCode", kRoo, "skills", kSkills},
    {"aider", "Aider", kAider, "skills", kSkills},
    {"augment", "Augment", kAugment, "skills", kSkills},
    {"kiro", "AWS Kiro", kKiro, "skills", kSkills},
    {"zencoder", "Zencoder", kZencoder, "skills", kSkills},
    {"zed", "Zed", kZed, "rules", kRules},
    {"trae", "TRAE IDE", kTrae, "skills", kSkills},
}};

std::expected<const ToolDefinition*, std::string> find_tool(std::string_view id) {
    for (const auto& tool : TOOL_REGISTRY)
        if (tool.id == id) return &tool;
    return std::unexpected(fmt::format("Unknown tool: {}", id));
}

std::expected<std::filesystem::path, std::string> resolve_home_dir() {
    if (auto home = platform::home_dir()) return *home;
    return std::unexpected(std::string(kNoHomeError));
}

std::filesystem::path default_skills_dir(const ToolDefinition& tool, const std::filesystem::path& config_dir) {
    if (tool.default_skills_subdir == ".") return config_dir;
    return config_dir / tool.default_skills_subdir;
}

}  // namespace vantorel
