#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace zy {

// Keeps the view on our own page: every navigation elsewhere (of the page or of any frame)
// is refused, and no new window is ever opened. Qualifying links go to the system's handler
// through the page's link script instead.
void guard_navigation(WebKitWebView* view);

} // namespace zy
