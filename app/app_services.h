#pragma once

#include "core/config.h"
#include "core/event_sink.h"
#include "host/install_control_flags.h"

#include <functional>
#include <optional>
#include <string>

namespace zy {

// What the commands work with: the configuration, the channel to the page, the control
// flags, and how the process ends (the product ends it at once; tests observe it).
struct AppServices {
    InstallerConfig config;
    EventSink& events;
    InstallControlFlags& flags;
    std::function<void(int)> end_process;
    // Development tools only: what `check_hardware_profile` answers instead of measuring.
    std::optional<std::string> hardware_profile_override = std::nullopt;
};

} // namespace zy
