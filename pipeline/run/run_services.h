#pragma once

#include "core/durations.h"
#include "core/event_sink.h"
#include "host/install_control_flags.h"

#include <functional>

namespace zy {

// What an installation run works with besides its own state.
struct RunServices {
    EventSink& events;
    InstallControlFlags& flags;
    Durations const& durations;
    // Ends the process; does not return in the product.
    std::function<void(int)> const& end_process;
};

} // namespace zy
