// zy-fault-server: serves one file over HTTP on 127.0.0.1 with faults scripted per request, for
// the download's integration tests. Unless --keep-alive is given, every connection carries one
// request, so that each scripted step reaches the client as its own connection. Prints the port it
// listens on as its first line of standard output, then serves until it is killed.

#include "tools/fault-server/fault_server.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace {

constexpr char const* script_help =
    "Comma-separated steps, one per GET request in arrival order; once used up, every GET is "
    "answered correctly. Steps:\n"
    "  ok              200, or 206 for \"Range: bytes=N-\", or 416 \"bytes */SIZE\" past the end\n"
    "  header-stall    read the request, answer nothing, hold the connection open\n"
    "  close           read the request, close the connection without answering\n"
    "  cut:N           correct headers, N body bytes, then close\n"
    "  body-stall:N    correct headers, N body bytes, then hold the connection open\n"
    "  ignore-range    200 with the whole file, even to a ranged request\n"
    "  wrong-start:N   206 whose content-range starts N bytes after the asked start\n"
    "  status:N        status N with a short text body (416 carries \"bytes */SIZE\")\n"
    "  no-length       200 with the whole file, no Content-Length, closed at the end";

} // namespace

int main(int argc, char** argv) {
    using namespace zy::fault_server;
    CLI::App app{"Scripted HTTP server on 127.0.0.1 for download tests. Prints its port as the "
                 "first line of standard output."};
    ServerSettings settings;
    std::string script = "";
    std::string head = "ok";
    app.add_option("--file", settings.file_path, "The file every request is about")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--script", script, script_help);
    app.add_option("--head", head, "The step every HEAD request gets (same steps as --script)");
    app.add_option("--request-log", settings.request_log_path,
                   "Append one line per request: METHOD and the Range header's value or \"-\"");
    app.add_option("--rate", settings.rate, "Body bytes per second (0: unlimited)");
    app.add_flag("--keep-alive", settings.keep_alive,
                 "Keep connections open after complete answers (default: close each one)");
    app.add_option("--port", settings.port, "Port to listen on (0: any free port)");
    CLI11_PARSE(app, argc, argv);

    auto parsed = parse_fault_script(script);
    if (!parsed.bad_step.empty()) {
        std::fprintf(stderr, "unknown step: %s\n", parsed.bad_step.c_str());
        return 2;
    }
    settings.script = std::move(parsed.steps);
    auto head_step = parse_fault_step(head);
    if (!head_step) {
        std::fprintf(stderr, "unknown step: %s\n", head.c_str());
        return 2;
    }
    settings.head_step = *head_step;

    FaultServer server(std::move(settings));
    if (auto error = server.listen()) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    server.serve_forever();
}
