/*
 * Wraps one libcurl easy handle, driven through a multi handle so that every wait is bounded by
 * the caller's deadlines. `build` configures the handle and installs header and write callbacks
 * that feed `State`. `send` attaches the handle and drives it until the final answer's header
 * block has been parsed. `receive_body` then lets the paused body flow into the caller's handler
 * while watching for stalls. While no handler is set, the write callback pauses the transfer, so
 * body bytes that arrive with the headers wait for `receive_body` or are thrown away by
 * `drop_answer`. One `State` serves every request and is reset by each `send`.
 */
#include "pipeline/download/http_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <curl/curl.h>
#include <fmt/format.h>
#include <mutex>
#include <string_view>

namespace zy {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char const* build_failed_text = "the HTTP client could not be created";
constexpr char const* body_stalled_format = "No data received for {} milliseconds";
constexpr char const* allowed_protocols = "http,https";
// An address that starts out protected must not be sent on to a plain one, where anybody on
// the way could replace the archive.
constexpr char const* allowed_redirects_from_https = "https";
constexpr long max_redirects = 10;
// Bigger pieces than the client's 16 KiB default: fewer handler calls (and progress events) per
// megabyte at loopback speeds.
constexpr long receive_buffer_bytes = 256 * 1024;

// Strips whitespace at both ends, including the CRLF that ends each header line: the value part "
// 42\r\n" becomes "42".
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Lowers only the characters of `name`, so `expected` must already be lower case: "Content-Length"
// matches "content-length", but an upper-case `expected` would never match.
bool name_is(std::string_view name, std::string_view expected) {
    return name.size() == expected.size() &&
           std::equal(name.begin(), name.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Accepts only an unsigned decimal that fills the whole text: "42" gives 42.0, while "", "4x2",
// "-1", "+5" or a value beyond the uint64 range give nothing.
std::optional<double> decimal(std::string_view digits) {
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return static_cast<double>(value);
}

} // namespace

struct HttpClient::State {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // libcurl writes its detailed message here on failure. `send` empties it before each request,
    // so `error_text` falls back to `curl_easy_strerror` when nothing new was written.
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_slist* range_header = nullptr;
    // Records whether `easy` is in `multi`, so `detach` can be called any number of times.
    bool attached = false;

    // The answer being read. Redirects and interim answers start it again.
    HttpAnswer answer;
    // A 3xx counts as a redirect only when it carried a Location header; without one it is taken
    // as the final answer.
    bool location_seen = false;
    bool headers_complete = false;

    // Null outside `receive_body`; `on_piece` pauses the transfer while it is null.
    PieceHandler const* handler = nullptr;
    bool handler_stopped = false;
    Clock::time_point last_piece{};

    // Detaches first, so the easy handle is out of the multi handle before either of them is
    // cleaned up.
    ~State() {
        detach();
        curl_slist_free_all(range_header);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
    }

    void detach() {
        if (attached)
            curl_multi_remove_handle(multi, easy);
        attached = false;
    }

    std::string error_text(CURLcode code) const {
        return error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
    }

    // Called for every header line of every answer, including redirects and 1xx answers. A status
    // line discards what was gathered so far, so only the last block's headers remain.
    void on_header_line(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            answer = HttpAnswer{};
            location_seen = false;
            return;
        }
        if (trim(line).empty()) {
            on_header_block_end();
            return;
        }
        auto const colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        std::string_view const name = line.substr(0, colon);
        std::string_view const value = trim(line.substr(colon + 1));
        if (name_is(name, "content-length"))
            answer.content_length = decimal(value);
        else if (name_is(name, "content-range"))
            answer.content_range = std::string(value);
        else if (name_is(name, "location"))
            location_seen = true;
    }

    // For status 206, headers_complete is set. For 100, or for 302 with Location, another header
    // block follows and `send` keeps driving. A 302 without Location, and a 304, are final.
    void on_header_block_end() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        answer.status = status;
        bool const interim = status >= 100 && status < 200;
        bool const redirect = status >= 300 && status < 400 && status != 304 && location_seen;
        if (!interim && !redirect)
            headers_complete = true;
    }

    // Returning 0 instead of `size` makes libcurl end the transfer with a write error, which
    // `receive_body` reports as BodyStopped through `handler_stopped`.
    std::size_t on_piece(char const* data, std::size_t size) {
        if (handler == nullptr)
            return CURL_WRITEFUNC_PAUSE; // delivered again once somebody reads the body
        if ((*handler)(std::span<char const>(data, size)) == PieceVerdict::Stop) {
            handler_stopped = true;
            return 0;
        }
        // Stamped only after the handler returns, so time spent inside the handler never counts
        // toward a stall.
        last_piece = Clock::now();
        return size;
    }

    // Drives the transfer until `until` holds, it ends, or `deadline` passes. Answers the end's
    // result once it ended, nothing while it goes on.
    template <typename Condition>
    std::optional<CURLcode> drive(Condition const& until, Clock::time_point const& deadline) {
        // Completion of this handle is checked before `until`, so a transfer that has ended is
        // reported even when the condition also holds. The poll waits between 1 ms and 1 s, which
        // rechecks `until` and the deadline at least once per second: with 2500 ms left it waits
        // 1000 ms.
        while (true) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    CURLcode const result = message->data.result;
                    // Removing the finished handle lets the next `send` add it again.
                    detach();
                    return result;
                }
            }
            if (until())
                return std::nullopt;
            auto const now = Clock::now();
            if (now >= deadline)
                return std::nullopt;
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            curl_multi_poll(multi, nullptr, 0,
                            static_cast<int>(std::clamp<long long>(left, 1, 1000)), nullptr);
        }
    }

    // Resets every per-answer field, so no header, handler or error text carries over from the
    // previous request.
    RequestOutcome send(std::chrono::milliseconds header_limit) {
        detach();
        answer = HttpAnswer{};
        location_seen = false;
        headers_complete = false;
        handler = nullptr;
        handler_stopped = false;
        error_buffer[0] = '\0';
        curl_multi_add_handle(multi, easy);
        attached = true;

        auto const deadline = Clock::now() + header_limit;
        auto const ended = drive([this] { return headers_complete; }, deadline);
        // A transfer that ended with CURLE_OK also yields the answer, even when its last header
        // block never counted as complete.
        if (headers_complete || (ended && *ended == CURLE_OK))
            return answer;
        if (ended)
            return RequestFailed{error_text(*ended)};
        // On timeout the half-done request is abandoned so the next `send` starts clean.
        detach();
        return RequestTimedOut{};
    }
};

HttpClient::HttpClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}

HttpClient::~HttpClient() = default;

std::variant<std::unique_ptr<HttpClient>, std::string>
HttpClient::build(std::string const& url, std::chrono::milliseconds connect_timeout) {
    // libcurl is initialised once per process. Its result is kept, so every later `build` reports
    // the same failure.
    static std::once_flag global_init;
    static CURLcode global_result = CURLE_OK;
    std::call_once(global_init, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_result != CURLE_OK)
        return std::string(curl_easy_strerror(global_result));

    auto state = std::make_unique<State>();
    state->easy = curl_easy_init();
    state->multi = curl_multi_init();
    if (state->easy == nullptr || state->multi == nullptr)
        return std::string(build_failed_text);

    CURL* easy = state->easy;
    // The unary plus turns the captureless lambdas into plain function pointers, the form the
    // variadic `curl_easy_setopt` expects.
    auto header_callback = +[](char* data, std::size_t, std::size_t count, void* user) {
        static_cast<State*>(user)->on_header_line(std::string_view(data, count));
        return count;
    };
    auto write_callback = +[](char* data, std::size_t, std::size_t count, void* user) {
        return static_cast<State*>(user)->on_piece(data, count);
    };
    CURLcode result = CURLE_OK;
    // Stops at the first failing option, so `result` keeps the first error.
    auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK)
            result = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_ERRORBUFFER, state->error_buffer);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    set(CURLOPT_PROTOCOLS_STR, allowed_protocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR,
        url.starts_with("https://") ? allowed_redirects_from_https : allowed_protocols);
    set(CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    set(CURLOPT_HEADERFUNCTION, header_callback);
    set(CURLOPT_HEADERDATA, state.get());
    set(CURLOPT_WRITEFUNCTION, write_callback);
    set(CURLOPT_WRITEDATA, state.get());
    if (result != CURLE_OK)
        return state->error_text(result);
    // Built with `new` because the constructor is private to `make_unique`.
    return std::unique_ptr<HttpClient>(new HttpClient(std::move(state)));
}

RequestOutcome HttpClient::head(std::chrono::milliseconds header_limit) {
    // HEAD asks for no body and clears any Range header left by an earlier `get`.
    curl_easy_setopt(m_state->easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_state->easy, CURLOPT_HTTPHEADER, nullptr);
    // The deadline is taken before `send`, so the drain below gets only what is left of the same
    // limit.
    auto const deadline = std::chrono::steady_clock::now() + header_limit;
    RequestOutcome outcome = m_state->send(header_limit);
    // An answer without a body ends at once; ending it keeps its connection for the next request.
    if (std::holds_alternative<HttpAnswer>(outcome) && m_state->attached)
        m_state->drive([] { return false; }, deadline);
    m_state->detach();
    return outcome;
}

RequestOutcome HttpClient::get(std::optional<std::uint64_t> range_from,
                               std::chrono::milliseconds header_limit) {
    // Switching to GET also undoes an earlier HEAD's no-body setting.
    curl_easy_setopt(m_state->easy, CURLOPT_HTTPGET, 1L);
    // The list lives in State because libcurl reads it during the transfer. The old one is freed
    // here and the last one in the destructor. Example: 1048576 gives "Range: bytes=1048576-".
    curl_slist_free_all(m_state->range_header);
    m_state->range_header = nullptr;
    if (range_from) {
        std::string const header = fmt::format("Range: bytes={}-", *range_from);
        m_state->range_header = curl_slist_append(nullptr, header.c_str());
    }
    curl_easy_setopt(m_state->easy, CURLOPT_HTTPHEADER, m_state->range_header);
    return m_state->send(header_limit);
}

BodyOutcome HttpClient::receive_body(std::chrono::milliseconds stall_limit,
                                     PieceHandler const& handler) {
    State& state = *m_state;
    // A transfer that has already ended, timed out or been dropped has no body left to read.
    if (!state.attached)
        return BodyEnded{};
    state.handler = &handler;
    state.last_piece = std::chrono::steady_clock::now();
    // Pieces that came with the headers were held back until now.
    curl_easy_pause(state.easy, CURLPAUSE_CONT);

    while (true) {
        // The deadline is `stall_limit` after the last piece, and `until` fires as soon as a new
        // piece moves that stamp. With 30000 ms and a piece at t=0, the deadline is t=30 s; a
        // piece at t=5 s restarts the wait with a deadline of t=35 s.
        auto const deadline = state.last_piece + stall_limit;
        auto const ended =
            state.drive([&] { return state.last_piece + stall_limit > deadline; }, deadline);
        if (ended) {
            state.handler = nullptr;
            if (*ended == CURLE_OK)
                return BodyEnded{};
            // A handler's Stop ends the transfer with a write error; this turns that error into
            // BodyStopped.
            if (state.handler_stopped)
                return BodyStopped{};
            return BodyFailed{state.error_text(*ended)};
        }
        if (state.handler_stopped) {
            state.detach();
            state.handler = nullptr;
            return BodyStopped{};
        }
        // The deadline passed with no new piece, giving for example "No data received for 30000
        // milliseconds".
        if (std::chrono::steady_clock::now() >= state.last_piece + stall_limit) {
            state.detach();
            state.handler = nullptr;
            return BodyFailed{fmt::format(body_stalled_format, stall_limit.count())};
        }
    }
}

// Removing the handle abandons the transfer, so its paused body is never delivered.
void HttpClient::drop_answer() {
    m_state->detach();
}

} // namespace zy
