/*
 * Counts bytes per window and turns them into a rate once close_if_due finds the window long
 * enough; open sets the start time and clears both figures.
 */
#include "pipeline/telemetry/speed_window.h"

namespace zy {

void SpeedWindow::open(SteadyTime now) {
    window_start = now;
    window_bytes = 0;
    speed_bytes_per_sec = 0;
}

void SpeedWindow::close_if_due(SteadyTime now, std::chrono::milliseconds window_length) {
    std::chrono::duration<double> const elapsed = now - window_start;
    if (elapsed < window_length)
        return;
    // Example: 3145728 bytes over a window that closed after 1.5 seconds give 2097152 bytes per
    // second.
    speed_bytes_per_sec = window_bytes / elapsed.count();
    window_bytes = 0;
    window_start = now;
}

} // namespace zy
