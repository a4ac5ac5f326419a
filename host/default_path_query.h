#pragma once

#include "core/config.h"

#include <string>

namespace zy {

inline constexpr char const* windows_default_folder =
    "C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full";
// Where the stand-in proposes to install, below the user's home folder.
inline constexpr char const* home_relative_default_folder =
    "Juegos/Zy Valtoria - Revadaru 3.7 Cliente Full";

// The folder proposed to the user: the configured one, or else the platform's own. It is not
// checked, created or adapted to the machine.
std::string get_default_path(InstallerConfig const& config);

} // namespace zy
