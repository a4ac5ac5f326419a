// The download phase against `curl -s -o` on loopback: one archive served by nginx, fetched by
// each in turn (A B A B ...), into fresh files, with throughput, peak memory and progress
// events per second. Writes a Markdown report.
//
//   download_bench [--size-mib 1024] [--pairs 5] [--report bench/results-download.md]
//
// Each download runs in a process of its own so that its peak memory is its own.

#include "core/path_text.h"
#include "pipeline/download/download_client_archive.h"
#include "platform/process.h"
#include "tests/support/child_process.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts events the way a transport sees them: the serialised payload arrives, is handed on.
class CountingEventSink final : public zy::EventSink {
  public:
    // The event name is ignored. Each payload adds one to the count and its length to the byte
    // total, with relaxed ordering since no other memory depends on these counters.
    void emit(std::string_view, std::string payload_json) override {
        m_count.fetch_add(1, std::memory_order_relaxed);
        m_bytes.fetch_add(payload_json.size(), std::memory_order_relaxed);
    }
    std::uint64_t count() const { return m_count.load(); }

  private:
    std::atomic<std::uint64_t> m_count{0};
    std::atomic<std::uint64_t> m_bytes{0};
};

// Child mode: one download phase with the product's durations; prints "events seconds".
int run_one_download(std::string const& url, std::string const& folder) {
    CountingEventSink events;
    zy::InstallControlFlags flags;
    // Default, unscaled durations.
    zy::Durations const durations{};
    std::function<void(int)> const end_process = zy::platform::end_process;
    // The archive lands in the given folder as `cliente.tar.zst`, the file whose size the parent
    // checks.
    zy::InstallRun run;
    run.target_folder = folder;
    run.archive_path = zy::join_path(folder, "cliente.tar.zst");
    run.download_url = url;
    // Timing covers only the phase itself, not process startup; the parent uses it for events per
    // second.
    auto const started = Clock::now();
    auto const failure = zy::download_client_archive(run, {events, flags, durations, end_process});
    double const seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (failure) {
        std::fprintf(stderr, "download failed: %s\n", failure->c_str());
        return 1;
    }
    // Output is "events seconds", e.g. "1200 3.500000", which the parent reads back with `sscanf`.
    std::printf("%llu %.6f\n", static_cast<unsigned long long>(events.count()), seconds);
    return 0;
}

// One child's wall time, its peak resident memory in KiB as `ru_maxrss` reports it on Linux, and
// its standard output.
struct Measured {
    double seconds = 0;
    long peak_kib = 0;
    std::string output;
};

// Runs `argv` to its end; wall time, peak resident memory and its standard output.
Measured measure(std::vector<std::string> const& argv) {
    // The child's standard output is redirected to the pipe's write end, and the child closes the
    // read end it inherits.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> args;
    for (auto const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    auto const started = Clock::now();
    // `posix_spawnp` searches `PATH`, so `curl` is found without a full path.
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    // The parent closes its own write end after spawning. Otherwise `read` below would never see
    // end of file once the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    Measured measured;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        measured.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    // `wait4` both reaps the child and fills its resource usage, which gives the peak memory. The
    // wall time includes process startup and teardown.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    measured.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    measured.peak_kib = usage.ru_maxrss;
    // A child killed by a signal, or one ending with a non-zero status, makes the whole benchmark
    // throw.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
    return measured;
}

// The fixed seed 7 makes every run serve the same bytes. Blocks are 2^19 words of 8 bytes, i.e. 4
// MiB, and the last one is cut short: 10 MiB is written as 4, 4 and 2 MiB.
void write_random_file(fs::path const& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 19);
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block)
            word = random();
        auto const want = std::min<std::uint64_t>(block.size() * 8, size - written);
        out.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(want));
        written += want;
    }
}

// Sorts a copy. For an even count it averages the two middle values, e.g. {3, 1, 4, 2} gives (2 +
// 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t const middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Download phase against curl on loopback (nginx), interleaved"};
    std::uint64_t size_mib = 1024;
    int pairs = 5;
    std::string report = "bench/results-download.md";
    std::vector<std::string> child;
    app.add_option("--size-mib", size_mib, "Archive size in MiB");
    app.add_option("--pairs", pairs, "Number of A B pairs (at least 5 for a figure)");
    app.add_option("--report", report, "Markdown report to write");
    app.add_option("--child-download", child, "Internal: URL FOLDER")->expected(2);
    CLI11_PARSE(app, argc, argv);
    // With `--child-download URL FOLDER` the same binary runs one download and exits; the parent
    // starts itself this way.
    if (!child.empty())
        return run_one_download(child[0], child[1]);

    // Working files go under a folder named with the process id, so concurrent runs do not share
    // one.
    fs::path const work = fs::temp_directory_path() / fmt::format("zy-bench-{}", ::getpid());
    fs::create_directories(work / "served");
    fs::create_directories(work / "nginx");
    // Bytes from MiB, e.g. the default 1024 gives 1,073,741,824 bytes.
    std::uint64_t const size = size_mib * 1024 * 1024;
    std::fprintf(stderr, "writing a %llu MiB archive\n", static_cast<unsigned long long>(size_mib));
    write_random_file(work / "served" / "cliente.tar.zst", size);

    int const port = zy::testing::free_loopback_port();
    pid_t nginx = 0;
    // The nginx helper script is found through `ZY_SOURCE_DIR` and gets the served folder, the
    // port and its own working folder as arguments. Its start is judged only by the port beginning
    // to listen.
    std::string const script = fs::path(ZY_SOURCE_DIR) / "tools" / "nginx-serve.sh";
    std::string const port_text = std::to_string(port);
    std::string const served = (work / "served").string();
    std::string const nginx_work = (work / "nginx").string();
    char* nginx_args[] = {const_cast<char*>(script.c_str()), const_cast<char*>(served.c_str()),
                          const_cast<char*>(port_text.c_str()),
                          const_cast<char*>(nginx_work.c_str()), nullptr};
    ::posix_spawn(&nginx, script.c_str(), nullptr, nullptr, nginx_args, environ);
    if (!zy::testing::wait_until_listening(port, 30'000)) {
        fmt::print(stderr, "nginx did not start on port {}\n", port);
        return 1;
    }

    std::string const url = fmt::format("http://127.0.0.1:{}/cliente.tar.zst", port);
    // The benchmark's own executable, re-run as the A child.
    std::string const self = fs::canonical("/proc/self/exe").string();
    fs::path const target = work / "target";
    std::vector<double> ratios, phase_rates, curl_rates, events_per_second;
    long phase_peak = 0, curl_peak = 0;
    std::uint64_t events = 0;
    // Each measurement empties the target first, so both tools write a fresh file; within a pair A
    // always runs before B.
    for (int pair = 0; pair < pairs; ++pair) {
        fs::remove_all(target);
        fs::create_directories(target);
        Measured const a = measure({self, "--child-download", url, target.string()});
        unsigned long long pair_events = 0;
        double inner_seconds = 0;
        // Reads the child's "events seconds" line. The inner seconds exclude process startup,
        // unlike `a.seconds`.
        std::sscanf(a.output.c_str(), "%llu %lf", &pair_events, &inner_seconds);
        // A size mismatch stops the benchmark before any figure of that pair is recorded.
        if (fs::file_size(target / "cliente.tar.zst") != size)
            throw std::runtime_error("the phase's archive has the wrong size");

        fs::remove_all(target);
        fs::create_directories(target);
        Measured const b = measure({"curl", "-s", "-o", (target / "curl.out").string(), url});
        if (fs::file_size(target / "curl.out") != size)
            throw std::runtime_error("curl's file has the wrong size");

        double const mib = static_cast<double>(size) / (1024 * 1024);
        phase_rates.push_back(mib / a.seconds);
        curl_rates.push_back(mib / b.seconds);
        // Seconds of B over seconds of A equals throughput of A over throughput of B. For example,
        // A in 2 s and B in 2.5 s gives 1.25, meaning A was faster.
        ratios.push_back(b.seconds / a.seconds);
        events_per_second.push_back(static_cast<double>(pair_events) / inner_seconds);
        // The event count in the report is the last pair's, while the peaks are maxima over all
        // pairs.
        events = pair_events;
        phase_peak = std::max(phase_peak, a.peak_kib);
        curl_peak = std::max(curl_peak, b.peak_kib);
        std::fprintf(
            stderr, "pair %d: phase %.0f MiB/s, curl %.0f MiB/s, ratio %.3f, %llu events\n",
            pair + 1, mib / a.seconds, mib / b.seconds, b.seconds / a.seconds, pair_events);
    }
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    // Removed only after nginx has been stopped and reaped, taking the archive and every download
    // with it.
    fs::remove_all(work);

    std::string text = fmt::format(
        "# Download phase against curl, nginx on loopback\n\n"
        "Archive: {} MiB of random bytes. A = the download phase (product durations, every "
        "progress event serialised and handed to a counting sink), B = `curl -s -o FILE URL`; "
        "each in its own process, into a fresh file, interleaved A B for {} pairs.\n\n"
        "| Pair | A MiB/s | B MiB/s | ratio A/B |\n|---|---|---|---|\n",
        size_mib, pairs);
    for (std::size_t i = 0; i < ratios.size(); ++i)
        text += fmt::format("| {} | {:.0f} | {:.0f} | {:.3f} |\n", i + 1, phase_rates[i],
                            curl_rates[i], ratios[i]);
    // Peaks are converted from KiB to MiB by dividing by 1024; each median is taken over all
    // pairs.
    text += fmt::format("\n- Median ratio of throughputs (A/B): **{:.3f}**\n"
                        "- Median throughput: A {:.0f} MiB/s, B {:.0f} MiB/s\n"
                        "- Peak resident memory: A {:.1f} MiB, B {:.1f} MiB\n"
                        "- Progress events: {} per download, median {:.0f} per second\n",
                        median(ratios), median(phase_rates), median(curl_rates),
                        phase_peak / 1024.0, curl_peak / 1024.0, events, median(events_per_second));
    // The same text goes to the report path, replacing any earlier file, and to standard output.
    std::ofstream(report) << text;
    std::fputs(text.c_str(), stdout);
    return 0;
}
