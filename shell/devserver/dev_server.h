#pragma once

#include "shell/bridge/bridge_router.h"
#include "shell/devserver/sse_event_hub.h"
#include "shell/shell_context.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace zy {

struct DevServerOptions {
    // 0: any free port.
    int port = 0;
    // What the folder picker answers; none answers as a cancel.
    std::optional<std::string> picked_folder;
    std::string window_label = "main";
    // How long a quiet event stream waits before it proves it is still open.
    std::chrono::milliseconds keep_alive_interval{15'000};
};

// The loopback transport: the embedded page with the bridge, commands as HTTP posts, events
// as a server-sent event stream. Bound to 127.0.0.1 only; every bridge request must carry the
// run's token.
class DevServer {
  public:
    DevServer(DevServerOptions options, PageLookup page_files, PermissionCheck permissions,
              CommandHandler commands, SseEventHub& events);
    ~DevServer();
    DevServer(DevServer const&) = delete;
    DevServer& operator=(DevServer const&) = delete;

    // Binds the socket; answers the error text when it cannot.
    std::optional<std::string> bind();
    int port() const { return m_port; }
    std::string const& token() const { return m_token; }
    // The address a browser opens: the page with the token in its query.
    std::string page_address() const;

    // Serves until `stop` (from another thread) or the process ends.
    void serve();
    void stop();

  private:
    class Operations;

    void add_routes();

    DevServerOptions m_options;
    PageLookup m_page_files;
    SseEventHub& m_events;
    std::unique_ptr<Operations> m_operations;
    BridgeRouter m_router;
    std::unique_ptr<httplib::Server> m_server;
    std::string m_token;
    std::string m_page_script;
    int m_port = 0;
    // The page's calls are handled one at a time, as on a window's thread.
    std::mutex m_dispatch_mutex;
};

} // namespace zy
