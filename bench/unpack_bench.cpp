// Times the unpacking phase against the standard tools on the same archive, interleaved in
// one run, and writes the figures as a Markdown report. Not run by the test command.

// The frame header reader is part of the library's advanced interface.
#define ZSTD_STATIC_LINKING_ONLY

#include "core/event_sink.h"
#include "host/install_control_flags.h"
#include "pipeline/unpack/tar_reader.h"
#include "pipeline/unpack/unpack_client_archive.h"
#include "pipeline/unpack/zstd_stream.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace {

namespace fs = std::filesystem;
using zy::EventSink;

// Also the lower bound that --pairs accepts.
constexpr int minimum_pairs = 5;
// Goals compare against the median of the per-round ratios of the phase's time over the tool's
// time. 0.8 against bsdtar means the phase may take at most 80% of bsdtar's time.
constexpr double goal_against_bsdtar = 0.8;
constexpr double goal_against_decompression = 1.2;
// Added to the frame window to form the memory goal; e.g. an 8 MiB window gives 24 MiB.
constexpr double memory_allowance_mib = 16;
constexpr double mib = 1024.0 * 1024.0;

// Takes the phase's events and drops them, so no page is involved in the timing.
class DiscardingSink final : public EventSink {
  public:
    void emit(std::string_view, std::string) override {}
};

struct Command {
    std::string name;
    // Runs in a child process, into the given folder; answers the exit status.
    std::function<int(std::string const& folder)> run;
};

struct Run {
    double seconds = 0;
    double peak_mib = 0;
};

struct ArchiveFacts {
    std::uintmax_t compressed_bytes = 0;
    std::uint64_t window_bytes = 0;
    std::uint64_t entries = 0;
    std::uint64_t unpacked_bytes = 0;
};

// Runs in the forked child and replaces it with the tool, which execvp looks up on PATH. With
// discard_output, stdout is sent to /dev/null first. Reaching return 127 means execvp failed,
// which run_once then reports as a failure.
int exec_tool(std::vector<std::string> arguments, bool discard_output) {
    if (discard_output) {
        int const null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
    }
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    return 127;
}

// Empties and recreates the folder and calls sync before the clock starts. Fork, run and wait4 are
// then timed together. A non-zero or abnormal exit throws and stops the whole benchmark.
Run run_once(Command const& command, std::string const& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    ::sync();
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = ::fork();
    // The child hands the command's answer straight to _exit, so an in-process command and an
    // exec'd tool end the same way.
    if (child == 0)
        ::_exit(command.run(folder));
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    auto const end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(fmt::format("{} failed (status {})", command.name, status));
    // ru_maxrss is in KiB on Linux, so dividing by 1024 gives MiB.
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0};
}

// Takes its argument by value, so sorting leaves the caller's list alone. Example: {3, 1, 2} gives
// 2, and {1, 2, 3, 4} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Gathers the report's archive figures: the file size, the window from the first zstd frame
// header, and the entry count and unpacked size from one full pass of the tar reader.
ArchiveFacts archive_facts(std::string const& archive) {
    ArchiveFacts facts;
    facts.compressed_bytes = fs::file_size(archive);
    std::ifstream in(archive, std::ios::binary);
    char header[ZSTD_FRAMEHEADERSIZE_MAX] = {};
    in.read(header, sizeof header);
    ZSTD_frameHeader frame{};
    // Returns 0 only when a complete header was read. Otherwise window_bytes stays 0 and the
    // memory goal is the allowance alone.
    if (ZSTD_getFrameHeader(&frame, header, static_cast<std::size_t>(in.gcount())) == 0)
        facts.window_bytes = frame.windowSize;
    auto opened = zy::ZstdStream::open(archive);
    // std::get throws std::bad_variant_access when open answered its other alternative, which ends
    // the benchmark before any round runs.
    auto& stream = *std::get<std::unique_ptr<zy::ZstdStream>>(opened);
    zy::TarReader reader(stream);
    for (auto next = reader.next_entry(); next.entry; next = reader.next_entry()) {
        ++facts.entries;
        facts.unpacked_bytes += next.entry->sparse ? next.entry->real_size : next.entry->size;
    }
    return facts;
}

std::string machine_text() {
    utsname name{};
    ::uname(&name);
    return fmt::format("{} {}, {} hardware threads", name.sysname, name.release,
                       std::thread::hardware_concurrency());
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Times the unpacking phase against GNU tar, bsdtar and zstd on one archive, "
                 "interleaved, and writes a Markdown report"};
    std::string archive;
    std::string work_folder = "unpack-bench-work";
    std::string report_path = "bench/results-unpack.md";
    int pairs = minimum_pairs;
    app.add_option("--archive", archive, "cliente.tar.zst to unpack (tools/make-client-archive)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--work", work_folder, "scratch folder for the unpacked trees");
    app.add_option("--report", report_path, "Markdown report to write");
    app.add_option("--pairs", pairs, "rounds of all commands (at least 5)")
        ->check(CLI::Range(minimum_pairs, 1000));
    CLI11_PARSE(app, argc, argv);

    std::string const archive_path = fs::absolute(archive).string();
    // Order matters. Index 0 is the phase, against which every ratio is taken, and the goals read
    // index 2 (bsdtar) and index 3 (zstd -dc).
    std::vector<Command> const commands = {
        {"unpack_client_archive",
         [&](std::string const& folder) {
             DiscardingSink events;
             zy::InstallControlFlags flags;
             auto failure = zy::unpack_client_archive(events, flags, std::chrono::milliseconds(50),
                                                      archive_path, folder);
             if (failure)
                 std::fprintf(stderr, "%s\n", failure->c_str());
             // A failure text goes to stderr and becomes exit status 1, which run_once turns into
             // an exception.
             return failure ? 1 : 0;
         }},
        {"tar -I zstd -xf",
         [&](std::string const& folder) {
             return exec_tool({"tar", "-I", "zstd", "-xf", archive_path, "-C", folder}, false);
         }},
        {"bsdtar -xf",
         [&](std::string const& folder) {
             return exec_tool({"bsdtar", "-xf", archive_path, "-C", folder}, false);
         }},
        {"zstd -dc > /dev/null",
         [&](std::string const&) {
             // Decompresses only and discards the output, giving the ceiling the phase is measured
             // against.
             return exec_tool({"zstd", "-dc", archive_path}, true);
         }},
    };

    ArchiveFacts const facts = archive_facts(archive_path);
    std::vector<std::vector<Run>> runs(commands.size());
    for (int round = 0; round < pairs; ++round) {
        // Each round starts with a different command, so no one always runs on a cold cache.
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // Example with four commands: round 0 runs 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0.
            // Each command still runs once per round, so runs[c][r] is always round r.
            std::size_t const which = (i + static_cast<std::size_t>(round)) % commands.size();
            runs[which].push_back(run_once(commands[which], fs::absolute(work_folder).string()));
            std::fprintf(stderr, "round %d: %-24s %.2f s\n", round + 1,
                         commands[which].name.c_str(), runs[which].back().seconds);
        }
    }
    std::error_code ignored;
    fs::remove_all(work_folder, ignored);

    // unpacked_bytes / (mib * 1024) gives GiB.
    std::string report = fmt::format(
        "# Unpacking benchmark\n\nMachine: {}. Archive: {} entries, {:.2f} GiB unpacked, "
        "{:.0f} MiB compressed, frame window {:.1f} MiB. {} rounds of all four commands, the "
        "order rotated each round; written by `bench/unpack_bench`.\n\n",
        machine_text(), facts.entries, facts.unpacked_bytes / (mib * 1024),
        facts.compressed_bytes / mib, facts.window_bytes / mib, pairs);
    report += "| Command | Median wall time (s) | Fastest (s) | Slowest (s) | Peak RSS (MiB) |\n"
              "|---|---|---|---|---|\n";
    double ours_peak = 0;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> seconds;
        double peak = 0;
        for (auto const& run : runs[c]) {
            seconds.push_back(run.seconds);
            peak = std::max(peak, run.peak_mib);
        }
        // Only the phase's peak is checked against the memory goal.
        if (c == 0)
            ours_peak = peak;
        report += fmt::format("| `{}` | {:.2f} | {:.2f} | {:.2f} | {:.1f} |\n", commands[c].name,
                              median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                              *std::max_element(seconds.begin(), seconds.end()), peak);
    }
    report += "\n| Ratio, round by round | Median | Rounds |\n|---|---|---|\n";
    std::vector<double> medians(commands.size());
    // Starts at 1, since each tool is compared with the phase. medians[0] stays 0 and is never
    // reported.
    for (std::size_t c = 1; c < commands.size(); ++c) {
        std::vector<double> ratios;
        std::string rounds;
        for (std::size_t r = 0; r < runs[c].size(); ++r) {
            // Above 1, the phase was slower than the tool in that round; e.g. 12 s against 10 s
            // gives 1.20.
            ratios.push_back(runs[0][r].seconds / runs[c][r].seconds);
            rounds += fmt::format("{}{:.2f}", r ? ", " : "", ratios.back());
        }
        medians[c] = median(ratios);
        report +=
            fmt::format("| phase / `{}` | {:.2f} | {} |\n", commands[c].name, medians[c], rounds);
    }
    // The frame window in MiB plus the allowance.
    double const memory_goal = facts.window_bytes / mib + memory_allowance_mib;
    auto const verdict = [](bool met) { return met ? "met" : "not met"; };
    report += fmt::format(
        "\nGoals: phase at most {:.1f} × bsdtar: {:.2f}, {}; within {:.1f} × the decompression "
        "ceiling: {:.2f}, {}; peak memory at most the window plus {:.0f} MiB ({:.1f} MiB): "
        "{:.1f} MiB, {}.\n",
        goal_against_bsdtar, medians[2], verdict(medians[2] <= goal_against_bsdtar),
        goal_against_decompression, medians[3], verdict(medians[3] <= goal_against_decompression),
        memory_allowance_mib, memory_goal, ours_peak, verdict(ours_peak <= memory_goal));
    // The same text goes to the --report file and to stdout.
    std::ofstream(report_path) << report;
    std::fputs(report.c_str(), stdout);
    return 0;
}
