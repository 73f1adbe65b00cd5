#pragma once
// Each subsystem owns the rows of the command table for its commands.
#include <vector>

#include "dispatch/dispatcher.h"

namespace vantorel {

std::vector<CommandSpec> builtin_commands();        // tools/builtin_commands.cpp
std::vector<CommandSpec> tool_install_commands();   // tools/install_commands.cpp
std::vector<CommandSpec> skill_file_commands();     // tools/skill_file_commands.cpp
std::vector<CommandSpec> catalog_commands();        // catalog/catalog_commands.cpp
std::vector<CommandSpec> sync_commands();           // sync/sync_commands.cpp
std::vector<CommandSpec> installer_commands();      // installer/installer_commands.cpp

}  // namespace vantorel
