#pragma once

#include "tools/fault-server/fault_script.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zy::fault_server {

struct ServerSettings {
    std::string file_path;
    // Taken by GET requests in order; once used up, every GET gets `Ok`.
    std::vector<FaultStep> script;
    // What every HEAD request gets.
    FaultStep head_step;
    // One line per request ("GET bytes=N-", "GET -", "HEAD -"); empty: no log.
    std::string request_log_path;
    // Body bytes per second for every answer; 0: as fast as the socket takes them.
    std::uint64_t rate = 0;
    std::uint16_t port = 0;
    // Without it every answer closes its connection, so that a client never retries a request
    // on its own because a kept connection was closed under it.
    bool keep_alive = false;
};

struct Request;

// A scripted HTTP/1.1 server on 127.0.0.1 for the download's failure paths. One thread per
// connection; connections are kept alive after correct answers.
class FaultServer {
  public:
    explicit FaultServer(ServerSettings settings);
    ~FaultServer();
    FaultServer(FaultServer const&) = delete;
    FaultServer& operator=(FaultServer const&) = delete;

    // The system's error text when the file cannot be read or the port cannot be bound.
    std::optional<std::string> listen();
    std::uint16_t port() const { return m_port; }
    [[noreturn]] void serve_forever();

  private:
    void serve_connection(int socket);
    // Answers one request; false when the connection is to be closed.
    bool answer(int socket, Request const& request);
    std::string_view connection_header() const;
    FaultStep next_step(std::string const& method);
    void log_request(std::string const& method, std::string const& range);

    ServerSettings m_settings;
    int m_file = -1;
    std::uint64_t m_file_size = 0;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<std::size_t> m_next_step{0};
    std::mutex m_log_mutex;
};

} // namespace zy::fault_server
