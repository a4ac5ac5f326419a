#pragma once

#include <chrono>

namespace zy {

using Milliseconds = std::chrono::milliseconds;

// Every duration the installer waits for or measures. The product uses these values as they
// stand; tests and the development tools shrink them instead of waiting.
struct Durations {
    // The download (installation run).
    Milliseconds connect_timeout{10'000};
    Milliseconds size_probe_timeout{10'000};
    Milliseconds header_timeout{15'000};
    Milliseconds body_stall_timeout{30'000};
    Milliseconds retry_wait{5'000};
    Milliseconds download_pause_poll{200};
    Milliseconds calibration_delay{3'000};
    Milliseconds speed_window{1'000};

    // The unpacking.
    Milliseconds unpack_pause_poll{50};

    // The required-space query.
    Milliseconds required_space_connect_timeout{5'000};
    Milliseconds required_space_timeout{5'000};

    // The abort command's grace period before it ends the process itself.
    Milliseconds abort_grace{200};

    // Every duration multiplied by `factor` (at least one millisecond each).
    Durations scaled(double factor) const;
};

} // namespace zy
