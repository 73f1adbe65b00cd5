/*
 * Connects the skill and file functions to the command dispatcher. The table at the end gives each
 * command its name, mode, argument list and handler; a handler reads its arguments by position,
 * calls one function and turns the outcome into a CommandResult. Position is the only tie between
 * a row and its handler, so reordering a row's arguments means changing the handler's indexes too.
 */
#include "dispatch/command_groups.h"
#include "tools/temp_skills.h"
#include "tools/copy.h"
#include "tools/folder_tree.h"
#include "tools/listing.h"
#include "tools/remove_read.h"
#include "tools/tool_directories.h"

namespace vantorel {
namespace {

// The error text passes through unchanged. A string answer becomes a JSON string directly, and
// other types need a to_json overload; if constexpr keeps that call from being compiled for
// strings.
template <typename T>
CommandResult as_result(std::expected<T, std::string> value) {
    if (!value) return std::unexpected(std::move(value.error()));
    if constexpr (std::is_same_v<T, std::string>) return Json(std::move(*value));
    else return to_json(*value);
}

// A void result holds no value to convert, so success is answered with null. Being no template,
// this overload is preferred over the one above.
CommandResult as_result(std::expected<void, std::string> value) {
    if (!value) return std::unexpected(std::move(value.error()));
    return Json(nullptr);
}

CommandResult get_installed_skills_cmd(const Args& a, const CommandContext&) {
    return as_result(get_installed_skills(a.text(0)));
}

// The listing has no error to pass on, so its value is converted without as_result.
CommandResult list_skills_in_dir_cmd(const Args& a, const CommandContext&) {
    return to_json(list_skills_in_dir(a.text(0)));
}

CommandResult get_tool_directories_cmd(const Args& a, const CommandContext&) {
    return as_result(get_tool_directories(a.text(0)));
}

CommandResult uninstall_skill_cmd(const Args& a, const CommandContext&) { return as_result(uninstall_skill(a.text(0))); }

CommandResult read_skill_content_cmd(const Args& a, const CommandContext&) {
    return as_result(read_skill_content(a.text(0)));
}

CommandResult install_temp_skill_cmd(const Args& a, const CommandContext&) {
    return as_result(install_temp_skill(a.text(0), a.text(1)));
}

CommandResult uninstall_temp_skill_cmd(const Args& a, const CommandContext&) {
    return as_result(uninstall_temp_skill(a.text(0)));
}

CommandResult write_temp_skill_cmd(const Args& a, const CommandContext&) {
    return as_result(write_temp_skill(a.text(0), a.text(1)));
}

CommandResult cleanup_temp_skill_cmd(const Args& a, const CommandContext&) {
    return as_result(cleanup_temp_skill(a.text(0)));
}

CommandResult copy_skill_cmd(const Args& a, const CommandContext&) { return as_result(copy_skill(a.text(0), a.text(1))); }

CommandResult get_folder_tree_cmd(const Args& a, const CommandContext&) {
    // Answers run to megabytes: written straight to wire text.
    auto tree = get_folder_tree(a.text(0), a.u64(1));
    // as_result would build a Json value first, so it is bypassed and the error is forwarded by
    // hand.
    if (!tree) return std::unexpected(std::move(tree.error()));
    return wire_text(to_wire_text(*tree));
}

CommandResult read_file_cmd(const Args& a, const CommandContext&) { return as_result(read_file(a.text(0))); }

}  // namespace

// The keys are what a caller has to send, so renaming one breaks callers, while the parameter
// names of the C++ functions are free to differ.
std::vector<CommandSpec> skill_file_commands() {
    using enum ArgType;
    return {
        {"get_installed_skills", Mode::Task, {{"toolId", Text}}, get_installed_skills_cmd},
        {"list_skills_in_dir", Mode::Task, {{"dirPath", Path}}, list_skills_in_dir_cmd},
        {"get_tool_directories", Mode::Task, {{"toolId", Text}}, get_tool_directories_cmd},
        {"uninstall_skill", Mode::Task, {{"skillPath", Path}}, uninstall_skill_cmd},
        {"read_skill_content", Mode::Task, {{"skillPath", Path}}, read_skill_content_cmd},
        {"install_temp_skill", Mode::Task, {{"skillName", Text}, {"content", Text}}, install_temp_skill_cmd},
        {"uninstall_temp_skill", Mode::Task, {{"skillPath", Path}}, uninstall_temp_skill_cmd},
        {"write_temp_skill", Mode::Task, {{"skillId", Text}, {"content", Text}}, write_temp_skill_cmd},
        {"cleanup_temp_skill", Mode::Task, {{"path", Path}}, cleanup_temp_skill_cmd},
        {"copy_skill", Mode::Task, {{"sourcePath", Path}, {"destDir", AbsPath}}, copy_skill_cmd},
        {"get_folder_tree", Mode::Task, {{"path", AbsPath}, {"maxDepth", OptU64, 5}}, get_folder_tree_cmd},
        {"read_file", Mode::Task, {{"path", Path}}, read_file_cmd},
    };
}

}  // namespace vantorel
