#pragma once

#include "shell/shell_context.h"

namespace zy {

inline constexpr char const* main_window_label = "main";
inline constexpr char const* main_window_title = "Zy Valtoria - Asistente de Instalación";

// `MainWindowConfig`: the settings of the one window, `main`, with its built-in icon.
WindowConfig main_window_config();

} // namespace zy
