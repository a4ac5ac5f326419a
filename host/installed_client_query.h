#pragma once

#include <string>

namespace zy {

// Whether a client seems installed in `target_path`: something (file or folder, links
// followed) named "Launcher.exe" or "Main.exe" is there. Any failure to look counts as absent.
bool check_if_installed(std::string const& target_path);

} // namespace zy
