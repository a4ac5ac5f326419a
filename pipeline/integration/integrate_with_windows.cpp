#include "pipeline/integration/integrate_with_windows.h"

#include "pipeline/integration/integration_files.h"
#include "platform/child_process.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace zy {

namespace {

constexpr char const* powershell_program = "powershell";

// Replaces whatever file was at `path`. Whether the bytes arrived is not looked at: nothing in
// this phase may fail the installation.
void write_file_replacing(std::string const& path, std::string const& bytes) {
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (file)
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void integrate_with_windows(std::string const& target_folder) {
    // The system would read such a folder text only up to the NUL: every file below would be
    // written or deleted in another place. No file of this phase can be made there.
    if (target_folder.find('\0') != std::string::npos)
        return;

    IntegrationPaths const paths = integration_paths(target_folder);

    write_file_replacing(paths.uninstaller, uninstaller_file_bytes(target_folder));
    write_file_replacing(paths.shortcut_script, shortcut_script_bytes(paths));

    std::vector<std::string> const arguments{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                             paths.shortcut_script};
    // Neither a PowerShell that cannot be started nor one that fails changes anything here.
    static_cast<void>(platform::run_and_wait(powershell_program, arguments));

    std::error_code ignored;
    std::filesystem::remove(paths.shortcut_script, ignored);
}

} // namespace zy
