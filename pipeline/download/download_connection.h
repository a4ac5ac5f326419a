#pragma once

#include "pipeline/download/archive_file.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace zy {

inline constexpr std::size_t write_buffer_reserve = 3 * 1024 * 1024;
inline constexpr std::uint64_t standard_block_size = 524288;
inline constexpr std::uint64_t fast_block_size = 2097152;
inline constexpr std::uint64_t slow_block_size = 65536;

// The state of one download connection: its file, the bytes not yet written, and the write
// threshold that the calibration adapts to the measured speed.
struct DownloadConnection {
    ArchiveFile archive_file;
    std::vector<char> write_buffer;
    std::uint64_t block_size = standard_block_size;
    bool calibrated = false;
    std::chrono::steady_clock::time_point connection_start;

    DownloadConnection(ArchiveFile file, std::chrono::steady_clock::time_point now)
        : archive_file(std::move(file)), connection_start(now) {
        write_buffer.reserve(write_buffer_reserve);
    }
};

} // namespace zy
