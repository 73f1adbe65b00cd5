/*
 * Answers two small questions about paths: where the home folder and the .claude entries below it
 * are, and whether a given path exists. builtin_commands returns both as specs that tie a name and
 * its arguments to a handler.
 */
#include "dispatch/command_groups.h"
#include "platform/platform.h"
#include "tools/registry.h"

namespace vantorel {
namespace {

CommandResult get_claude_directories(const Args&, const CommandContext&) {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    const auto claude = *home / ".claude";
    Json out = Json::object();
    out["home"] = platform::path_text(*home);
    out["personal_skills"] = platform::path_text(claude / "skills");
    out["personal_rules"] = platform::path_text(claude / "rules");
    out["personal_memory"] = platform::path_text(claude / "CLAUDE.md");
    out["personal_commands"] = platform::path_text(claude / "commands");
    return out;
}

CommandResult check_path_exists(const Args& a, const CommandContext&) {
    // Index 0 is the path argument, the first in this command's list below.
    return Json(platform::path_exists(a.text(0)));
}

}  // namespace

std::vector<CommandSpec> builtin_commands() {
    return {
        {"get_claude_directories", Mode::AtOnce, {}, get_claude_directories},
        {"check_path_exists", Mode::AtOnce, {{"path", ArgType::Path}}, check_path_exists},
    };
}

}  // namespace vantorel
