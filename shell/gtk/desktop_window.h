#pragma once

#include "shell/bridge/bridge_router.h"
#include "shell/desktop_shell.h"
#include "shell/gtk/event_channel.h"
#include "shell/gtk/script_bridge.h"
#include "shell/gtk/window_operations.h"

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;

namespace zy {

// The one window with its view, built from the context in the order the page relies on: the
// bridge is in place before the view exists, the window is shown before the page loads.
class DesktopWindow {
  public:
    DesktopWindow(ShellContext context, GtkEventChannel& events, ShellAutomation automation);
    DesktopWindow(DesktopWindow const&) = delete;
    DesktopWindow& operator=(DesktopWindow const&) = delete;

  private:
    WebKitWebContext* create_web_context() const;
    void configure_window();
    void watch_view(GtkEventChannel& events);

    ShellContext m_context;
    GtkWidget* m_window;
    GtkWindowOperations m_operations;
    BridgeRouter m_router;
    ScriptBridge m_bridge;
    WebKitWebContext* m_web_context = nullptr;
    WebKitWebView* m_view = nullptr;
};

} // namespace zy
