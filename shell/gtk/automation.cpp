/*
 * Opens a web context to WebDriver automation and ties each session to the one existing view. When
 * a session starts, it is given the program's name, and every create-web-view request is answered
 * with that same view. The Driven record holding the view and window lives as long as the signal
 * connection and is deleted by its destroy notifier.
 */
#include "shell/gtk/automation.h"

#include <webkit2/webkit2.h>

namespace zy {

namespace {

struct Driven {
    WebKitWebView* view;
    GtkWidget* window;
};

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Driven*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, g_get_prgname());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), data);
}

} // namespace

void allow_webdriver(WebKitWebContext* context, WebKitWebView* view, GtkWidget* window) {
    auto* driven = new Driven{view, window};
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(on_automation_started), driven,
        [](gpointer data, GClosure*) { delete static_cast<Driven*>(data); }, GConnectFlags{});
    // Swapped, so gtk_widget_destroy receives the window rather than the view that emitted close.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

} // namespace zy
