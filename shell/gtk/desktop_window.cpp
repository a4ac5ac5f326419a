/*
 * Builds the single top-level GTK window and its WebKit view from a ShellContext, and wires the
 * script bridge, navigation guard, event channel and window operations together. The constructor
 * keeps a fixed order: first the web context and asset scheme, then the content manager carrying
 * the bridge script, then the view built on that manager, then signal hookups and window settings.
 * Only after the window is shown does it load the app page. Small helpers set the icon, enable
 * transparency, track presses for drags, pin the zoom and attach the event channel once a load
 * finishes.
 */
#include "shell/gtk/desktop_window.h"

#include "shell/bridge/bridge_token.h"
#include "shell/gtk/app_origin.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/navigation_guard.h"

#include <webkit2/webkit2.h>

#ifdef ZY_TEST_HOOKS
#include "shell/gtk/automation.h"
#endif

namespace zy {

namespace {

// Decodes the icon bytes through a pixbuf loader, and sets the icon only when both the write and
// the close succeed, so truncated or non-image bytes leave the window without one. An empty string
// returns before any loader is made.
void set_icon(GtkWindow* window, std::string const& png) {
    if (png.empty())
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<guchar const*>(png.data()), png.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr))
        gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
    // The unref runs on both the success and failure paths, so the loader never outlives this
    // call.
    g_object_unref(loader);
}

// Transparent pixels need an RGBA visual; without a compositor they show black.
void make_transparent(GtkWidget* window, WebKitWebView* view) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA const clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
}

// Records only single presses of the primary button, not double presses or other buttons, so
// start_dragging has a real press to begin from. Returning FALSE lets the press still reach the
// page.
gboolean remember_press(GtkWidget*, GdkEventButton* press, gpointer operations) {
    if (press->type == GDK_BUTTON_PRESS && press->button == GDK_BUTTON_PRIMARY)
        static_cast<GtkWindowOperations*>(operations)
            ->remember_press(reinterpret_cast<GdkEvent*>(press));
    return FALSE;
}

// Zoom by keys or wheel is undone at once, whatever started it.
void keep_zoom_fixed(WebKitWebView* view, GParamSpec*, gpointer) {
    // Comparing with exactly 1.0 stops the handler from recursing: setting 1.0 fires notify again,
    // but that second call sees 1.0 and does nothing.
    if (webkit_web_view_get_zoom_level(view) != 1.0)
        webkit_web_view_set_zoom_level(view, 1.0);
}

// Attaching only at WEBKIT_LOAD_FINISHED keeps events emitted earlier queued in the channel until
// the page's script is there to receive them. Every finished load attaches the same view again.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer events) {
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<GtkEventChannel*>(events)->attach(view);
}

} // namespace

// The initializers depend on member order: m_operations needs m_window and m_context.window,
// m_router needs m_operations, and m_bridge needs m_router, and the class declares them in that
// order. m_context is moved in first, so these references point at the member copy.
DesktopWindow::DesktopWindow(ShellContext context, GtkEventChannel& events,
                             ShellAutomation automation)
    : m_context(std::move(context)), m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      m_operations(GTK_WINDOW(m_window), m_context.window),
      m_router(m_context.permissions, m_context.commands, events, m_operations),
      m_bridge(m_router, make_bridge_token()) {
    m_web_context = create_web_context();
    register_asset_scheme(m_web_context, m_context.page_files);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // The bridge script has to be on the manager before the view is created with it, so that it is
    // injected into the very first document.
    m_bridge.install(manager, m_context.window.label);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, m_context.window.developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // is-controlled-by-automation is a construct-time property, so this g_object_new call is the
    // only place it can be set.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context,
                                          "user-content-manager", manager, "settings", settings,
                                          "is-controlled-by-automation",
                                          automation == ShellAutomation::WebDriver, nullptr));
    // The view holds its own references to the settings and the manager, so the local ones are
    // released here.
    g_object_unref(settings);
    g_object_unref(manager);

    m_bridge.watch(m_view);
    guard_navigation(m_view);
    watch_view(events);
    configure_window();
#ifdef ZY_TEST_HOOKS
    if (automation == ShellAutomation::WebDriver)
        allow_webdriver(m_web_context, m_view, m_window);
#endif
    // Destroying the window ends the GTK main loop, so closing the window quits the program.
    g_signal_connect(m_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // focused is honoured only when visible is set; a hidden window is neither shown nor
    // presented.
    if (m_context.window.visible) {
        gtk_widget_show_all(m_window);
        if (m_context.window.focused)
            gtk_window_present(GTK_WINDOW(m_window));
    }
    // Loading comes last, so the window is already configured, watched and shown before any page
    // script runs.
    webkit_web_view_load_uri(m_view, app_page_uri);
}

// A persistent profile per user, in folders named after the program's identifier.
WebKitWebContext* DesktopWindow::create_web_context() const {
    // Both folders are the user's data and cache directories joined with the identifier. The paths
    // are freed right after the data manager is constructed with them.
    gchar* data = g_build_filename(g_get_user_data_dir(), m_context.identifier.c_str(), nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), m_context.identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr);
    g_free(data);
    g_free(cache);
    // The web context holds the data manager, so the local reference is dropped here; the caller
    // owns the returned context.
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return web_context;
}

void DesktopWindow::watch_view(GtkEventChannel& events) {
    // &m_operations and &events go to GObject as raw pointers, so both must outlive the view's
    // signals.
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(remember_press), &m_operations);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), &events);
    // Zoom is pinned only when zoom hotkeys are turned off; otherwise no handler is connected and
    // zoom changes stay in effect.
    if (!m_context.window.zoom_hotkeys)
        g_signal_connect(m_view, "notify::zoom-level", G_CALLBACK(keep_zoom_fixed), nullptr);
}

void DesktopWindow::configure_window() {
    auto const& config = m_context.window;
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_role(window, config.label.c_str());
    // A window that may not be resized takes its size from its content's request.
    gtk_window_set_default_size(window, config.width, config.height);
    gtk_widget_set_size_request(GTK_WIDGET(m_view), config.width, config.height);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorated);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    // Focus is always accepted; config.focused only decides whether mapping the window also takes
    // focus.
    gtk_window_set_accept_focus(window, TRUE);
    gtk_window_set_focus_on_map(window, config.focused);
    if (config.centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (config.transparent)
        make_transparent(m_window, m_view);
    set_icon(window, config.icon_png);
    // The view is added last, after its size request is set, so the window's first size comes from
    // the settings above.
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
}

} // namespace zy
