// zy-devserver: the installer's page and commands over loopback HTTP, for browser tests,
// scripts and demonstrations. A development tool, not the product.
#include "app/command_table.h"
#include "app/commands.h"
#include "app/main_window_config.h"
#include "app/page_asset_table.h"
#include "app/page_permission_set.h"
#include "app/shell_wiring.h"
#include "core/config.h"
#include "host/install_control_flags.h"
#include "platform/process.h"
#include "shell/devserver/dev_server.h"
#include "shell/devserver/sse_event_hub.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fmt/format.h>

namespace {

// Command-line values. Each optional left unset keeps the built-in setting.
struct Flags {
    int port = 0;
    std::optional<std::string> download_url;
    std::optional<std::string> size_url;
    std::optional<std::string> default_path;
    std::optional<std::string> pick_folder;
    std::optional<std::string> hardware;
    double time_scale = 1.0;
};

// Starts from the product's configuration and overrides only what was given. The download address
// arrives as plain text and is stored as `ScrambledText`. Every duration is scaled, e.g.
// `--time-scale 0.1` makes each one a tenth as long.
zy::InstallerConfig config_from(Flags const& flags) {
    auto config = zy::InstallerConfig::built_in();
    if (flags.download_url)
        config.download_url = zy::ScrambledText::from_plain(*flags.download_url);
    if (flags.size_url)
        config.size_probe_url = *flags.size_url;
    if (flags.default_path)
        config.default_path = *flags.default_path;
    config.durations = config.durations.scaled(flags.time_scale);
    return config;
}

} // namespace

int main(int argc, char** argv) {
    Flags flags;
    CLI::App cli{"Serves the installer's page and commands on 127.0.0.1"};
    // Port 0 lets the system choose; the address actually bound is printed below.
    cli.add_option("--port", flags.port, "Port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535));
    cli.add_option("--download-url", flags.download_url, "Address of the client archive");
    cli.add_option("--size-url", flags.size_url, "Address probed for the archive's size");
    cli.add_option("--default-path", flags.default_path, "Proposed installation folder");
    cli.add_option("--pick-folder", flags.pick_folder,
                   "What the folder picker answers (without it: a cancel)");
    // Only the two profile names are accepted. Without the option, the real measurement answers.
    cli.add_option("--hardware", flags.hardware, "Answer of check_hardware_profile")
        ->check(CLI::IsMember({"LOW_SPECS", "HIGH_SPECS"}));
    cli.add_option("--time-scale", flags.time_scale, "Factor for every duration")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(cli, argc, argv);

    zy::SseEventHub events;
    zy::InstallControlFlags control_flags;
    // The same hub is handed to the services and to the server, so events the commands emit reach
    // the server's clients.
    zy::AppServices services{
        .config = config_from(flags),
        .events = events,
        .flags = control_flags,
        .end_process = [](int status) { zy::platform::end_process(status); },
        .hardware_profile_override = flags.hardware,
    };
    zy::TaskThreads tasks;
    zy::CommandTable table(tasks);
    zy::register_commands(table, services);
    auto const pages = zy::PageAssetTable::built_in();
    auto const permissions = zy::PagePermissionSet::built_in();

    zy::DevServer server(zy::DevServerOptions{.port = flags.port,
                                              .picked_folder = flags.pick_folder,
                                              .window_label = zy::main_window_label},
                         zy::page_lookup(pages), zy::permission_check(permissions),
                         zy::command_handler(table), events);
    // A bind error is printed and ends the process with status 1 before anything is served.
    if (auto error = server.bind()) {
        fmt::print(stderr, "{}\n", *error);
        return 1;
    }
    // The address goes to standard output and is flushed at once. Otherwise a script reading
    // through a pipe would wait on buffered output while `serve` runs.
    fmt::print("{}\n", server.page_address());
    std::fflush(stdout);
    server.serve();
    // Task threads may still be working; nothing is torn down under them.
    zy::platform::end_process(0);
}
