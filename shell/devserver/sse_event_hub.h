#pragma once

#include "core/event_sink.h"
#include "shell/bridge/pending_events.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zy {

// The events of one open server-sent event stream, waiting to be written.
class SseStream {
  public:
    static constexpr std::size_t batch_limit = 1'000;

    // The events that arrived, after waiting at most `timeout` for one; nothing when the
    // stream has been closed.
    std::optional<std::vector<PendingEvent>> wait_for_events(std::chrono::milliseconds timeout);

    void push(PendingEvent event);
    void close();

  private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    PendingEvents m_pending;
    bool m_closed = false;
};

// Broadcasts every event to every open stream, in emission order.
class SseEventHub final : public EventSink {
  public:
    void emit(std::string_view event, std::string payload_json) override;

    std::shared_ptr<SseStream> open_stream();
    void close_stream(std::shared_ptr<SseStream> const& stream);
    void close_all();

  private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<SseStream>> m_streams;
};

// One event in the stream's wire form; a payload spread over lines keeps them all.
std::string format_sse_event(PendingEvent const& event);

} // namespace zy
