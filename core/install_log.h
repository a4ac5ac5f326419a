#pragma once

#include <string_view>

namespace zy {

inline constexpr std::string_view install_log_file_name = "zy_installer_log.txt";

// The plain-text record of installation runs in the target folder. Writing it never fails
// anything: a line that cannot be written is lost silently.
namespace InstallLog {

void append_line(std::string_view target_folder, std::string_view message);

} // namespace InstallLog

} // namespace zy
