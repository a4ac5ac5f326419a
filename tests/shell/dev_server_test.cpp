/*
 * Tests the development server over real HTTP. RunningDevServer binds a DevServer to a free port
 * and runs serve on its own thread. The server is wired to the program's command table, the
 * fixture page and the built-in permission set. The tests post bridge calls with the server's
 * token and check the JSON answers and status codes. They also check the Host and token guard, the
 * served page and bridge script, and the event stream, read by StreamReader threads. The last test
 * starts the real program with popen and reads the address it prints.
 */
#include "app/command_table.h"
#include "app/commands.h"
#include "app/page_asset_table.h"
#include "app/page_permission_set.h"
#include "app/shell_wiring.h"
#include "shell/devserver/dev_server.h"
#include "tests/shell/fixture_page.h"
#include "tests/support/temp_folder.h"

#include <cstdio>
#include <fmt/format.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <regex>
#include <sys/wait.h>
#include <thread>

namespace zy {
namespace {

using nlohmann::json;

// The development server on a free port, with the program's real command table and the
// tests' own page.
class RunningDevServer {
  public:
    // Members initialise before the body. By the time the body runs, m_server already holds the
    // page, permission and command lookups built from the members declared above it.
    explicit RunningDevServer(std::optional<std::string> picked_folder = std::nullopt)
        : m_server(DevServerOptions{.port = 0, .picked_folder = std::move(picked_folder)},
                   page_lookup(m_pages), permission_check(m_permissions), command_handler(m_table),
                   m_events) {
        // Commands are registered after the server is built. Requests cannot arrive before serve
        // starts on the thread below.
        register_commands(m_table, m_services);
        // Port 0 lets the system choose. bind happens here, before the thread starts, so port()
        // and token() are valid as soon as the constructor returns.
        if (auto error = m_server.bind())
            throw std::runtime_error(*error);
        m_thread = std::thread([this] { m_server.serve(); });
    }
    // stop must make serve return, or the join would block forever.
    ~RunningDevServer() {
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_server.port(); }
    std::string const& token() const { return m_server.token(); }
    // The token travels as a query parameter. The guard tests below pass it missing, empty,
    // altered or shortened.
    std::string invoke_path(std::string const& token) const {
        return "/__bridge/invoke?token=" + token;
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", port()); }

    // One call as the page makes it; the parsed answer and the status.
    std::pair<int, json> invoke(json const& body) const {
        auto cli = client();
        // The body is posted as JSON with the server's own token, as the page would send it.
        auto const response =
            cli.Post(invoke_path(token()).c_str(), body.dump(), "application/json");
        // Status 0 with a null body means the connection gave no response at all.
        if (!response)
            return {0, nullptr};
        // Parsing without exceptions turns a non-JSON body into a discarded value, so the
        // comparison fails instead of throwing.
        return {response->status, json::parse(response->body, nullptr, false)};
    }

  private:
    SseEventHub m_events;
    InstallControlFlags m_flags;
    // The exit callback records a failure instead of ending the test process when a command would
    // end the program.
    AppServices m_services{InstallerConfig::built_in(), m_events, m_flags,
                           [](int) { ADD_FAILURE() << "the process would have ended"; }};
    TaskThreads m_tasks;
    CommandTable m_table{m_tasks};
    PageAssetTable m_pages{fixture_page_files()};
    PagePermissionSet m_permissions = PagePermissionSet::built_in();
    // Declared after every member it is built from, so they are constructed first and destroyed
    // after it.
    DevServer m_server;
    std::thread m_thread;
};

TEST(DevServer, AnswersCommandsShellOperationsAndRefusalsAsTheBridgeDoes) {
    // The picked folder is what the directory picker answers in this test.
    RunningDevServer server("/srv/elegida");
    struct Case {
        json body;
        json expected;
    };
    // Every case, refused or failed, answers status 200. The outcome is carried only by the "ok"
    // or "err" key.
    for (auto const& [body, expected] : std::vector<Case>{
             {{{"cmd", "no_such_command"}}, {{"err", "Command no_such_command not found"}}},
             {{{"cmd", "Pause_installation"}}, {{"err", "Command Pause_installation not found"}}},
             {{{"cmd", "pause_installation"}}, {{"ok", nullptr}}},
             {{{"cmd", "resume_installation"}, {"args", {{"ignored", 1}}}}, {{"ok", nullptr}}},
             {{{"cmd", "launch_client"}},
              {{"err", "invalid args `targetPath` for command `launch_client`: command "
                       "launch_client missing required key targetPath"}}},
             {{{"cmd", "abort_app"}, {"args", {{"targetPath", 5}}}},
              {{"err", "invalid args `targetPath` for command `abort_app`: invalid type: "
                       "number `5`, expected a string"}}},
             {{{"cmd", "dialog.confirm"}, {"args", {{"message", "¿Seguro?"}}}},
              {{"err", "Command dialog.confirm not allowed by ACL"}}},
             {{{"cmd", "window.set_size"}},
              {{"err", "Command window.set_size not allowed by ACL"}}},
             {{{"cmd", "window.minimize"}}, {{"ok", nullptr}}},
             {{{"cmd", "window.start_dragging"}}, {{"ok", nullptr}}},
             {{{"cmd", "dialog.open"}, {"args", {{"options", {{"directory", true}}}}}},
              {{"ok", "/srv/elegida"}}},
         }) {
        auto const [status, answer] = server.invoke(body);
        EXPECT_EQ(status, 200) << body;
        EXPECT_EQ(answer, expected) << body;
    }
}

TEST(DevServer, TheFolderPickerAnswersNullAsACancelWhenNoFolderWasGiven) {
    RunningDevServer server;
    EXPECT_EQ(
        server.invoke({{"cmd", "dialog.open"}, {"args", {{"options", {{"directory", true}}}}}})
            .second,
        json({{"ok", nullptr}}));
}

TEST(DevServer, AMalformedCallIsABadRequestThatRunsNothing) {
    RunningDevServer server;
    auto cli = server.client();
    // Each body is empty, not JSON, not an object, has a non-string cmd or has no cmd. Each must
    // be refused with 400 and an "err" body.
    for (auto const* body : {"", "not json", "[]", "{\"cmd\": 3}", "{\"args\": {}}"}) {
        auto const response =
            cli.Post(server.invoke_path(server.token()).c_str(), body, "application/json");
        ASSERT_TRUE(response) << body;
        EXPECT_EQ(response->status, 400) << body;
        EXPECT_TRUE(json::parse(response->body).contains("err")) << body;
    }
}

TEST(DevServer, RefusesAMissingOrWrongTokenOrAForeignHostWith403) {
    RunningDevServer server;
    auto const good = server.token();
    auto wrong = good;
    // Changes only the first character, so the wrong token has the full length and differs in one
    // place.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    auto const body = json({{"cmd", "event.emit"}, {"args", {{"event", "x"}}}}).dump();
    struct Case {
        std::string path;
        std::string host;
    };
    auto const port = std::to_string(server.port());
    for (auto const& [path, host] : std::vector<Case>{
             {"/__bridge/invoke", "127.0.0.1:" + port},
             {"/__bridge/invoke?token=", "127.0.0.1:" + port},
             {"/__bridge/invoke?token=" + wrong, "127.0.0.1:" + port},
             {"/__bridge/invoke?token=" + good.substr(1), "127.0.0.1:" + port},
             {"/__bridge/invoke?token=" + good, "evil.example:" + port},
             {"/__bridge/invoke?token=" + good, "127.0.0.1"},
         }) {
        auto cli = server.client();
        auto const response =
            cli.Post(path.c_str(), httplib::Headers{{"Host", host}}, body, "application/json");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 403) << path << " " << host;
    }
    auto cli = server.client();
    // The event stream checks the token too.
    EXPECT_EQ(cli.Get("/__bridge/events?token=" + wrong)->status, 403);
    // The static page is guarded by Host as well.
    EXPECT_EQ(cli.Get("/index.html", httplib::Headers{{"Host", "evil.example:" + port}})->status,
              403);
    // With an allowed localhost Host and the right token, a GET to the invoke path passes the
    // guard and finds no GET route, so it gets 404 and not 403.
    EXPECT_EQ(cli.Get(("/__bridge/invoke?token=" + good).c_str(),
                      httplib::Headers{{"Host", "localhost:" + port}})
                  ->status,
              404);
}

TEST(DevServer, ServesThePageWithTheBridgeAsItsFirstScriptAndItsFilesWithTheirTypes) {
    RunningDevServer server;
    auto cli = server.client();
    auto const index = cli.Get("/index.html");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->status, 200);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html");
    // The bridge script tag must come before the page's first script, so the page's code can
    // already see the bridge when it runs.
    auto const bridge = index->body.find(R"(<script src="/__bridge/bridge.js"></script>)");
    auto const first_page_script = index->body.find("<script>window.bridgeSeenByFirstScript");
    ASSERT_NE(bridge, std::string::npos);
    EXPECT_LT(bridge, first_page_script);
    // A browser looks for the character set only in the first 1024 bytes.
    EXPECT_LT(index->body.find("<meta charset=\"utf-8\">"), 1024u);

    // The bridge itself needs no token: the page brings it in its own address.
    auto const script = cli.Get("/__bridge/bridge.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
    // The script is found by its appBridge name. It must not embed the token, which the page takes
    // from its own address.
    EXPECT_NE(script->body.find("appBridge"), std::string::npos);
    EXPECT_EQ(script->body.find(server.token()), std::string::npos);

    auto const sound = cli.Get("/sounds/beep.wav");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->get_header_value("Content-Type"), "audio/x-wav");
    // The served bytes must equal the file on disk byte for byte.
    EXPECT_EQ(sound->body, testing::read_file(fixture_page_folder() / "sounds/beep.wav"));
    EXPECT_EQ(cli.Get("/missing.js")->status, 404);
}

// Reads one event stream until `count` events have arrived.
class StreamReader {
  public:
    // Starts a thread that holds the event stream open. The constructor then waits until the first
    // complete message has arrived, so events emitted after construction cannot be missed.
    StreamReader(int port, std::string const& token, std::size_t count)
        : m_thread([this, port, token, count] {
              httplib::Client cli("127.0.0.1", port);
              cli.Get(("/__bridge/events?token=" + token).c_str(),
                      [&](char const* data, std::size_t length) {
                          m_text.append(data, length);
                          // A blank line ends the first message. The promise is set only once,
                          // because a second set_value would throw.
                          if (!m_open_signalled && m_text.find("\n\n") != std::string::npos) {
                              m_open_signalled = true;
                              m_open.set_value();
                          }
                          // Returning false cancels the request once count events have arrived,
                          // which ends the Get and lets the thread finish.
                          return events().size() < count;
                      });
          }) {
        m_open.get_future().wait();
    }
    ~StreamReader() { finish(); }
    // Joins only once, so both an explicit finish and the destructor are allowed.
    void finish() {
        if (m_thread.joinable())
            m_thread.join();
    }

    // The `event:`/`data:` pairs received, in order.
    std::vector<std::string> events() const {
        std::vector<std::string> found;
        std::size_t at = 0;
        // Each block runs from "event: " to the next blank line. A block still missing its blank
        // line is left out.
        while ((at = m_text.find("event: ", at)) != std::string::npos) {
            auto const end = m_text.find("\n\n", at);
            if (end == std::string::npos)
                break;
            found.push_back(m_text.substr(at, end - at));
            // The next search starts at the blank line, past the block just taken.
            at = end;
        }
        return found;
    }

  private:
    std::string m_text;
    bool m_open_signalled = false;
    std::promise<void> m_open;
    std::thread m_thread;
};

TEST(DevServer, EveryListenerReceivesEveryEventInEmissionOrder) {
    RunningDevServer server;
    constexpr int count = 200;
    // Two readers on the same server show that every listener gets the whole stream, not a share
    // of it.
    std::vector<std::unique_ptr<StreamReader>> readers;
    for (int i = 0; i < 2; ++i)
        readers.push_back(std::make_unique<StreamReader>(server.port(), server.token(), count));

    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        // Alternates two names: events 0, 2, 4 and so on are fichero-extrayendo, the others are
        // custom.
        auto const name = i % 2 == 0 ? "fichero-extrayendo" : "custom";
        auto const [status, answer] = server.invoke(
            {{"cmd", "event.emit"}, {"args", {{"event", name}, {"payload", {{"n", i}}}}}});
        ASSERT_EQ(answer, json({{"ok", nullptr}}));
        // The doubled braces write literal braces. For i = 3 the expected block is event: custom
        // and data: {"n":3}.
        expected.push_back(fmt::format("event: {}\ndata: {{\"n\":{}}}", name, i));
    }
    for (auto& reader : readers) {
        // Waits for each reader to collect all 200 events before comparing.
        reader->finish();
        EXPECT_EQ(reader->events(), expected);
    }
    // Ends the readers before the server is stopped.
    readers.clear();
}

// The real program, as other tools start it.
TEST(DevServerProgram, PrintsItsAddressFirstAndEndsWithStatusZeroOnAbortWithoutAnswering) {
    // The program prints its address on standard output, which popen exposes for reading.
    FILE* out = ::popen(ZY_DEVSERVER_PATH " --time-scale 0.01 --hardware LOW_SPECS", "r");
    ASSERT_NE(out, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::string const address(line);
    std::smatch parts;
    // The first line must be the whole address: loopback host, a port, index.html and a 32-digit
    // lowercase hex token.
    std::regex const shape(R"(^http://127\.0\.0\.1:(\d+)/index\.html\?token=([0-9a-f]{32})\n$)");
    ASSERT_TRUE(std::regex_match(address, parts, shape)) << address;
    int const port = std::stoi(parts[1]);
    std::string const token = parts[2];

    httplib::Client cli("127.0.0.1", port);
    auto const paused = cli.Post(("/__bridge/invoke?token=" + token).c_str(),
                                 R"({"cmd":"pause_installation"})", "application/json");
    ASSERT_TRUE(paused);
    // Pausing is answered with ok and null, proving the printed token is accepted.
    EXPECT_EQ(paused->body, R"({"ok":null})");
    auto const answer =
        cli.Post(("/__bridge/invoke?token=" + token).c_str(),
                 R"({"cmd":"abort_app","args":{"targetPath":""}})", "application/json");
    // abort_app with an empty targetPath ends the process before any answer, so the client gets no
    // response.
    EXPECT_FALSE(answer) << "abort_app answered";
    // pclose waits for the program to exit and returns its wait status.
    int const status = ::pclose(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace zy
