/*
 * Serves the embedded page and the bridge over HTTP on the loopback address. Every request first
 * passes a pre-routing guard on its Host header. Requests under /__bridge/, other than the bridge
 * script, must also carry the run's token. Invoke posts go to the shared BridgeRouter under one
 * mutex, and the worker thread blocks until the answer arrives. Event streams take batches from an
 * SseStream opened on the hub, and the index page gets the bridge script tag put into its head.
 * The constructor registers the routes, bind must come before serve, and stop closes every stream
 * before the server.
 */
#include "shell/devserver/dev_server.h"

#include "shell/bridge/argument_reading.h"
#include "shell/bridge/bridge_token.h"
#include "shell/bridge/page_script.h"
#include "shell/devserver/index_injection.h"
#include "shell/devserver/request_guard.h"

#include <atomic>
#include <fmt/format.h>
#include <future>
#include <httplib.h>

namespace zy {

namespace {

constexpr char const* loopback_host = "127.0.0.1";
constexpr char const* json_type = "application/json";
constexpr char const* forbidden_text = "Forbidden";
constexpr char const* bad_request_text = "The body must be a JSON object with a text `cmd`";
constexpr char const* index_path = "/index.html";
// The bridge holds no secret (the page brings the token in its own address), so it is served
// without one.
constexpr char const* bridge_script_path = "/__bridge/bridge.js";
constexpr char const* bridge_script_tag = "<script src=\"/__bridge/bridge.js\"></script>";
constexpr std::size_t worker_threads = 32;

// Answers travel as {"ok": value} or {"err": value}; for example, a failure with text "Forbidden"
// becomes {"err":"Forbidden"}. Invalid UTF-8 is replaced, so the dump does not throw.
std::string answer_body(BridgeAnswer const& answer) {
    nlohmann::json body;
    body[answer.ok ? "ok" : "err"] = answer.value;
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Refusals use the same body shape as a failed bridge answer, with the HTTP status set alongside.
void refuse(httplib::Response& response, int status, std::string const& text) {
    response.status = status;
    response.set_content(answer_body(BridgeAnswer::failure(text)), json_type);
}

} // namespace

// A browser has no window for the page to move: the window operations do nothing, the
// folder picker answers what the server was told to answer, and nothing is opened on the
// machine on the page's behalf.
class DevServer::Operations final : public ShellOperations {
  public:
    explicit Operations(std::optional<std::string> picked_folder)
        : m_picked_folder(std::move(picked_folder)) {}

    // The arguments are ignored, and every operation succeeds with no value. The one exception is
    // dialog.open, which returns the configured folder when one is set; without one it also
    // answers empty, as a cancel.
    void run(std::string_view name, nlohmann::json const&, AnswerFn answer) override {
        if (name == shell_op::dialog_open && m_picked_folder)
            answer(BridgeAnswer::success(*m_picked_folder));
        else
            answer(BridgeAnswer::success());
    }

  private:
    std::optional<std::string> m_picked_folder;
};

// Member order matters here. m_options is declared first, so the page script can read its window
// label after the move. m_operations is built before m_router, which keeps a reference to it.
DevServer::DevServer(DevServerOptions options, PageLookup page_files, PermissionCheck permissions,
                     CommandHandler commands, SseEventHub& events)
    : m_options(std::move(options)), m_page_files(std::move(page_files)), m_events(events),
      m_operations(std::make_unique<Operations>(m_options.picked_folder)),
      m_router(std::move(permissions), std::move(commands), events, *m_operations),
      m_server(std::make_unique<httplib::Server>()), m_token(make_bridge_token()),
      m_page_script(compose_page_script(BridgeTransport::Http,
                                        nlohmann::json{{"label", m_options.window_label}})) {
    // Every open event stream holds a worker, so there are more than the default few.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
    add_routes();
}

DevServer::~DevServer() {
    stop();
}

std::optional<std::string> DevServer::bind() {
    // Port 0 lets httplib pick a free port, and a non-positive result counts as failure. A fixed
    // port is recorded only when binding succeeds. This matters because both the Host check and
    // page_address read m_port.
    if (m_options.port == 0) {
        m_port = m_server->bind_to_any_port(loopback_host);
        if (m_port > 0)
            return std::nullopt;
    } else if (m_server->bind_to_port(loopback_host, m_options.port)) {
        m_port = m_options.port;
        return std::nullopt;
    }
    return fmt::format("cannot listen on {}:{}", loopback_host, m_options.port);
}

std::string DevServer::page_address() const {
    return fmt::format("http://{}:{}{}?token={}", loopback_host, m_port, index_path, m_token);
}

void DevServer::serve() {
    m_server->listen_after_bind();
}

// Streams are closed first, so providers waiting in wait_for_events wake up and finish their
// responses before the server stops.
void DevServer::stop() {
    m_events.close_all();
    m_server->stop();
}

void DevServer::add_routes() {
    m_server->set_pre_routing_handler(
        [this](httplib::Request const& request, httplib::Response& response) {
            // A request passes when its Host names this server's loopback address and port, and it
            // is outside /__bridge/, is the bridge script, or carries a matching token query
            // parameter. For example, /app.js needs only the Host, while /__bridge/invoke needs
            // the token as well.
            bool const allowed =
                host_allowed(request.get_header_value("Host"), m_port) &&
                (!request.path.starts_with("/__bridge/") || request.path == bridge_script_path ||
                 token_matches(request.get_param_value("token"), m_token));
            if (allowed)
                return httplib::Server::HandlerResponse::Unhandled;
            refuse(response, 403, forbidden_text);
            return httplib::Server::HandlerResponse::Handled;
        });

    m_server->Post(
        "/__bridge/invoke", [this](httplib::Request const& request, httplib::Response& response) {
            // Parsing without exceptions yields a discarded value on malformed text, which fails
            // is_object and gets the 400 answer.
            auto const body = nlohmann::json::parse(request.body, nullptr, false);
            if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
                refuse(response, 400, bad_request_text);
                return;
            }
            auto const name = body["cmd"].get<std::string>();
            // Missing args become an empty object; args that are present are passed on as they
            // are, whatever their type.
            auto const args = body.contains("args") ? body["args"] : nlohmann::json::object();

            // The promise and the flag are shared with the answer callback, which may run later on
            // another thread. The flag keeps a second answer from calling set_value again, which
            // would throw.
            auto promise = std::make_shared<std::promise<BridgeAnswer>>();
            auto answered = std::make_shared<std::atomic<bool>>(false);
            auto future = promise->get_future();
            {
                // The lock covers only the dispatch, not the wait below, so an answer that arrives
                // later does not hold the mutex while it is pending.
                std::lock_guard lock(m_dispatch_mutex);
                m_router.route(name, args, [promise, answered](BridgeAnswer answer) {
                    if (!answered->exchange(true))
                        promise->set_value(std::move(answer));
                });
            }
            // Blocks this worker until the callback has delivered the answer.
            response.set_content(answer_body(future.get()), json_type);
        });

    m_server->Get("/__bridge/events", [this](httplib::Request const&, httplib::Response& response) {
        // Each connection gets its own stream; the release callback removes it from the hub, so
        // emit stops pushing to it.
        auto stream = m_events.open_stream();
        response.set_header("Cache-Control", "no-store");
        auto greeted = std::make_shared<bool>(false);
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, stream, greeted](std::size_t, httplib::DataSink& sink) {
                // The first bytes go out at once, so the browser knows the stream is open.
                if (!*greeted) {
                    *greeted = true;
                    constexpr std::string_view hello = ": open\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                // Waits up to keep_alive_interval for a batch of at most 1,000 events. Nothing
                // (nullopt) means the stream was closed, so the response ends.
                auto batch = stream->wait_for_events(m_options.keep_alive_interval);
                if (!batch) {
                    sink.done();
                    return true;
                }
                std::string text;
                for (auto const& event : *batch)
                    text += format_sse_event(event);
                // A timeout with nothing pending yields an empty batch, and a comment line is sent
                // in its place so the connection does not sit silent.
                if (text.empty())
                    text = ": keep-alive\n\n";
                return sink.write(text.data(), text.size());
            },
            [this, stream](bool) { m_events.close_stream(stream); });
    });

    // Registered before the catch-all route below, so this path gets the composed script rather
    // than a page-file lookup.
    m_server->Get(bridge_script_path, [this](httplib::Request const&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(m_page_script, "text/javascript");
    });

    m_server->Get(R"(/.*)", [this](httplib::Request const& request, httplib::Response& response) {
        // The root maps to /index.html, so both addresses get the bridge tag.
        auto const path = request.path == "/" ? std::string(index_path) : request.path;
        auto file = m_page_files(path);
        if (!file) {
            response.status = 404;
            return;
        }
        response.set_header("Cache-Control", "no-store");
        // Only the index page is changed; a page without a head tag gets the script tag at its
        // very start.
        if (path == index_path)
            file->bytes = insert_into_head(file->bytes, bridge_script_tag);
        response.set_content(std::move(file->bytes), file->content_type.c_str());
    });
}

} // namespace zy
