/*
 * Records events under one mutex, so emit may run on several threads while readers take snapshots.
 * events and events_named return copies, so later emits never change a vector a caller already
 * holds.
 */
#include "tests/support/recording_event_sink.h"

namespace zy::testing {

void RecordingEventSink::emit(std::string_view event, std::string payload_json) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({std::string(event), std::move(payload_json)});
}

std::vector<RecordedEvent> RecordingEventSink::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

// Matches keep the order in which they were emitted.
std::vector<RecordedEvent> RecordingEventSink::events_named(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    std::vector<RecordedEvent> named;
    for (auto const& event : m_events)
        if (event.name == name)
            named.push_back(event);
    return named;
}

} // namespace zy::testing
