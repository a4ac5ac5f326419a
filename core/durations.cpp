/*
 * Scales the installer's durations by one factor, rounding each to the nearest millisecond and
 * never letting one fall below a millisecond.
 */
#include "core/durations.h"

#include <algorithm>
#include <cmath>

namespace zy {

namespace {

Milliseconds scale(Milliseconds value, double factor) {
    auto const scaled = std::llround(static_cast<double>(value.count()) * factor);
    // Example: 50 ms × 0.01 is 0.5, which llround turns into 1; 200 ms × 0.001 is 0.2, which
    // rounds to 0 and is lifted to 1.
    return Milliseconds{std::max<long long>(1, scaled)};
}

} // namespace

Durations Durations::scaled(double factor) const {
    Durations d = *this;
    // A field of Durations that is not in this list keeps its value from *this unscaled.
    for (Milliseconds* field :
         {&d.connect_timeout, &d.size_probe_timeout, &d.header_timeout, &d.body_stall_timeout,
          &d.retry_wait, &d.download_pause_poll, &d.calibration_delay, &d.speed_window,
          &d.unpack_pause_poll, &d.required_space_connect_timeout, &d.required_space_timeout,
          &d.abort_grace})
        *field = scale(*field, factor);
    return d;
}

} // namespace zy
