#pragma once

#include <string>

namespace zy {

// Leaves the uninstaller in the target folder and has PowerShell make the desktop shortcut and
// the entry in the list of installed programs. Every failure is ignored: this cannot fail an
// installation.
void integrate_with_windows(std::string const& target_folder);

} // namespace zy
