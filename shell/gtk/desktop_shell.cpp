/*
 * Owns the event channel from construction, and creates the window only when run is called, then
 * blocks in GTK's main loop.
 */
#include "shell/desktop_shell.h"

#include "shell/gtk/desktop_window.h"
#include "shell/gtk/event_channel.h"
#include "shell/gtk/script_bridge.h"

#include <gtk/gtk.h>

namespace zy {

namespace {
constexpr char const* no_display_text = "cannot open the display";
}

// events is declared before window, so it is built first and destroyed last, outliving the window
// that holds a reference to it.
struct DesktopShell::Parts {
    GtkEventChannel events{event_delivery_function};
    std::unique_ptr<DesktopWindow> window;
};

DesktopShell::DesktopShell() : m_parts(std::make_unique<Parts>()) {}

DesktopShell::~DesktopShell() = default;

EventSink& DesktopShell::events() {
    return m_parts->events;
}

std::optional<std::string> DesktopShell::run(ShellContext context, ShellAutomation automation) {
    // Answers with a text instead of aborting when no display can be opened.
    if (!gtk_init_check(nullptr, nullptr))
        return std::string(no_display_text);
    // Set before the window exists; automation sessions read it back through g_get_prgname.
    g_set_prgname(context.identifier.c_str());
    m_parts->window =
        std::make_unique<DesktopWindow>(std::move(context), m_parts->events, automation);
    gtk_main();
    return std::nullopt;
}

} // namespace zy
