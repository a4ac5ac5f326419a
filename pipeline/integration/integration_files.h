#pragma once

#include <string>
#include <string_view>

namespace zy {

inline constexpr char const* launcher_file_name = "Launcher.exe";
inline constexpr char const* icon_file_name = "Main.ico";
inline constexpr char const* uninstaller_file_name = "Desinstalar Zy Valtoria.vbs";
inline constexpr char const* shortcut_script_file_name = "temp_os_link.ps1";

// The four files of the integration, each the target folder joined with its name.
struct IntegrationPaths {
    std::string target_folder;
    std::string launcher;
    std::string icon;
    std::string uninstaller;
    std::string shortcut_script;
};

IntegrationPaths integration_paths(std::string const& target_folder);

// The uninstaller's bytes: a UTF-16 little-endian byte-order mark, then its text in UTF-16
// little-endian, the target folder in it with its single quotes doubled.
std::string uninstaller_file_bytes(std::string_view target_folder);

// The shortcut script's bytes: UTF-8 without a byte-order mark, every path in it with its
// single quotes doubled.
std::string shortcut_script_bytes(IntegrationPaths const& paths);

} // namespace zy
