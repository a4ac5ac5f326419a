#include "app/commands.h"
#include "host/control_commands.h"
#include "platform/process.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {
namespace {

using nlohmann::json;
using testing::TempFolder;
using testing::write_file;

// The whole program's table with the product's way of ending the process, for use inside a
// death-test child.
struct RealProgram {
    testing::RecordingEventSink events;
    InstallControlFlags flags;
    AppServices services{InstallerConfig::built_in(), events, flags, platform::end_process};
    TaskThreads tasks;
    CommandTable table{tasks};
    RealProgram() { register_commands(table, services); }
};

TEST(AbortApp, WithAnyTextEvenEmptyEndsTheProcessWithStatusZeroWithoutAnswering) {
    for (auto const* target : {"", "C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full"}) {
        auto const started = std::chrono::steady_clock::now();
        EXPECT_EXIT(
            {
                RealProgram program;
                program.table.dispatch("abort_app", {{"targetPath", target}},
                                       [](CommandOutcome) { std::fputs("answered\n", stderr); });
                std::fputs("dispatch returned\n", stderr);
            },
            ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("answered")));
        auto const took = std::chrono::steady_clock::now() - started;
        // The grace period is 200 ms; the process must not end before it has passed.
        EXPECT_GE(took, std::chrono::milliseconds(200));
    }
}

TEST(AbortApp, RaisesTheAbortBeforeLiftingThePause) {
    InstallControlFlags flags;
    flags.paused.store(true);
    bool abort_seen_when_unpaused = false;
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        // A run waiting in its pause must find the abort already raised when the pause lifts.
        while (flags.paused.load() && !stop.load()) {
        }
        abort_seen_when_unpaused = flags.abort_requested.load();
    });
    EXPECT_DEATH(abort_app(flags, std::chrono::milliseconds(1), [](int) {}), "");
    // The death test ran in a child; do it here too, with an end that returns control.
    struct Ended {};
    try {
        abort_app(flags, std::chrono::milliseconds(1), [](int) { throw Ended{}; });
    } catch (Ended const&) {
    }
    stop.store(true);
    watcher.join();
    EXPECT_TRUE(abort_seen_when_unpaused);
    EXPECT_FALSE(flags.paused.load());
    EXPECT_TRUE(flags.abort_requested.load());
}

class LaunchClient : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string launcher() const { return (folder / "Launcher.exe").string(); }
};

TEST_F(LaunchClient, MissingLauncherIsReportedEvenWhenMainExeExists) {
    write_file(folder / "Main.exe", "#!/bin/sh\n");
    EXPECT_EQ(launch_client(folder.str()), "No se encontró Launcher.exe");
    EXPECT_EQ(launch_client((folder / "no-existe").string()), "No se encontró Launcher.exe");
}

TEST_F(LaunchClient, LauncherThatCannotBeStartedGivesTheSystemsText) {
    struct Case {
        char const* what;
        std::function<void(std::string const&)> make;
    };
    Case const cases[] = {
        {"a folder", [](std::string const& path) { std::filesystem::create_directory(path); }},
        {"not executable",
         [](std::string const& path) {
             write_file(path, "#!/bin/sh\nexit 0\n");
             ::chmod(path.c_str(), 0644);
         }},
        {"not a program",
         [](std::string const& path) {
             write_file(path, std::string("\x7f"
                                          "ELF garbage",
                                          12));
             ::chmod(path.c_str(), 0755);
         }},
    };
    for (auto const& c : cases) {
        TempFolder fresh;
        c.make((fresh / "Launcher.exe").string());
        auto const error = launch_client(fresh.str());
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_THAT(*error,
                    ::testing::MatchesRegex("Error al abrir Launcher: .+ \\(os error [0-9]+\\)"))
            << c.what;
    }
}

TEST_F(LaunchClient, StartedClientOutlivesTheInstaller) {
    // The client waits for word that the installer process has ended, then reports through a
    // FIFO; so a report proves that it lived on after the installer.
    auto const go = (folder / "go").string();
    auto const report = (folder / "report").string();
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
    write_file(launcher(), "#!/bin/sh\n"
                           "read word < '" +
                               go +
                               "'\n"
                               "echo \"$word $(cut -d' ' -f6 /proc/$$/stat)\" > '" +
                               report + "'\n");
    ::chmod(launcher().c_str(), 0755);

    EXPECT_EXIT(
        {
            // The client inherits the installer's standard handles; keep the test runner's
            // output pipe out of it, or the runner would wait for the client to end.
            int const null_device = ::open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2})
                ::dup2(null_device, fd);
            bool const ok = !launch_client(folder.str()).has_value();
            platform::end_process(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    int const reader = ::open(report.c_str(), O_RDONLY | O_NONBLOCK);
    int const writer = ::open(go.c_str(), O_RDWR); // never blocks, reader or not
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "alive\n", 6), 6);

    pollfd watch{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 10'000), 1) << "the client did not report";
    char buffer[64] = {};
    auto const got = ::read(reader, buffer, sizeof buffer - 1);
    ::close(reader);
    ::close(writer);
    ASSERT_GT(got, 0);
    std::string const text(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(text.rfind("alive ", 0), 0u) << text;
    // Its own session: the client is not tied to the installer's terminal or process group.
    EXPECT_NE(std::stol(text.substr(6)), static_cast<long>(::getsid(0)));
}

} // namespace
} // namespace zy
