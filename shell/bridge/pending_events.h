#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace zy {

struct PendingEvent {
    std::string name;
    std::string payload_json;
};

// Events waiting for their transport, held so that a flood cannot grow them without bound: a
// newer `install-progress` replaces an undelivered one (only the newest value matters to the
// page), and beyond `capacity` further events are dropped. All other events keep their order.
// Not synchronised: its owner guards it.
class PendingEvents {
  public:
    static constexpr std::size_t default_capacity = 10'000;

    explicit PendingEvents(std::size_t capacity = default_capacity) : m_capacity(capacity) {}

    void push(PendingEvent event);
    // Up to `limit` of the oldest events, in order.
    std::vector<PendingEvent> take(std::size_t limit);
    bool empty() const { return m_events.empty(); }
    std::size_t size() const { return m_events.size(); }

  private:
    std::size_t m_capacity;
    std::deque<PendingEvent> m_events;
};

} // namespace zy
