#pragma once

#include "host/install_control_flags.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zy {

inline constexpr char const* launcher_not_found_text = "No se encontró Launcher.exe";
inline constexpr char const* launcher_start_failed_format = "Error al abrir Launcher: {}";

void pause_installation(InstallControlFlags& flags);
void resume_installation(InstallControlFlags& flags);

// Raises the abort, lifts the pause (in that order, so that a run waiting in its pause sees
// the abort first), gives a running installation `grace` to record the abort and end the
// process itself, then ends the process with status 0. Never returns.
[[noreturn]] void abort_app(InstallControlFlags& flags, std::chrono::milliseconds grace,
                            std::function<void(int)> const& end_process);

// Starts "Launcher.exe" of the target folder as an independent process. Answers an error text
// when it is missing or cannot be started.
std::optional<std::string> launch_client(std::string const& target_path);

} // namespace zy
