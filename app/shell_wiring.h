#pragma once

#include "app/command_table.h"
#include "app/page_asset_table.h"
#include "app/page_permission_set.h"
#include "shell/shell_context.h"

namespace zy {

// What the transports are handed: the program's parts seen through the shell's own types.
// Each keeps a reference, so the parts must outlive the transport.
PageLookup page_lookup(PageAssetTable const& table);
PermissionCheck permission_check(PagePermissionSet const& permissions);
CommandHandler command_handler(CommandTable const& table);

} // namespace zy
