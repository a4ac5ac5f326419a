#pragma once

#include <cstdint>
#include <span>

namespace zy::testing {

// Runs the whole unpacking phase on one archive in a scratch folder and aborts the process
// when anything beside the target folder changed. Input that begins like a Zstandard frame is
// taken as the archive itself; anything else is compressed first, so that mutations reach the
// tar reader and the extraction.
void unpack_one_input(std::span<std::uint8_t const> input);

} // namespace zy::testing
