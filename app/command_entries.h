#pragma once

#include "app/app_services.h"
#include "app/command_table.h"

namespace zy {

// One registration function per subsystem, each in its own file.
void register_control_commands(CommandTable& table, AppServices& services);
void register_query_commands(CommandTable& table, AppServices& services);
void register_installation_commands(CommandTable& table, AppServices& services);

} // namespace zy
