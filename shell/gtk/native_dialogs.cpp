/*
 * Opens GTK file or folder pickers and message boxes, modal to a parent, and answers each through
 * its AnswerFn once the dialog responds. The answer function is moved to the heap and passed to
 * the response signal as user data. The shared on_response reads the chosen path only for pickers,
 * then destroys the dialog, calls the answer and deletes it.
 */
#include "shell/gtk/native_dialogs.h"

#include <gtk/gtk.h>

namespace zy {

namespace {

constexpr char const* picker_folder_title = "Seleccionar carpeta";
constexpr char const* picker_file_title = "Abrir";
constexpr char const* cancel_label = "_Cancelar";
constexpr char const* accept_label = "_Aceptar";

// Keeps the answer alive until the dialog responds.
void on_response(GtkDialog* dialog, gint response, gpointer data, bool is_picker) {
    auto* answer = static_cast<AnswerFn*>(data);
    nlohmann::json value = nullptr;
    if (is_picker && response == GTK_RESPONSE_ACCEPT) {
        if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            value = path;
            g_free(path);
        }
    }
    // The path was already copied into value and freed above, so nothing is read from the dialog
    // after it is destroyed.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*answer)(BridgeAnswer::success(std::move(value)));
    delete answer;
}

} // namespace

void open_picker(GtkWindow* parent, FolderPickerOptions const& options, AnswerFn answer) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        options.directory ? picker_folder_title : picker_file_title, parent,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        cancel_label, GTK_RESPONSE_CANCEL, accept_label, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The default path is applied only when it names an existing directory; a file path or a
    // missing folder leaves GTK's own starting folder.
    if (!options.default_path.empty() &&
        g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.default_path.c_str());
    // The + turns the capture-less lambda into a plain function pointer that G_CALLBACK accepts.
    // The heap AnswerFn is its user data and is deleted inside on_response.
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         on_response(d, response, data, true);
                     }),
                     new AnswerFn(std::move(answer)));
    gtk_widget_show(dialog);
}

void show_message_box(GtkWindow* parent, std::string const& title, std::string const& message,
                      AnswerFn answer) {
    // Passing the message through "%s" keeps any percent signs in it from being read as format
    // directives.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         on_response(d, response, data, false);
                     }),
                     new AnswerFn(std::move(answer)));
    gtk_widget_show(dialog);
}

} // namespace zy
