/*
 * Fans emitted events out to every open server-sent event stream and formats them for the wire.
 * The hub's lock guards the stream list, while each stream's own lock guards its PendingEvents
 * queue and closed flag. Emit pushes into every stream, and each stream's reader waits on a
 * condition variable and takes batches.
 */
#include "shell/devserver/sse_event_hub.h"

#include <algorithm>

namespace zy {

std::optional<std::vector<PendingEvent>>
SseStream::wait_for_events(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Wakes early on close or on any pending event; after a timeout with nothing pending, the
    // batch is empty rather than nothing.
    m_arrived.wait_for(lock, timeout, [this] { return m_closed || !m_pending.empty(); });
    // Closing wins over pending events, so anything still queued is not returned.
    if (m_closed)
        return std::nullopt;
    return m_pending.take(batch_limit);
}

void SseStream::push(PendingEvent event) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.push(std::move(event));
    }
    // Notifies after unlocking, so the woken reader does not immediately block on the mutex.
    m_arrived.notify_one();
}

void SseStream::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_arrived.notify_all();
}

void SseEventHub::emit(std::string_view event, std::string payload_json) {
    // Held across the pushes, so two emissions reach every stream in the same order.
    std::lock_guard lock(m_mutex);
    for (auto const& stream : m_streams)
        stream->push(PendingEvent{std::string(event), payload_json});
}

std::shared_ptr<SseStream> SseEventHub::open_stream() {
    auto stream = std::make_shared<SseStream>();
    std::lock_guard lock(m_mutex);
    m_streams.push_back(stream);
    return stream;
}

void SseEventHub::close_stream(std::shared_ptr<SseStream> const& stream) {
    // Closing first wakes a reader that is still waiting in wait_for_events.
    stream->close();
    std::lock_guard lock(m_mutex);
    std::erase(m_streams, stream);
}

void SseEventHub::close_all() {
    std::lock_guard lock(m_mutex);
    for (auto const& stream : m_streams)
        stream->close();
    m_streams.clear();
}

std::string format_sse_event(PendingEvent const& event) {
    std::string text = "event: " + event.name + "\n";
    std::size_t start = 0;
    while (true) {
        // Each payload line gets its own data field; for example, "a\nb" becomes "data: a" and
        // "data: b", followed by the blank line that ends the event.
        auto const end = event.payload_json.find('\n', start);
        text += "data: ";
        text += event.payload_json.substr(start, end == std::string::npos ? end : end - start);
        text += '\n';
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    text += '\n';
    return text;
}

} // namespace zy
