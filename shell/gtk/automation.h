#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace zy {

// Test builds only: lets WebKit's WebDriver take over `view`, and ends the window when the
// driver closes it.
void allow_webdriver(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window);

} // namespace zy
