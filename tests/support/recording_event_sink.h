#pragma once

#include "core/event_sink.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zy::testing {

struct RecordedEvent {
    std::string name;
    std::string payload_json;
    nlohmann::json payload() const { return nlohmann::json::parse(payload_json); }
};

// Keeps every event in emission order; safe to emit into from any thread.
class RecordingEventSink final : public EventSink {
  public:
    void emit(std::string_view event, std::string payload_json) override;

    std::vector<RecordedEvent> events() const;
    std::vector<RecordedEvent> events_named(std::string_view name) const;

  private:
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

} // namespace zy::testing
