/*
 * Fills the table in order: control, query, then installation commands; a repeated name throws.
 */
#include "app/commands.h"

#include "app/command_entries.h"

namespace zy {

void register_commands(CommandTable& table, AppServices& services) {
    register_control_commands(table, services);
    register_query_commands(table, services);
    register_installation_commands(table, services);
}

} // namespace zy
