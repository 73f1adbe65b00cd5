#include "lib/command_groups.h"

namespace vantorel {

std::vector<CommandSpec> skill_file_commands() { return {}; }

}  // namespace vantorel
