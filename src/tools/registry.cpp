/*
 * Holds the fixed table of supported tools and the lookups built on it. One direction goes from a
 * tool id to its definition, whose folders are then joined to a base folder; the other starts from
 * a path and searches the table for a skill folder that contains it. Failures come back as error
 * strings or nullopt. The table is constant, so the lookups share no changing state.
 */
#include "tools/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantorel {
namespace {

using sv = std::string_view;
constexpr sv kSkills[] = {"skills"};
constexpr sv kRules[] = {"rules"};
// The order shows in the results: a listing reads these sub-folders from first to last.
constexpr sv kKiloSkills[] = {"skills", "skills-code", "skills-architect"};

constexpr sv kClaude[] = {".claude"};
constexpr sv kCodex[] = {".codex"};
constexpr sv kCursor[] = {".cursor"};
constexpr sv kCline[] = {".cline"};
constexpr sv kOpencode[] = {".config/opencode"};
constexpr sv kGemini[] = {".gemini"};
// Order sets precedence: when both folders exist, a listing uses ".kilocode" and ignores ".kilo".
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

// The entries hold spans over the arrays above, which have static storage, so a definition stays
// usable for the whole run.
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

// Matches the id exactly, with case. The pointer leads into the constant table, so callers must
// not free it.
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
    // Joining "." would leave a trailing "." component in the path, so the folder is returned
    // unchanged.
    if (tool.default_skills_subdir == ".") return config_dir;
    return config_dir / tool.default_skills_subdir;
}

}  // namespace vantorel

namespace vantorel {

// Compares whole components, so ".claude2" never matches ".claude". For
// "/home/u/.config/opencode/skills/x/a.md" the match starts at i = 2 and takes three components,
// which gives "/home/u/.config/opencode/skills" and the rest "x/a.md".
std::optional<InsideSkillsFolder> split_at_skills_folder(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    std::vector<std::string> parts;
    for (const auto& c : p.relative_path()) {
        // A trailing separator shows up as an empty component, which would otherwise count as
        // something after the skill folder.
        if (c.empty() || c == ".") continue;
        if (c == "..") return std::nullopt;  // only normal paths are judged
        parts.push_back(c.string());
    }
    // A configuration folder may span several components: ".codeium/windsurf" has to match as two.
    auto split = [](std::string_view text) {
        std::vector<std::string> out;
        for (const auto& c : fs::path(text)) out.push_back(c.string());
        return out;
    };
    // Starting from the left makes the outermost skill folder win when one lies inside another.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (const auto& tool : TOOL_REGISTRY) {
            for (std::string_view config : tool.config_dirs) {
                for (std::string_view sub : tool.skills_subdirs) {
                    std::vector<std::string> want = split(config);
                    if (sub != ".") want.push_back(std::string(sub));
                    // This check also keeps the comparison below within parts. For
                    // ".claude/skills" alone, 0 + 2 >= 2 skips the match.
                    if (i + want.size() >= parts.size()) continue;  // something must follow
                    if (!std::equal(want.begin(), want.end(), parts.begin() + static_cast<std::ptrdiff_t>(i))) continue;
                    InsideSkillsFolder out;
                    // The root was left out of parts, so it is put back first to keep an absolute
                    // path absolute.
                    out.skills_folder = p.root_path();
                    for (std::size_t k = 0; k < i + want.size(); ++k) out.skills_folder /= parts[k];
                    for (std::size_t k = i + want.size(); k < parts.size(); ++k) out.rest /= parts[k];
                    return out;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace vantorel
