// zy-installer: the installer's one window. Reads no command line, environment or file.
#include "app/app_identity.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/main_window_config.h"
#include "app/page_asset_table.h"
#include "app/page_permission_set.h"
#include "app/shell_wiring.h"
#include "core/config.h"
#include "host/install_control_flags.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "shell/desktop_shell.h"

#include <cstring>
#include <fmt/format.h>

namespace {

// The stack size requested for the thread that builds `AppContext`. The failure message states the
// same size, so the two change together.
constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
constexpr char const* context_thread_name = "app-context";
constexpr char const* thread_failed_format = "unable to create thread with 8MiB stack: {}\n";
constexpr char const* context_failed_text = "creating the application context failed\n";
constexpr char const* run_failed_format = "error while running the application: {}\n";
// Shared by all three failure paths below.
constexpr int startup_failure_status = 101;

// Everything the window is built from. Built before the window exists, on a thread with a
// large stack: it holds the whole page and the permission tables.
struct AppContext {
    zy::PageAssetTable pages = zy::PageAssetTable::built_in();
    zy::PagePermissionSet permissions = zy::PagePermissionSet::built_in();
    zy::WindowConfig window = zy::main_window_config();
};

// Without `ZY_TEST_HOOKS` the arguments are ignored and automation stays off. With it, any
// argument equal to `--automation` selects WebDriver control.
zy::ShellAutomation automation_requested([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef ZY_TEST_HOOKS
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0)
            return zy::ShellAutomation::WebDriver;
#endif
    return zy::ShellAutomation::Off;
}

} // namespace

int main(int argc, char** argv) {
    zy::DesktopShell shell;

    zy::InstallControlFlags flags;
    // The services' event sink is the shell's own, so commands emit through the shell.
    // `hardware_profile_override` stays empty, so the real measurement answers.
    zy::AppServices services{
        .config = zy::InstallerConfig::built_in(),
        .events = shell.events(),
        .flags = flags,
        .end_process = [](int status) { zy::platform::end_process(status); },
    };
    zy::TaskThreads tasks;
    zy::CommandTable table(tasks);
    zy::register_commands(table, services);

    // The context is created inside the thread and read here only after the call returns. Any
    // exception during construction is swallowed and shows up as `built` staying false.
    std::optional<AppContext> context;
    bool built = false;
    auto const thread_error =
        zy::platform::run_on_thread_with_stack(context_thread_name, context_stack_bytes, [&] {
            try {
                context.emplace();
                built = true;
            } catch (...) {
            }
        });
    // Thread creation failing and construction failing are told apart by these two checks, each
    // with its own message.
    if (thread_error) {
        fmt::print(stderr, thread_failed_format, *thread_error);
        return startup_failure_status;
    }
    if (!built) {
        fmt::print(stderr, context_failed_text);
        return startup_failure_status;
    }

    // The shell reaches `context` and `table` through references captured by the wiring functions.
    // Both live on this stack until the process ends.
    auto const run_error = shell.run(
        zy::ShellContext{
            .identifier = std::string(zy::AppIdentity::identifier),
            .window = context->window,
            .page_files = zy::page_lookup(context->pages),
            .permissions = zy::permission_check(context->permissions),
            .commands = zy::command_handler(table),
        },
        automation_requested(argc, argv));
    if (run_error) {
        fmt::print(stderr, run_failed_format, *run_error);
        return startup_failure_status;
    }
    // Task threads may still be working (the window closed during a run): nothing is torn
    // down under them.
    zy::platform::end_process(0);
}
