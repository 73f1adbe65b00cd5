/*
 * Turns a dependency check result into install steps, and a step id into instructions for doing it
 * by hand. Whether a program is installed decides if its step carries a command or a reason to
 * skip it. The by-hand texts are fixed and don't depend on the check. Both kinds of record become
 * JSON through the to_json overloads, which write an unset optional as null.
 */
#include "installer/install_steps.h"

#include <fmt/format.h>

namespace vantorel::installer {
namespace {

// The plain site address goes into the instruction text, while the download page is returned as
// docs_url.
constexpr std::string_view kNodeSite = "https://nodejs.org";
constexpr std::string_view kNodeDownload = "https://nodejs.org/en/download";
constexpr std::string_view kClaudeCodeDocs = "https://docs.anthropic.com/en/docs/claude-code";
constexpr std::string_view kHomebrewSite = "https://brew.sh";
constexpr std::string_view kHomebrewScript = "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh";

// Sets either skip_reason or command, never both. An installed program whose version is unknown
// still counts as installed: "v20.1.0" gives "Already installed (v20.1.0)", no version gives
// "Already installed ()".
InstallStep step(std::string id, std::string name, std::string description, const DependencyInfo& dep,
                 std::string command) {
    // Filled by position, so this list must follow the member order of InstallStep.
    InstallStep s{std::move(id), std::move(name), std::move(description), "", "bash", false, std::nullopt};
    if (dep.installed) s.skip_reason = fmt::format("Already installed ({})", dep.version.value_or(""));
    else s.command = std::move(command);
    return s;
}

}  // namespace

Json to_json(const InstallStep& s) {
    Json j = Json::object();
    j["id"] = s.id;
    j["name"] = s.name;
    j["description"] = s.description;
    j["command"] = s.command;
    j["shell"] = s.shell;
    j["requires_sudo"] = s.requires_sudo;
    j["skip_reason"] = s.skip_reason ? Json(*s.skip_reason) : Json(nullptr);
    return j;
}

Json to_json(const ManualInstructions& m) {
    Json j = Json::object();
    j["step_id"] = m.step_id;
    j["title"] = m.title;
    j["instructions"] = m.instructions;
    j["docs_url"] = m.docs_url ? Json(*m.docs_url) : Json(nullptr);
    return j;
}

std::vector<InstallStep> install_steps(const DependencyStatus& status) {
    return {
        step("node", "Node.js", "JavaScript runtime required for Claude Code", status.node, "brew install node"),
        step("claude_code", "Claude Code", "AI coding assistant CLI", status.claude_code,
             "npm install -g @anthropic-ai/claude-code"),
    };
}

// Ids match exactly. "homebrew" is known here although install_steps never yields a step with that
// id.
ManualInstructions manual_install_instructions(std::string_view step_id) {
    if (step_id == "node")
        return {"node",
                "Install Node.js manually",
                {"Open Terminal", "Run: brew install node", fmt::format("Or download from {}", kNodeSite)},
                std::string(kNodeDownload)};
    if (step_id == "claude_code")
        return {"claude_code",
                "Install Claude Code manually",
                {"Open Terminal (or PowerShell on Windows)", "Run: npm install -g @anthropic-ai/claude-code",
                 "Verify installation: claude --version"},
                std::string(kClaudeCodeDocs)};
    if (step_id == "homebrew")
        return {"homebrew",
                "Install Homebrew manually",
                {"Open Terminal", "Run the following command:", fmt::format("/bin/bash -c \"$(curl -fsSL {})\"", kHomebrewScript),
                 "Follow the on-screen instructions", "Restart Terminal after installation"},
                std::string(kHomebrewSite)};
    // An unknown id is not an error: it is echoed back in step_id with generic text and no
    // docs_url.
    return {std::string(step_id), "Unknown step", {"Please check the documentation"}, std::nullopt};
}

}  // namespace vantorel::installer
