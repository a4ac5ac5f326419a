// The two loopback servers that the download tests and the demo rely on, checked with plain
// sockets so that a fault in them is not mistaken for one in the installer.

#include "tests/support/fault_server_process.h"
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zy::testing {
namespace {

// Sends one request and reads until the server closes or `max_bytes` arrived.
std::string exchange(int port, std::string const& request, std::size_t max_bytes = 1 << 20) {
    // A refused connection returns an empty answer, which looks the same as a server that closes
    // without replying.
    int const s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return {};
    }
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // Stops on the first read that returns zero or an error, or once max_bytes is reached. The
    // last chunk may pass max_bytes by up to 4095 bytes.
    while (answer.size() < max_bytes) {
        ssize_t const got = ::recv(s, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(s);
    return answer;
}

std::string get(std::string_view range) {
    // Connection: close makes each server end its reply by closing the socket, which is what
    // exchange waits for.
    std::string request = "GET /cliente.tar.zst HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (!range.empty())
        request += fmt::format("Range: {}\r\n", range);
    return request + "\r\n";
}

class TestServers : public ::testing::Test {
  protected:
    // The twenty-byte file is written before any server in a test is started.
    TestServers() { write_file(folder / "cliente.tar.zst", content); }
    TempFolder folder;
    std::string const content = "0123456789abcdefghij";
};

TEST_F(TestServers, NginxServesRangesAndLogsTheRangeHeader) {
    NginxServer nginx(folder.path());
    std::string const answer = exchange(nginx.port(), get("bytes=5-"));
    EXPECT_NE(answer.find("206 Partial Content"), std::string::npos);
    // bytes=5- on twenty bytes asks for offsets 5 to 19, so the body must be "56789abcdefghij".
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + content.substr(5)));
    exchange(nginx.port(), get(""));
    EXPECT_EQ(nginx.requests(), (std::vector<std::string>{"GET bytes=5-", "GET -"}));
}

TEST_F(TestServers, FaultServerPlaysItsScriptThenAnswersCorrectly) {
    // The test traces the script. cut:3 sends only "012". wrong-start:2 answers a request for 4-
    // from offset 6, which is 4 + 2. status:416 gives an unsatisfiable range. close replies
    // nothing. After the script the server answers correctly, so bytes=18- gives "ij".
    FaultServerProcess server(folder / "cliente.tar.zst",
                              {.script = "cut:3,wrong-start:2,status:416,close"});
    EXPECT_TRUE(exchange(server.port(), get("")).ends_with("\r\n\r\n012"));
    EXPECT_NE(exchange(server.port(), get("bytes=4-")).find("Content-Range: bytes 6-19/20"),
              std::string::npos);
    EXPECT_NE(exchange(server.port(), get("bytes=4-")).find("Content-Range: bytes */20"),
              std::string::npos);
    EXPECT_EQ(exchange(server.port(), get("")), "");
    EXPECT_TRUE(exchange(server.port(), get("bytes=18-")).ends_with("\r\n\r\nij"));
    // Answers that were wrong, or missing, still get one entry per request.
    EXPECT_EQ(server.get_requests(),
              (std::vector<std::string>{"GET -", "GET bytes=4-", "GET bytes=4-", "GET -",
                                        "GET bytes=18-"}));
}

} // namespace
} // namespace zy::testing
