#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace zy {

// The headers of an answer that has arrived.
struct HttpAnswer {
    long status = 0;
    std::optional<double> content_length;
    std::optional<std::string> content_range;
};
// The answer's headers did not arrive within the time limit.
struct RequestTimedOut {};
// No answer: the client's own error text.
struct RequestFailed {
    std::string text;
};
using RequestOutcome = std::variant<HttpAnswer, RequestTimedOut, RequestFailed>;

struct BodyEnded {};
struct BodyFailed {
    std::string text;
};
// The piece handler asked to stop.
struct BodyStopped {};
using BodyOutcome = std::variant<BodyEnded, BodyFailed, BodyStopped>;

enum class PieceVerdict { Continue, Stop };
using PieceHandler = std::function<PieceVerdict(std::span<char const>)>;

// One HTTP(S) client for one address, serving every request of an installation run on the same
// handle so that its connections are reused. Certificate checks stay on; redirects are followed
// (at most 10) to HTTP(S) addresses only, and from an HTTPS address to HTTPS ones only. Requests
// are made one at a time from one thread.
class HttpClient {
  public:
    // The client, or the reason it cannot be built.
    static std::variant<std::unique_ptr<HttpClient>, std::string>
    build(std::string const& url, std::chrono::milliseconds connect_timeout);
    ~HttpClient();
    HttpClient(HttpClient const&) = delete;
    HttpClient& operator=(HttpClient const&) = delete;

    // HEAD, waiting at most `header_limit` for the answer.
    RequestOutcome head(std::chrono::milliseconds header_limit);
    // GET, from byte `range_from` on when given ("Range: bytes=N-"), waiting at most
    // `header_limit` for the answer's headers. An answer must then be read with `receive_body`
    // or dropped with `drop_answer`.
    RequestOutcome get(std::optional<std::uint64_t> range_from,
                       std::chrono::milliseconds header_limit);
    // Hands every piece of the body to `handler` as it arrives. No limit on the whole body; a
    // body that brings no byte for `stall_limit` fails. Time spent inside `handler` is not
    // counted as a stall.
    BodyOutcome receive_body(std::chrono::milliseconds stall_limit, PieceHandler const& handler);
    // Gives up the answer of the last `get` without reading its body.
    void drop_answer();

  private:
    struct State;
    explicit HttpClient(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace zy
