#pragma once

#include <cstdint>

namespace zy {

// The host queries' "GB": 2^30 bytes.
inline constexpr double bytes_per_gigabyte = 1024.0 * 1024.0 * 1024.0;

inline double bytes_to_gigabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / bytes_per_gigabyte;
}

} // namespace zy
