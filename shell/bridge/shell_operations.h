#pragma once

#include "shell/shell_context.h"

#include <string_view>

namespace zy {

// Names of the shell's own operations, as the page calls them through `invoke`. Every name of
// the shell has an area and a dot; the program's commands never do.
namespace shell_op {
inline constexpr std::string_view window_center = "window.center";
inline constexpr std::string_view window_show = "window.show";
inline constexpr std::string_view window_minimize = "window.minimize";
inline constexpr std::string_view window_close = "window.close";
inline constexpr std::string_view window_start_dragging = "window.start_dragging";
inline constexpr std::string_view window_toggle_maximize = "window.toggle_maximize";
inline constexpr std::string_view window_title = "window.title";
inline constexpr std::string_view window_inner_size = "window.inner_size";
inline constexpr std::string_view window_is_decorated = "window.is_decorated";
inline constexpr std::string_view event_listen = "event.listen";
inline constexpr std::string_view event_unlisten = "event.unlisten";
inline constexpr std::string_view event_emit = "event.emit";
inline constexpr std::string_view dialog_open = "dialog.open";
inline constexpr std::string_view dialog_message = "dialog.message";
inline constexpr std::string_view dialog_confirm = "dialog.confirm";
inline constexpr std::string_view opener_open_url = "opener.open_url";
} // namespace shell_op

bool is_shell_operation(std::string_view name);

// The options of the open picker, read from the page's `options` record.
struct FolderPickerOptions {
    bool directory = false;
    std::string default_path;
};

// What one transport does for the operations that touch the window and the desktop. Every
// call is answered exactly once; `run` is only given names the permission set allows.
class ShellOperations {
  public:
    virtual ~ShellOperations() = default;
    virtual void run(std::string_view name, nlohmann::json const& args, AnswerFn answer) = 0;
};

} // namespace zy
