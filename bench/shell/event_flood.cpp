// The desktop shell under a flood of progress events emitted at loopback speed from a worker
// thread, as the installation run emits them. Prints one JSON line: what the page received,
// its longest wait for a frame, and the memory of the two processes before and during.
#include "app/page_asset_table.h"
#include "app/page_permission_set.h"
#include "app/shell_wiring.h"
#include "core/install_progress_payload.h"
#include "platform/process.h"
#include "shell/desktop_shell.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Also sets emittedFiles in the report: (200000 + 49) / 50 is 4000 file events.
constexpr int flood_events = 200'000;
constexpr int file_event_every = 50;
constexpr auto sample_interval = std::chrono::milliseconds(20);

// Reads the VmRSS line, e.g. "VmRSS:    5120 kB" gives 5120, since stol skips the spaces and stops
// at " kB". Answers 0 when the file cannot be read or has no such line, as for pid 0.
long rss_kib(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

// The web process is a child of this one; its short name is cut at 15 characters.
pid_t web_process() {
    // Walks every /proc entry. Names that are not process ids have no stat file, so the read fails
    // and they are skipped. Answers 0 when nothing matches and the last match when several do.
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(fmt::format("/proc/{}/stat", entry->d_name));
        std::string pid, name, state;
        long parent = 0;
        // Reads the first four stat fields: the pid, the short name in parentheses, the state and
        // the parent pid.
        if (stat >> pid >> name >> state >> parent && parent == getpid() &&
            name.find("WebKitWebProces") != std::string::npos)
            found = std::stoi(pid);
    }
    closedir(proc);
    return found;
}

// Baseline and peak resident memory, in KiB, of this process and the web process. The mutex guards
// them while run is sampling, and main reads them only after joining the sampling thread.
struct MemorySamples {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    long ui_before = 0, web_before = 0, ui_peak = 0, web_peak = 0;

    void run() {
        // Looked up once, when sampling starts, so a web process started later is not followed.
        pid_t const web = web_process();
        {
            std::lock_guard lock(mutex);
            ui_before = ui_peak = rss_kib(getpid());
            web_before = web_peak = rss_kib(web);
        }
        // Samples are taken every 20 ms until stop is set, so a spike shorter than that can be
        // missed.
        while (!stop.load()) {
            std::this_thread::sleep_for(sample_interval);
            std::lock_guard lock(mutex);
            ui_peak = std::max(ui_peak, rss_kib(getpid()));
            web_peak = std::max(web_peak, rss_kib(web));
        }
    }
};

} // namespace

int main() {
    zy::DesktopShell shell;
    auto const pages = zy::PageAssetTable::built_in();
    auto const permissions = zy::PagePermissionSet::built_in();
    MemorySamples memory;
    std::thread sampler;
    std::thread flood;
    std::atomic<double> emit_seconds{0};

    // flood_start answers before the flood begins, so the page can measure while the events
    // arrive. flood_report joins the two threads that flood_start starts, so it has to come after
    // it.
    auto commands = [&](std::string const& name, nlohmann::json const& args, zy::AnswerFn answer) {
        if (name == "flood_start") {
            answer(zy::BridgeAnswer::success());
            sampler = std::thread([&] { memory.run(); });
            flood = std::thread([&] {
                auto const started = std::chrono::steady_clock::now();
                for (int i = 0; i < flood_events; ++i) {
                    zy::emit_install_progress(
                        shell.events(), {100.0 * (i + 1) / flood_events, "DESCARGANDO", "1 MB/s"});
                    // Events 0, 50, 100 and so on are each followed by one file event.
                    if (i % file_event_every == 0)
                        zy::emit_extracting_file(shell.events(), fmt::format("data/{}.bin", i));
                }
                // Times only the emitting loop, not the delivery to the page.
                emit_seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                        .count();
                // Sent after the timing, with a JSON null payload, so the page knows no progress
                // event follows.
                shell.events().emit("flood-done", "null");
            });
            return;
        }
        if (name == "flood_report") {
            // stop has to be set before the join, or the sampler's loop never ends and the join
            // blocks. flood.join then waits out any emission still running.
            memory.stop = true;
            sampler.join();
            flood.join();
            // Starts from the page's own figures, passed as the command's arguments, and adds the
            // emitter's side to them.
            nlohmann::json report = args;
            report["emitted"] = flood_events;
            report["emittedFiles"] = (flood_events + file_event_every - 1) / file_event_every;
            report["emitSeconds"] = emit_seconds.load();
            report["uiRssBeforeKiB"] = memory.ui_before;
            report["uiRssPeakKiB"] = memory.ui_peak;
            report["webRssBeforeKiB"] = memory.web_before;
            report["webRssPeakKiB"] = memory.web_peak;
            fmt::print("{}\n", report.dump());
            zy::platform::end_process(0);
        }
        answer(zy::BridgeAnswer::failure(fmt::format("Command {} not found", name)));
    };

    zy::WindowConfig window;
    window.label = "main";
    window.title = "flood";
    window.width = 900;
    window.height = 800;
    auto const error = shell.run(zy::ShellContext{
        .identifier = "com.zirevuvuza.installer.bench",
        .window = window,
        .page_files = zy::page_lookup(pages),
        .permissions = zy::permission_check(permissions),
        .commands = commands,
    });
    // A shell that cannot start prints its error text to stderr and exits with status 1.
    if (error) {
        fmt::print(stderr, "{}\n", *error);
        return 1;
    }
    return 0;
}
