/*
 * Supplies an empty command list, so this group adds no commands.
 */
#include "lib/command_groups.h"

namespace vantorel {

std::vector<CommandSpec> catalog_commands() { return {}; }

}  // namespace vantorel
