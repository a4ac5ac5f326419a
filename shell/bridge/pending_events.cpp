#include "shell/bridge/pending_events.h"

#include "core/event_sink.h"

#include <algorithm>

namespace zy {

void PendingEvents::push(PendingEvent event) {
    if (event.name == install_progress_event) {
        // The replaced value leaves its place, so the newest one follows every event that was
        // emitted before it. Searched from the back: in a flood the older one is the last.
        auto const older = std::find_if(m_events.rbegin(), m_events.rend(), [](auto const& e) {
            return e.name == install_progress_event;
        });
        if (older != m_events.rend())
            m_events.erase(std::next(older).base());
    }
    if (m_events.size() >= m_capacity)
        return;
    m_events.push_back(std::move(event));
}

std::vector<PendingEvent> PendingEvents::take(std::size_t limit) {
    auto const count = std::min(limit, m_events.size());
    std::vector<PendingEvent> taken(std::make_move_iterator(m_events.begin()),
                                    std::make_move_iterator(m_events.begin() + count));
    m_events.erase(m_events.begin(), m_events.begin() + count);
    return taken;
}

} // namespace zy
