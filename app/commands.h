#pragma once

#include "app/app_services.h"
#include "app/command_table.h"

namespace zy {

// Fills `table` with the program's commands. `services` must outlive the table.
void register_commands(CommandTable& table, AppServices& services);

} // namespace zy
