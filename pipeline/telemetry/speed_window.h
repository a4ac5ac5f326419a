#pragma once

#include <chrono>

namespace zy {

using SteadyTime = std::chrono::steady_clock::time_point;

// The rate shown during the download: bytes over the last closed window of at least
// `window_length`, without smoothing. Lives as long as the run; reconnections do not reset it.
struct SpeedWindow {
    SteadyTime window_start{};
    double window_bytes = 0;
    double speed_bytes_per_sec = 0;

    void open(SteadyTime now);
    void add(double bytes) { window_bytes += bytes; }
    // Closes the window when it has lasted `window_length`, taking its rate.
    void close_if_due(SteadyTime now, std::chrono::milliseconds window_length);
    // After a pause sleep the window starts again from now, keeping the bytes it holds.
    void restart_after_pause(SteadyTime now) { window_start = now; }
};

} // namespace zy
