#pragma once

#include "shell/shell_context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace zy {

// Serves the page from memory over our own scheme; `page_files` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, PageLookup const& page_files);

} // namespace zy
