#include "lib/command_groups.h"

namespace vantorel {

std::vector<CommandSpec> installer_commands() { return {}; }

}  // namespace vantorel
