/*
 * Fixed settings of the 900 × 800 window: centred, not resizable, undecorated and transparent.
 * Developer tools are on only when `NDEBUG` is undefined, and the embedded PNG is copied in as the
 * icon.
 */
#include "app/main_window_config.h"

#include "app/embedded_icon.h"

namespace zy {

WindowConfig main_window_config() {
    return WindowConfig{
        .label = main_window_label,
        .title = main_window_title,
        .width = 900,
        .height = 800,
        .centered = true,
        .resizable = false,
        .maximizable = false,
        .decorated = false,
        .transparent = true,
        .visible = true,
        .focused = true,
        .skip_taskbar = false,
        .zoom_hotkeys = false,
#ifdef NDEBUG
        .developer_tools = false,
#else
        .developer_tools = true,
#endif
        .icon_png = std::string(embedded::window_icon_png),
    };
}

} // namespace zy
