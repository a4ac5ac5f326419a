// The whole run through the command table, against nginx and the fault server on loopback, with
// archives made by GNU tar and zstd.

#include "app/commands.h"
#include "platform/process.h"
#include "tests/pipeline/download_harness.h"
#include "tests/support/fault_server_process.h"
#include "tests/support/nginx_server.h"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace zy::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// This is the harness's log reader for any folder, since the run writes its log inside its target
// folder.
std::vector<std::string> log_messages(std::filesystem::path const& folder) {
    std::vector<std::string> messages;
    std::istringstream log(read_file(folder / "zy_installer_log.txt"));
    for (std::string line; std::getline(log, line);)
        messages.push_back(line.substr(line.find("] ") + 2));
    return messages;
}

// A client archive made by the project's archive maker (GNU tar piped into zstd).
void make_client_archive(std::filesystem::path const& output) {
    // The output path is single-quoted for the shell and the tool's output is discarded.
    // ZY_SOURCE_DIR comes from the build.
    std::string const command = std::string(ZY_SOURCE_DIR) +
                                "/tools/make-client-archive --files 40 --total-size 1M --output '" +
                                output.string() + "' >/dev/null";
    // ASSERT in a void helper returns only from the helper: the test is marked failed, but the
    // fixture constructor and the test body still run.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// The program's command table with its services, the download address pointing at a test
// server.
class Program {
  public:
    // One URL serves both as the scrambled download address and as the plain size-probe address.
    // end_process is empty unless a test passes platform::end_process.
    explicit Program(std::string const& url, std::function<void(int)> end_process = {})
        : services{InstallerConfig{.download_url = ScrambledText::from_plain(url),
                                   .size_probe_url = url,
                                   .default_path = "",
                                   .durations = test_durations()},
                   events, flags, std::move(end_process)} {
        // Registration binds start_installation to these services, so the command can be
        // dispatched as soon as construction ends.
        register_commands(table, services);
    }

    // Starts the run and answers its reply once it comes.
    std::future<CommandOutcome> start(std::string const& target) {
        // The shared promise stays alive after start returns, until the reply callback sets it.
        auto promise = std::make_shared<std::promise<CommandOutcome>>();
        auto reply = promise->get_future();
        table.dispatch("start_installation", {{"targetPath", target}},
                       [promise](CommandOutcome outcome) { promise->set_value(outcome); });
        return reply;
    }
    // Blocks until the command replies.
    CommandOutcome run(std::string const& target) { return start(target).get(); }

    std::vector<nlohmann::json> progress() const {
        std::vector<nlohmann::json> payloads;
        for (auto const& event : events.recorded.events_named(install_progress_event))
            payloads.push_back(event.payload());
        return payloads;
    }

    // events and flags are declared before services, which is built from them, and tasks is
    // declared before table.
    ReactingEventSink events;
    InstallControlFlags flags;
    AppServices services;
    TaskThreads tasks;
    CommandTable table{tasks};
};

// Each test builds a fresh archive in source. The target sits two levels below an empty parent, so
// the run must create both folders.
class StartInstallation : public ::testing::Test {
  protected:
    StartInstallation() { make_client_archive(source / "cliente.tar.zst"); }
    TempFolder source;
    TempFolder target_parent;
    std::filesystem::path target = target_parent / "Juegos" / "Zy Valtoria";
};

// The run ends with events at 99 and then 100 with no speed text. The first event at 72 must come
// right after the download's last event at 70.
TEST_F(StartInstallation, FreshFolderRunsEveryPhaseAndRepliesCompletado) {
    NginxServer nginx(source.path());
    Program program(nginx.url("cliente.tar.zst"));
    // Left over from an earlier run: cleared when the run starts.
    program.flags.paused.store(true);
    program.flags.abort_requested.store(true);

    CommandOutcome const reply = program.run(target.string());

    ASSERT_TRUE(reply.is_success()) << reply.error_text();
    EXPECT_EQ(reply.value(), "Completado");
    EXPECT_THAT(log_messages(target),
                ElementsAre("INICIANDO INSTALADOR - ZY VALTORIA",
                            "Ruta objetivo: " + target.string(),
                            "Iniciando fase de descompresión ZStandard.",
                            "Descompresión completada. Archivo .zst eliminado temporalmente.",
                            "INSTALACIÓN COMPLETADA CON ÉXITO."));
    EXPECT_FALSE(std::filesystem::exists(target / "cliente.tar.zst"));
    EXPECT_TRUE(std::filesystem::exists(target / "Launcher.exe"));
    EXPECT_TRUE(std::filesystem::exists(target / "Main.exe"));

    auto const events = program.progress();
    ASSERT_GE(events.size(), 3u);
    // at(1) is the last event and at(2) the one before it.
    auto const at = [&](std::size_t from_end) { return events[events.size() - from_end]; };
    EXPECT_EQ(at(1),
              (nlohmann::json{
                  {"progress", 100.0}, {"status", "¡FORJA COMPLETADA CON ÉXITO!"}, {"speed", ""}}));
    EXPECT_EQ(at(2), (nlohmann::json{{"progress", 99.0},
                                     {"status", "INTEGRANDO CLIENTE CON WINDOWS..."},
                                     {"speed", ""}}));
    // This finds the first event at exactly 72, the start of unpacking.
    auto const unpacking = std::find_if(events.begin(), events.end(), [](auto const& payload) {
        return payload["progress"] == 72.0;
    });
    ASSERT_NE(unpacking, events.end());
    EXPECT_EQ((*unpacking)["speed"], "INICIANDO MOTOR ZSTANDARD EXTREMO");
    EXPECT_DOUBLE_EQ((*(unpacking - 1))["progress"].get<double>(), 70);
}

TEST_F(StartInstallation, CompleteArchiveFromAnEarlierRunIsUnpackedWithoutAnyRequest) {
    NginxServer nginx(source.path());
    std::filesystem::create_directories(target);
    std::filesystem::copy_file(source / "cliente.tar.zst", target / "cliente.tar.zst");
    Program program(nginx.url("cliente.tar.zst"));

    EXPECT_TRUE(program.run(target.string()).is_success());

    auto const size = std::filesystem::file_size(source / "cliente.tar.zst");
    auto const messages = log_messages(target);
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[2],
              "Reanudando instalación previa. Bytes en disco: " + std::to_string(size));
    EXPECT_EQ(messages[3], "Descarga completada al 100%");
    EXPECT_THAT(nginx.requests(), ElementsAre("HEAD -"));
    EXPECT_EQ(program.progress().front()["progress"], 72.0);
}

// A file named Juegos stands where a folder must go. The reply carries the OS error, and no target
// folder, log or event appears.
TEST_F(StartInstallation, FolderThatCannotBeCreatedRepliesWithoutLogging) {
    write_file(target_parent / "Juegos", "a file, not a folder");
    Program program("http://127.0.0.1:9/cliente.tar.zst");

    CommandOutcome const reply = program.run(target.string());

    EXPECT_THAT(reply.error_text(), StartsWith("Error de creación de directorio: "));
    EXPECT_THAT(reply.error_text(), ::testing::HasSubstr("(os error "));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(program.progress().empty());
}

// 100000 'z' bytes do not unpack. The last log line is the error prefix plus the reply text, and
// the archive stays byte for byte.
TEST_F(StartInstallation, ArchiveThatDoesNotUnpackIsKeptAndItsTextIsTheReply) {
    write_file(source / "cliente.tar.zst", std::string(100000, 'z'));
    NginxServer nginx(source.path());
    Program program(nginx.url("cliente.tar.zst"));

    CommandOutcome const reply = program.run(target.string());

    ASSERT_FALSE(reply.is_success());
    EXPECT_EQ(log_messages(target).back(), "Error fatal en descompresión: " + reply.error_text());
    EXPECT_EQ(read_file(target / "cliente.tar.zst"), std::string(100000, 'z'));
}

// A 1 ms retry wait keeps the failing run short. It leaves a 300000-byte partial archive, which a
// second program against nginx resumes with a range from that offset.
TEST_F(StartInstallation, NetworkFailureKeepsThePartialArchiveForTheNextRun) {
    FaultServerProcess failing(source / "cliente.tar.zst",
                               {.script = "cut:300000,close,close,close,close,close,close,close,"
                                          "close,close,close"});
    Program program(failing.url());
    program.services.config.durations.retry_wait = Milliseconds{1};

    EXPECT_THAT(program.run(target.string()).error_text(), StartsWith("Error crítico de red: "));
    EXPECT_EQ(std::filesystem::file_size(target / "cliente.tar.zst"), 300000u);

    NginxServer nginx(source.path());
    Program second(nginx.url("cliente.tar.zst"));
    EXPECT_TRUE(second.run(target.string()).is_success());
    EXPECT_EQ(nginx.requests(), (std::vector<std::string>{"HEAD -", "GET bytes=300000-"}));
}

TEST_F(StartInstallation, AbortDuringUnpackingEndsTheProcessAndKeepsTheArchive) {
    NginxServer nginx(source.path());
    // EXPECT_EXIT runs the block in a child process. The callback requests an abort when the
    // unpacking event at 72 arrives. end_process must then end the child with code 0 before the
    // run replies, so "replied" is never printed and exit(1) is never reached. The parent then
    // checks the log and the kept archive.
    EXPECT_EXIT(
        {
            Program program(nginx.url("cliente.tar.zst"), platform::end_process);
            program.events.on_progress = [&](nlohmann::json const& payload) {
                if (payload["progress"] == 72.0)
                    program.flags.abort_requested.store(true);
            };
            CommandOutcome const reply = program.run(target.string());
            std::fprintf(stderr, "replied: %s\n", reply.value().dump().c_str());
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("replied")));
    EXPECT_EQ(log_messages(target).back(), "Extracción abortada por el usuario.");
    EXPECT_EQ(read_file(target / "cliente.tar.zst"), read_file(source / "cliente.tar.zst"));
}

TEST_F(StartInstallation, ASecondRunWhileOneIsActiveIsTurnedAwayUntouched) {
    // The throttled server keeps the first run active long enough to start a second run.
    FaultServerProcess slow(source / "cliente.tar.zst", {.rate = 2 * 1024 * 1024});
    Program program(slow.url());
    std::promise<void> downloading;
    std::once_flag first_piece;
    // on_progress fires for every event, and setting a promise twice throws, so call_once lets
    // only the first event signal.
    program.events.on_progress = [&](nlohmann::json const&) {
        std::call_once(first_piece, [&] { downloading.set_value(); });
    };
    auto first = program.start(target.string());
    // Once the first event has arrived, the first run is active. The pause then keeps it active.
    downloading.get_future().wait();
    program.flags.paused.store(true);

    TempFolder other;
    auto const other_target = other / "otra";
    // The second run is turned away before creating anything.
    EXPECT_EQ(program.run(other_target.string()).error_text(), "Ya hay una instalación en curso.");
    EXPECT_FALSE(std::filesystem::exists(other_target));
    // The flags belong to the first run: the second must not clear them.
    EXPECT_TRUE(program.flags.paused.load());
    // The pause is lifted so the first run can finish and reply.
    program.flags.paused.store(false);

    EXPECT_TRUE(first.get().is_success());
    // Once the first run has replied, a new one may start.
    EXPECT_TRUE(program.run(other_target.string()).is_success());
}

} // namespace
} // namespace zy::testing
