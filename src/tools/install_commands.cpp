/*
 * Turns tool detection and the four skill installs into named commands. The handlers read their
 * arguments by position, so the indexes they use must agree with the parameter order listed in
 * tool_install_commands. The install handlers hand their result to answer, which carries the value
 * or the error text over into a CommandResult; detection builds its JSON array itself.
 */
#include "dispatch/command_groups.h"
#include "tools/detect.h"
#include "tools/install.h"

namespace vantorel {
namespace {

// One template serves both result shapes, a single path and a list of paths. Taking the result by
// value lets its content be moved out.
template <typename T>
CommandResult answer(std::expected<T, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return Json(std::move(*result));
}

CommandResult detect_tools_command(const Args&, const CommandContext&) {
    auto tools = detect_tools();
    if (!tools) return std::unexpected(tools.error());
    // Starting from an array keeps the answer a list even when there are no tools.
    Json out = Json::array();
    for (const auto& info : *tools) out.push_back(to_json(info));
    return out;
}

CommandResult install_skill_command(const Args& a, const CommandContext&) {
    return answer(install_skill(a.text(0), a.text(1), a.texts(2)));
}

CommandResult install_skill_to_project_command(const Args& a, const CommandContext&) {
    return answer(install_skill_to_project(a.text(0), a.text(1), a.text(2), a.text(3)));
}

CommandResult install_skill_files_command(const Args& a, const CommandContext&) {
    return answer(install_skill_files(a.file_entries(0), a.text(1), a.texts(2)));
}

CommandResult install_skill_files_to_project_command(const Args& a, const CommandContext&) {
    return answer(install_skill_files_to_project(a.file_entries(0), a.text(1), a.text(2), a.text(3)));
}

}  // namespace

// A parameter's place here is the index its handler reads: in install_skill_to_project,
// projectPath is third and so a.text(2). Change both together.
std::vector<CommandSpec> tool_install_commands() {
    return {
        {"detect_tools", Mode::Task, {}, detect_tools_command},
        {"install_skill", Mode::Task,
         {{"skillContent", ArgType::Text}, {"skillName", ArgType::Text}, {"toolIds", ArgType::TextList}},
         install_skill_command},
        {"install_skill_to_project", Mode::Task,
         {{"skillContent", ArgType::Text},
          {"skillName", ArgType::Text},
          {"projectPath", ArgType::AbsPath},
          {"toolId", ArgType::Text}},
         install_skill_to_project_command},
        {"install_skill_files", Mode::Task,
         {{"files", ArgType::SkillFileEntries}, {"skillName", ArgType::Text}, {"toolIds", ArgType::TextList}},
         install_skill_files_command},
        {"install_skill_files_to_project", Mode::Task,
         {{"files", ArgType::SkillFileEntries},
          {"skillName", ArgType::Text},
          {"projectPath", ArgType::AbsPath},
          {"toolId", ArgType::Text}},
         install_skill_files_to_project_command},
    };
}

}  // namespace vantorel
