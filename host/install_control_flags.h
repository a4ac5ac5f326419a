#pragma once

#include <atomic>

namespace zy {

// The two process-wide flags through which the control commands reach a running
// installation. Written and read with sequentially consistent atomics; no lock, no
// notification: readers see a change at their next poll.
struct InstallControlFlags {
    std::atomic<bool> paused{false};
    std::atomic<bool> abort_requested{false};

    // What the start of every installation run does, so that a pause or an abort left over
    // from an earlier run has no effect.
    void clear() {
        paused.store(false);
        abort_requested.store(false);
    }
};

} // namespace zy
