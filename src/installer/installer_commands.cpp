/*
 * Binds the installer's functions to named commands. Each handler takes its arguments by position,
 * calls one or two installer functions and turns the outcome into JSON or an error string. The
 * table at the end pairs each command name with its mode, argument list and handler. The handlers
 * keep no state of their own, so every call that needs the dependency status checks again.
 */
#include <fmt/format.h>

#include "installer/agent_settings.h"
#include "installer/api_key_validation.h"
#include "installer/dependency_check.h"
#include "installer/install_steps.h"
#include "installer/vantorel_config.h"
#include "dispatch/command_groups.h"

namespace vantorel {
namespace {

using namespace installer;

// The maker's Anthropic-compatible endpoint; a build setting, never changed at run time.
std::string agent_api_base_url(const CommandContext& ctx) { return ctx.site_origin + "/api/v1/anthropic"; }

// The _cmd suffix matters: a handler named check_dependencies would hide the installer function of
// that name, and this call would no longer reach it.
CommandResult check_dependencies_cmd(const Args&, const CommandContext&) { return to_json(check_dependencies()); }

CommandResult get_install_steps(const Args&, const CommandContext&) {
    Json out = Json::array();
    for (const auto& s : install_steps(check_dependencies())) out.push_back(to_json(s));
    return out;
}

// Builds all steps and picks one by exact id. A step that is already installed is still returned,
// with an empty command and its skip_reason.
CommandResult get_install_command(const Args& a, const CommandContext&) {
    const std::string& id = a.text(0);
    for (const auto& s : install_steps(check_dependencies()))
        if (s.id == id) return to_json(s);
    return std::unexpected(fmt::format("Unknown step: {}", id));
}

CommandResult get_manual_install_instructions(const Args& a, const CommandContext&) {
    return to_json(manual_install_instructions(a.text(0)));
}

CommandResult get_claude_env_vars(const Args&, const CommandContext&) {
    return claude_env_vars(read_vantorel_config());
}

CommandResult configure_claude_code_cmd(const Args& a, const CommandContext& ctx) {
    if (auto ok = configure_claude_code(a.text(0), agent_api_base_url(ctx)); !ok) return std::unexpected(ok.error());
    // Success without a value is answered as JSON null.
    return nullptr;
}

CommandResult remove_claude_code_config_cmd(const Args&, const CommandContext&) {
    if (auto ok = remove_claude_code_config(); !ok) return std::unexpected(ok.error());
    return nullptr;
}

CommandResult validate_api_key_cmd(const Args& a, const CommandContext& ctx) {
    auto result = validate_api_key(a.text(0), agent_api_base_url(ctx));
    if (!result) return std::unexpected(result.error());
    return to_json(*result);
}

}  // namespace

// The position of an entry in an argument list is the index its handler passes to a.text, so
// reordering arguments here means changing the handler too.
std::vector<CommandSpec> installer_commands() {
    return {
        {"check_dependencies", Mode::AtOnce, {}, check_dependencies_cmd},
        {"get_install_steps", Mode::AtOnce, {}, get_install_steps},
        {"get_install_command", Mode::AtOnce, {{"stepId", ArgType::Text}}, get_install_command},
        {"get_manual_install_instructions", Mode::AtOnce, {{"stepId", ArgType::Text}}, get_manual_install_instructions},
        {"get_claude_env_vars", Mode::AtOnce, {}, get_claude_env_vars},
        {"configure_claude_code", Mode::Task, {{"apiKey", ArgType::Text}}, configure_claude_code_cmd},
        {"remove_claude_code_config", Mode::Task, {}, remove_claude_code_config_cmd},
        {"validate_api_key", Mode::Task, {{"apiKey", ArgType::Text}}, validate_api_key_cmd},
    };
}

}  // namespace vantorel
