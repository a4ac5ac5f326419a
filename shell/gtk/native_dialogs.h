#pragma once

#include "shell/bridge/shell_operations.h"

typedef struct _GtkWindow GtkWindow;

namespace zy {

// The native folder or file picker, modal to `parent`: the chosen path, or null on a cancel.
void open_picker(GtkWindow* parent, FolderPickerOptions const& options, AnswerFn answer);

// A native message box with one button; answers null once it is dismissed.
void show_message_box(GtkWindow* parent, std::string const& title, std::string const& message,
                      AnswerFn answer);

} // namespace zy
