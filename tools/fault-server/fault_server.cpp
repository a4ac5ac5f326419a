/*
 * Serves one file over HTTP/1.1 on a loopback listener and shapes each answer by a scripted
 * FaultStep. listen opens the file, records its size and binds, and must succeed before
 * serve_forever. serve_forever accepts connections and hands each one to a detached thread running
 * serve_connection. That thread reads request heads into a per-connection buffer and calls answer.
 * answer takes the next step from an atomic counter shared by all threads, logs the request under
 * a mutex, and writes headers and body. A connection ends when answer returns false, when the
 * client asks to close, or when keep-alive is off.
 */
#include "tools/fault-server/fault_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zy::fault_server {

struct Request {
    std::string method;
    std::string range;  // the "Range" header's value, or empty
    bool close = false; // the client asked for "Connection: close"
};

namespace {

// The first is the pread buffer size per body write; the second caps how much of an unfinished
// request head is buffered.
constexpr std::size_t send_chunk = 64 * 1024;
constexpr std::size_t max_request_bytes = 64 * 1024;

std::string errno_text(std::string_view what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

bool send_all(int socket, char const* data, std::size_t size) {
    while (size > 0) {
        // send may accept only part of the buffer, hence the loop. MSG_NOSIGNAL makes a closed
        // peer return an error instead of raising SIGPIPE, and a return of 0 also counts as
        // failure.
        ssize_t const sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool send_text(int socket, std::string const& text) {
    return send_all(socket, text.data(), text.size());
}

// Holds the connection open without answering until the client gives up on it.
void hold_until_client_closes(int socket) {
    char sink[4096];
    while (true) {
        // Whatever the client sends is discarded; only end of stream or a real error ends the
        // wait.
        ssize_t const got = ::recv(socket, sink, sizeof sink, 0);
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

bool header_named(std::string const& line, std::string_view name) {
    // The name is matched without regard to case and must be followed directly by ':'. The length
    // test keeps line[name.size()] in range.
    return line.size() > name.size() && line[name.size()] == ':' &&
           ::strncasecmp(line.c_str(), name.data(), name.size()) == 0;
}

std::string header_value(std::string const& line) {
    // Leading spaces after the colon are skipped, so "Range:  bytes=5-" gives "bytes=5-"; trailing
    // spaces are kept.
    auto const start = line.find_first_not_of(' ', line.find(':') + 1);
    return start == std::string::npos ? std::string{} : line.substr(start);
}

// Reads one request head; answers nothing when the client closed or sent garbage.
std::optional<Request> read_request(int socket, std::string& pending) {
    // The buffer is checked before each recv because an earlier read may already hold the next
    // request. The limit is tested before appending, so the buffer can overshoot it by one read.
    while (pending.find("\r\n\r\n") == std::string::npos) {
        if (pending.size() > max_request_bytes)
            return std::nullopt;
        char buffer[4096];
        ssize_t const got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        pending.append(buffer, static_cast<std::size_t>(got));
    }
    auto const head_end = pending.find("\r\n\r\n");
    std::string const head = pending.substr(0, head_end);
    // Only the head is consumed; request bodies are not read, and following bytes stay for the
    // next call.
    pending.erase(0, head_end + 4);

    Request request;
    request.method = head.substr(0, head.find(' '));
    // The request line is skipped. The last header has no CRLF after it, so substr takes the rest
    // of the head and the loop ends at npos.
    std::size_t line_start = head.find("\r\n");
    while (line_start != std::string::npos) {
        line_start += 2;
        auto const line_end = head.find("\r\n", line_start);
        std::string const line = head.substr(line_start, line_end - line_start);
        if (header_named(line, "range"))
            request.range = header_value(line);
        if (header_named(line, "connection"))
            request.close = ::strcasecmp(header_value(line).c_str(), "close") == 0;
        line_start = line_end;
    }
    return request;
}

// The start of "bytes=N-", the only form the installer sends.
std::optional<std::uint64_t> range_start(std::string const& range) {
    constexpr std::string_view prefix = "bytes=";
    // The minimum size is "bytes=" plus one digit and '-'. "bytes=100-" gives 100, while
    // "bytes=5-9" and "bytes=-5" give nothing.
    if (range.size() < prefix.size() + 2 || range.compare(0, prefix.size(), prefix) != 0 ||
        range.back() != '-')
        return std::nullopt;
    std::uint64_t start = 0;
    char const* first = range.data() + prefix.size();
    char const* last = range.data() + range.size() - 1;
    auto const [end, error] = std::from_chars(first, last, start);
    if (error != std::errc{} || end != last)
        return std::nullopt;
    return start;
}

char const* reason_phrase(std::uint64_t status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes outside the table still get a phrase, so a status line stays well formed.
        return "Status";
    }
}

} // namespace

FaultServer::FaultServer(ServerSettings settings) : m_settings(std::move(settings)) {}

FaultServer::~FaultServer() {
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_file >= 0)
        ::close(m_file);
}

std::optional<std::string> FaultServer::listen() {
    // All connection threads share this one descriptor; pread's explicit offset means no shared
    // file position is moved.
    m_file = ::open(m_settings.file_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (m_file < 0 || ::fstat(m_file, &info) != 0)
        return errno_text(m_settings.file_path);
    // The size is fixed here, so later changes to the file are not seen.
    m_file_size = static_cast<std::uint64_t>(info.st_size);

    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return errno_text("socket");
    int const yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_settings.port);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return errno_text("bind");
    if (::listen(m_listener, 64) != 0)
        return errno_text("listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    return std::nullopt;
}

void FaultServer::serve_forever() {
    while (true) {
        int const socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is simply retried.
        if (socket < 0)
            continue;
        int const yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::thread([this, socket] {
            serve_connection(socket);
            ::close(socket);
        }).detach();
    }
}

FaultStep FaultServer::next_step(std::string const& method) {
    if (method == "HEAD")
        return m_settings.head_step;
    // Every non-HEAD request takes a distinct index, even across threads. With a two-step script,
    // the third GET gets FaultStep{}, that is Ok.
    std::size_t const index = m_next_step.fetch_add(1);
    return index < m_settings.script.size() ? m_settings.script[index] : FaultStep{};
}

void FaultServer::log_request(std::string const& method, std::string const& range) {
    if (m_settings.request_log_path.empty())
        return;
    std::lock_guard lock(m_log_mutex);
    std::string const line = fmt::format("{} {}\n", method, range.empty() ? "-" : range);
    // The log is reopened in append mode for each line, and the mutex keeps lines from
    // interleaving.
    int const log = ::open(m_settings.request_log_path.c_str(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        return;
    [[maybe_unused]] auto const written = ::write(log, line.data(), line.size());
    ::close(log);
}

void FaultServer::serve_connection(int socket) {
    std::string pending;
    while (auto request = read_request(socket, pending)) {
        if (!answer(socket, *request) || request->close || !m_settings.keep_alive)
            return;
    }
}

std::string_view FaultServer::connection_header() const {
    return m_settings.keep_alive ? "" : "Connection: close\r\n";
}

bool FaultServer::answer(int socket, Request const& request) {
    FaultStep const step = next_step(request.method);
    log_request(request.method, request.range);
    bool const head = request.method == "HEAD";

    // The step is taken and logged before anything is sent, so even a stalled or closed request
    // uses up its step.
    if (step.kind == FaultStep::Kind::HeaderStall) {
        hold_until_client_closes(socket);
        return false;
    }
    if (step.kind == FaultStep::Kind::Close)
        return false;
    // Status ignores any range. HEAD gets the same Content-Length but no body.
    if (step.kind == FaultStep::Kind::Status) {
        std::string const body = fmt::format("status {}\n", step.amount);
        std::string extra;
        if (step.amount == 416)
            extra = fmt::format("Content-Range: bytes */{}\r\n", m_file_size);
        std::string const text =
            fmt::format("HTTP/1.1 {} {}\r\n{}Content-Type: text/plain\r\n{}Content-Length: "
                        "{}\r\n\r\n{}",
                        step.amount, reason_phrase(step.amount), connection_header(), extra,
                        body.size(), head ? "" : body);
        return send_text(socket, text);
    }

    // Which bytes go out, and under which status.
    auto const asked =
        step.kind == FaultStep::Kind::IgnoreRange || step.kind == FaultStep::Kind::NoLength
            ? std::nullopt
            : range_start(request.range);
    // IgnoreRange and NoLength treat every request as unranged, so the body starts at 0 under a
    // 200.
    std::uint64_t start = asked.value_or(0);
    if (asked && *asked >= m_file_size) {
        std::string const text =
            fmt::format("HTTP/1.1 416 Range Not Satisfiable\r\n{}Content-Range: bytes */{}\r\n"
                        "Content-Length: 0\r\n\r\n",
                        connection_header(), m_file_size);
        return send_text(socket, text);
    }
    if (step.kind == FaultStep::Kind::WrongStart)
        start = std::min(m_file_size - 1, start + step.amount);
    std::uint64_t const length = m_file_size - start;
    std::string head_text;
    // NoLength writes its own Connection: close and no Content-Length, so connection_header is
    // skipped for it.
    if (step.kind == FaultStep::Kind::NoLength)
        head_text = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    else if (asked)
        head_text = fmt::format("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
                                "{}-{}/{}\r\nContent-Length: {}\r\n",
                                start, m_file_size - 1, m_file_size, length);
    else
        head_text = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n", length);
    if (step.kind != FaultStep::Kind::NoLength)
        head_text += connection_header();
    head_text += "Content-Type: application/octet-stream\r\n\r\n";
    if (!send_text(socket, head_text))
        return false;
    // HEAD stops after the headers and returns true, whatever the step's kind.
    if (head)
        return true;

    std::uint64_t limit = length;
    // An amount larger than the remaining length sends the whole rest.
    if (step.kind == FaultStep::Kind::Cut || step.kind == FaultStep::Kind::BodyStall)
        limit = std::min(length, step.amount);
    std::vector<char> chunk(send_chunk);
    auto const started = std::chrono::steady_clock::now();
    for (std::uint64_t sent = 0; sent < limit;) {
        std::size_t const want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - sent));
        ssize_t const got = ::pread(m_file, chunk.data(), want, static_cast<off_t>(start + sent));
        // A short read is fine because sent grows by what was read. A read of 0 or an error ends
        // the connection.
        if (got <= 0 || !send_all(socket, chunk.data(), static_cast<std::size_t>(got)))
            return false;
        sent += static_cast<std::uint64_t>(got);
        // Sleeps until the time at which `sent` bytes are due. At rate 100000, after 65536 bytes
        // it waits until 655360 µs past the start.
        if (m_settings.rate > 0)
            std::this_thread::sleep_until(
                started + std::chrono::microseconds(sent * 1'000'000 / m_settings.rate));
    }
    // For NoLength the close is what marks the end of the body.
    if (step.kind == FaultStep::Kind::Cut || step.kind == FaultStep::Kind::NoLength)
        return false;
    if (step.kind == FaultStep::Kind::BodyStall)
        hold_until_client_closes(socket);
    // Only kinds that give a complete answer let the connection carry another request; BodyStall
    // falls through to false once the client leaves.
    return step.kind == FaultStep::Kind::Ok || step.kind == FaultStep::Kind::IgnoreRange ||
           step.kind == FaultStep::Kind::WrongStart;
}

} // namespace zy::fault_server
