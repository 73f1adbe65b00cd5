#include "lib/command_groups.h"

namespace vantorel {

std::vector<CommandSpec> tool_install_commands() { return {}; }

}  // namespace vantorel
