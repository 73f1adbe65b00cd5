#include "lib/command_groups.h"

namespace vantorel {

std::vector<CommandSpec> sync_commands() { return {}; }

}  // namespace vantorel
