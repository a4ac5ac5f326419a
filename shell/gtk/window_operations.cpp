/*
 * Carries out the bridge's window, dialog and URL-opening operations on the GTK window. run
 * dispatches by operation name. Plain actions fall through to a single success answer at the end,
 * while queries, dialogs, URL opening and unknown names answer on their own and return. It also
 * keeps a copy of the page's latest primary press, so a later drag request can start a window move
 * from it.
 */
#include "shell/gtk/window_operations.h"

#include "shell/bridge/argument_reading.h"
#include "shell/bridge/bridge_router.h"
#include "shell/gtk/native_dialogs.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <gtk/gtk.h>

namespace zy {

namespace {

constexpr char const* url_not_allowed_format = "Not allowed to open {}";
constexpr std::array<std::string_view, 4> openable_schemes{"http", "https", "mailto", "tel"};

// The scheme is lower-cased before the comparison, so "HTTPS:" and "Mailto:" pass, and a string
// without a scheme fails. Example: "Tel:123" parses to "Tel", which is lowered to "tel" and is in
// the list.
bool is_openable(std::string const& url) {
    char* scheme = g_uri_parse_scheme(url.c_str());
    if (scheme == nullptr)
        return false;
    gchar* lowered_raw = g_ascii_strdown(scheme, -1);
    std::string const lowered = lowered_raw;
    g_free(lowered_raw);
    g_free(scheme);
    return std::find(openable_schemes.begin(), openable_schemes.end(), lowered) !=
           openable_schemes.end();
}

} // namespace

GtkWindowOperations::~GtkWindowOperations() {
    if (m_last_press != nullptr)
        gdk_event_free(m_last_press);
}

// The previous copy is freed before the new one is stored, so only the latest press is kept, and
// the destructor frees the last one.
void GtkWindowOperations::remember_press(GdkEvent const* press) {
    if (m_last_press != nullptr)
        gdk_event_free(m_last_press);
    m_last_press = gdk_event_copy(press);
}

void GtkWindowOperations::run(std::string_view name, nlohmann::json const& args, AnswerFn answer) {
    using namespace shell_op;
    if (name == window_center) {
        center();
    } else if (name == window_show) {
        gtk_widget_show(GTK_WIDGET(m_window));
        gtk_window_present(m_window);
    } else if (name == window_minimize) {
        gtk_window_iconify(m_window);
    } else if (name == window_close) {
        gtk_window_close(m_window);
    } else if (name == window_start_dragging) {
        start_dragging();
    } else if (name == window_toggle_maximize) {
        // A window that may not be maximised ignores the double press.
        if (m_config.maximizable) {
            if (gtk_window_is_maximized(m_window))
                gtk_window_unmaximize(m_window);
            else
                gtk_window_maximize(m_window);
        }
    } else if (name == window_title) {
        answer(BridgeAnswer::success(gtk_window_get_title(m_window)));
        return;
    } else if (name == window_inner_size) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(m_window, &width, &height);
        // Answers the size reported by gtk_window_get_size, for example
        // {"width":800,"height":600}.
        answer(BridgeAnswer::success({{"width", width}, {"height", height}}));
        return;
    } else if (name == window_is_decorated) {
        answer(BridgeAnswer::success(static_cast<bool>(gtk_window_get_decorated(m_window))));
        return;
    } else if (name == dialog_open) {
        // The picker answers later, from its response signal; answer has been moved away, so run
        // must return at once.
        open_picker(m_window, read_picker_options(args), std::move(answer));
        return;
    } else if (name == dialog_message) {
        auto message = read_text_argument(name, args, "message");
        if (auto* refusal = std::get_if<BridgeAnswer>(&message)) {
            answer(*refusal);
            return;
        }
        show_message_box(m_window, m_config.title, std::get<std::string>(message),
                         std::move(answer));
        return;
    } else if (name == opener_open_url) {
        open_url(args, std::move(answer));
        return;
    } else {
        // An unknown name fails with shell_operation_unknown_format filled in with that name.
        answer(
            BridgeAnswer::failure(fmt::format(fmt::runtime(shell_operation_unknown_format), name)));
        return;
    }
    // Only the branches that have not answered reach this line, and each of them gets a single
    // null success.
    answer(BridgeAnswer::success());
}

void GtkWindowOperations::center() {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    // Uses the monitor that holds the window once it has a GdkWindow, otherwise the primary
    // monitor, and then monitor 0. With no monitor at all, the window does not move.
    GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                             : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr)
        return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window, &width, &height);
    // Centres the window in the monitor's work area. Example: with area x=0 and width 1920 and a
    // window 800 wide, x = 0 + (1920-800)/2 = 560.
    gtk_window_move(m_window, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
}

void GtkWindowOperations::start_dragging() {
    // With no remembered press there is nothing to drag from, so nothing moves, but run still
    // sends its success answer.
    if (m_last_press == nullptr)
        return;
    auto const& press = m_last_press->button;
    // The stored button, root coordinates and timestamp are passed so that the move is tied to
    // that press.
    gtk_window_begin_move_drag(m_window, static_cast<int>(press.button),
                               static_cast<int>(press.x_root), static_cast<int>(press.y_root),
                               press.time);
}

void GtkWindowOperations::open_url(nlohmann::json const& args, AnswerFn answer) {
    auto url = read_text_argument(shell_op::opener_open_url, args, "url");
    if (auto* refusal = std::get_if<BridgeAnswer>(&url)) {
        answer(*refusal);
        return;
    }
    auto const& address = std::get<std::string>(url);
    // Outside input: only addresses the system's browser or mail program should handle.
    if (!is_openable(address)) {
        answer(BridgeAnswer::failure(fmt::format(fmt::runtime(url_not_allowed_format), address)));
        return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        // The launch error's message is the answer when one is present; otherwise the address
        // itself is.
        std::string const text = error != nullptr ? error->message : address;
        g_clear_error(&error);
        answer(BridgeAnswer::failure(text));
        return;
    }
    answer(BridgeAnswer::success());
}

} // namespace zy
