/*
 * Carries out the page's control commands. Pause and resume set the shared pause flag. Abort
 * raises the abort flag, clears the pause, waits out the grace period and ends the process.
 * Launching starts the client launcher found in the target folder.
 */
#include "host/control_commands.h"

#include "core/path_text.h"
#include "platform/file_facts.h"
#include "platform/process.h"

#include <cstdlib>
#include <fmt/format.h>
#include <thread>

namespace zy {

void pause_installation(InstallControlFlags& flags) {
    flags.paused.store(true);
}

void resume_installation(InstallControlFlags& flags) {
    flags.paused.store(false);
}

void abort_app(InstallControlFlags& flags, std::chrono::milliseconds grace,
               std::function<void(int)> const& end_process) {
    flags.abort_requested.store(true);
    flags.paused.store(false);
    // The wait gives a run that has just seen the abort time to record it before end_process runs.
    std::this_thread::sleep_for(grace);
    end_process(0);
    // `end_process` does not return in the product; a seam that does must not let us go on.
    std::abort();
}

std::optional<std::string> launch_client(std::string const& target_path) {
    std::string const launcher = join_path(target_path, "Launcher.exe");
    // Checked first, so a missing launcher gets its own message instead of the start-failure text.
    if (!platform::exists_following_links(launcher))
        return std::string(launcher_not_found_text);
    if (auto error = platform::start_detached(launcher))
        return fmt::format(fmt::runtime(launcher_start_failed_format), *error);
    return std::nullopt;
}

} // namespace zy
