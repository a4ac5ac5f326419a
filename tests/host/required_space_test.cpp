/*
 * Drives the required-space query against a one-shot loopback HTTP server and checks the text it
 * returns. The query sends one HEAD request to the configured URL. The announced Content-Length,
 * in GiB times 1.22 and rounded to two decimals, becomes the answer; anything unusable gives the
 * 2.30 GB fallback. The server stores the request under a mutex for the test thread to inspect. It
 * can also hold back its answer until the client hangs up, which exercises the time limit.
 */
#include "host/required_space_query.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace zy {
namespace {

// A loopback server that answers one request with prepared bytes. When told to be late it
// answers only once the client has hung up (or after a long safety wait), so a client that
// does not give up in time gets a real answer and the test sees it.
class ScriptedServer {
  public:
    enum class Timing { AtOnce, AfterTheClientLeft };

    ScriptedServer(std::string answer, Timing timing)
        : m_answer(std::move(answer)), m_timing(timing) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Value-initialised, the address carries port zero, so bind takes any free loopback port
        // and getsockname reads back the one chosen.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve_one(); });
    }

    // Shutting the listener down wakes an accept4 that is still waiting because no client ever
    // came, as in the unreachable-server test, so the join returns.
    ~ScriptedServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::string url() const { return fmt::format("http://127.0.0.1:{}/cliente.tar.zst", m_port); }

    std::string request() const {
        std::lock_guard lock(m_mutex);
        return m_request;
    }

  private:
    void serve_one() {
        int const connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        std::string received;
        char buffer[4096];
        // Reads until the blank line that ends the headers, or until the peer closes or fails; a
        // HEAD request has no body to wait for.
        while (received.find("\r\n\r\n") == std::string::npos) {
            ssize_t const got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard lock(m_mutex);
            // The request is stored before anything is sent, so once the client holds its answer,
            // request() already sees the full request.
            m_request = received;
        }
        // A late server first waits for the hang-up. The answer is then sent with MSG_NOSIGNAL, so
        // writing to a client that has gone returns an error instead of raising SIGPIPE, which
        // would end the test process.
        if (m_timing == Timing::AfterTheClientLeft)
            wait_for_hang_up(connection);
        ::send(connection, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }

    static void wait_for_hang_up(int connection) {
        constexpr int safety_wait_ms = 20'000;
        // The loop stops when poll times out after 20 s or when recv returns 0 on hang-up (or
        // fails); any bytes the client still sends are read and dropped.
        pollfd watched{connection, POLLIN, 0};
        char byte;
        while (::poll(&watched, 1, safety_wait_ms) > 0 &&
               ::recv(connection, &byte, 1, MSG_DONTWAIT) > 0) {
        }
    }

    std::string m_answer;
    Timing m_timing;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_request;
};

std::string answer_of(InstallerConfig const& config) {
    auto const answer = get_required_space_dynamic(config);
    if (auto const* error = std::get_if<QueryError>(&answer))
        return "error: " + error->text;
    return std::get<std::string>(answer);
}

InstallerConfig probing(std::string url, Durations durations = {}) {
    InstallerConfig config;
    config.size_probe_url = std::move(url);
    config.durations = durations;
    return config;
}

// 1073741824 bytes gives 1.22, 2147483648 gives 2.44 and a single byte rounds to 0.00. Any 2xx
// status counts. Other statuses, a zero or missing length, a chunked answer and a non-HTTP line
// all fall back to 2.30.
TEST(RequiredSpace, IsTheAnnouncedLengthTimesTheFactorOrTheFallback) {
    struct Case {
        char const* answer_head;
        char const* expected;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n", "1.22 GB"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", "0.00 GB"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n", "2.44 GB"},
        {"HTTP/1.1 299 Odd\r\nContent-Length: 1073741824\r\n", "1.22 GB"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 1073741824\r\n", "2.30 GB"},
        {"HTTP/1.1 300 Multiple Choices\r\nContent-Length: 1073741824\r\n", "2.30 GB"},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 9\r\n", "2.30 GB"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", "2.30 GB"},
        {"HTTP/1.1 200 OK\r\n", "2.30 GB"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "2.30 GB"},
        {"not an HTTP answer\r\n", "2.30 GB"},
    };
    for (auto const& c : cases) {
        ScriptedServer server(std::string(c.answer_head) + "\r\n", ScriptedServer::Timing::AtOnce);
        EXPECT_EQ(answer_of(probing(server.url())), c.expected) << c.answer_head;
    }
}

TEST(RequiredSpace, AsksWithOneBareHeadRequest) {
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n",
                          ScriptedServer::Timing::AtOnce);
    answer_of(probing(server.url()));
    auto const request = server.request();
    // Only the request line and headers may be sent: no Range, no Content-Length and nothing after
    // the blank line.
    EXPECT_TRUE(request.starts_with("HEAD /cliente.tar.zst HTTP/1.1\r\n")) << request;
    EXPECT_TRUE(request.ends_with("\r\n\r\n")) << request;
    EXPECT_EQ(request.find("Range"), std::string::npos) << request;
    EXPECT_EQ(request.find("Content-Length"), std::string::npos) << request;
}

TEST(RequiredSpace, FallsBackWhenTheAnswerComesAfterTheTimeLimit) {
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n",
                          ScriptedServer::Timing::AfterTheClientLeft);
    // Scaling the durations to 5% makes the client give up long before the server's 20 s safety
    // wait, so the late 2.44 GB answer must not be used.
    EXPECT_EQ(answer_of(probing(server.url(), Durations{}.scaled(0.05))), "2.30 GB");
}

TEST(RequiredSpace, FallsBackWhenNobodyListens) {
    std::string url;
    {
        // Destroying the server frees its port and leaves a URL where nobody listens; port 1 and
        // an empty URL are further unreachable cases.
        ScriptedServer closed_again("", ScriptedServer::Timing::AtOnce);
        url = closed_again.url();
    }
    EXPECT_EQ(answer_of(probing(url)), "2.30 GB");
    EXPECT_EQ(answer_of(probing("http://127.0.0.1:1/cliente.tar.zst")), "2.30 GB");
    EXPECT_EQ(answer_of(probing("")), "2.30 GB");
}

TEST(RequiredSpaceText, RoundsToTwoDecimals) {
    struct Case {
        std::uint64_t length;
        char const* expected;
    } const cases[] = {
        {1ull << 30, "1.22 GB"},   {1ull << 31, "2.44 GB"},           {1, "0.00 GB"},
        {10ull << 30, "12.20 GB"}, {UINT64_MAX, "20959440404.48 GB"},
    };
    // UINT64_MAX bytes is just under 17179869184 GiB, which times 1.22 rounds to 20959440404.48.
    for (auto const& c : cases)
        EXPECT_EQ(required_space_text(c.length), c.expected) << c.length;
    EXPECT_EQ(required_space_text(std::nullopt), "2.30 GB");
}

} // namespace
} // namespace zy
