/*
 * Builds the table that makes the catalog functions callable as commands. Each entry joins a name,
 * an argument list with defaults and a thin adapter, which reads its arguments by position and
 * calls the client with default Settings. The order in an argument list must therefore match the
 * indexes its adapter uses.
 */
#include "catalog/catalog_client.h"
#include "dispatch/command_groups.h"

namespace vantorel {
namespace {

CommandResult search_skills(const Args& a, const CommandContext&) { return catalog::search_skills(a.text(0), a.i32(1)); }

CommandResult get_catalog(const Args& a, const CommandContext&) {
    // opt_text keeps an absent filter apart from an empty one, a difference the client carries
    // into the query.
    return catalog::get_catalog(a.i32(0), a.i32(1), a.opt_text(2), a.opt_text(3), a.opt_text(4));
}

CommandResult get_skill_detail(const Args& a, const CommandContext&) { return catalog::get_skill_detail(a.text(0)); }

CommandResult get_skill_files(const Args& a, const CommandContext&) { return catalog::get_skill_files(a.text(0)); }

CommandResult get_remote_file_content(const Args& a, const CommandContext&) {
    return catalog::get_remote_file_content(a.text(0));
}

CommandResult get_kol_list(const Args& a, const CommandContext&) {
    // The table gives sort a default, so text() is enough although callers may leave it out.
    return catalog::get_kol_list(a.i32(0), a.i32(1), a.text(2));
}

CommandResult get_kol_detail(const Args& a, const CommandContext&) {
    return catalog::get_kol_detail(a.text(0), a.boolean(1), a.i32(2));
}

}  // namespace

// Argument names count exactly as spelled: `include_skills` does not reach `includeSkills`, which
// then keeps its default of true.
std::vector<CommandSpec> catalog_commands() {
    return {
        {"search_skills", Mode::Task, {{"query", ArgType::Text}, {"limit", ArgType::OptI32, 20}}, search_skills},
        {"get_catalog", Mode::Task,
         {{"page", ArgType::OptI32, 1},
          {"limit", ArgType::OptI32, 20},
          {"category", ArgType::OptText},
          {"sortBy", ArgType::OptText},
          {"type", ArgType::OptText}},
         get_catalog},
        {"get_skill_detail", Mode::Task, {{"slug", ArgType::Text}}, get_skill_detail},
        {"get_skill_files", Mode::Task, {{"skillId", ArgType::Text}}, get_skill_files},
        {"get_remote_file_content", Mode::Task, {{"rawUrl", ArgType::Text}}, get_remote_file_content},
        {"get_kol_list", Mode::Task,
         {{"limit", ArgType::OptI32, 20}, {"offset", ArgType::OptI32, 0}, {"sort", ArgType::OptText, "followers"}},
         get_kol_list},
        {"get_kol_detail", Mode::Task,
         {{"username", ArgType::Text}, {"includeSkills", ArgType::OptBool, true}, {"skillsLimit", ArgType::OptI32, 20}},
         get_kol_detail},
    };
}

}  // namespace vantorel
