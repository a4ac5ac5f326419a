// The yardstick for the installer's start-up: a bare WebKitGTK window that serves the same
// page from memory, with the least bridge that lets the page's first command out.
#include "app/page_asset_table.h"

#include <gtk/gtk.h>
#include <spawn.h>
#include <webkit2/webkit2.h>

extern char** environ;

namespace {

// Injected into the top frame before the page's scripts run. It gives the page an
// appBridge.core.invoke that posts the command name to the bench handler and resolves to null at
// once, without waiting for any answer.
constexpr char const* bridge_stub =
    "window.appBridge = { core: { invoke: (cmd) => {"
    " window.webkit.messageHandlers.bench.postMessage(cmd); return Promise.resolve(null); } } };";

// Answers bench: requests from the built-in asset table, keyed by the path of the request URI,
// such as /index.html. An unknown path finishes with G_IO_ERROR_NOT_FOUND.
void serve(WebKitURISchemeRequest* request, gpointer table) {
    auto file = static_cast<zy::PageAssetTable const*>(table)->find(
        webkit_uri_scheme_request_get_path(request));
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // g_bytes_new copies the file bytes into the new GBytes.
    GBytes* bytes = g_bytes_new(file->bytes.data(), file->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->bytes.size()),
                                     file->content_type.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Any message on the bench handler starts ./Launcher.exe from the working folder. The message
// content and the spawn result are not looked at.
void start_launcher(WebKitUserContentManager*, JSCValue*, gpointer) {
    char program[] = "./Launcher.exe";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // Static, so the table outlives the scheme handler that receives its address. The const_cast
    // only fits the gpointer parameter, and serve treats the table as const again.
    static zy::PageAssetTable const table = zy::PageAssetTable::built_in();

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bench", serve,
                                           const_cast<zy::PageAssetTable*>(&table), nullptr);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(bridge_stub, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // This name must match the bench in the stub's messageHandlers and the detail of the signal
    // below.
    webkit_user_content_manager_register_script_message_handler(manager, "bench");
    g_signal_connect(manager, "script-message-received::bench", G_CALLBACK(start_launcher),
                     nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 800);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", manager, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    // Uses the bench scheme registered above, so the page is served from memory.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_main();
    return 0;
}
