/*
 * Fuzzer entry point that hands each input to unpack_one_input and always returns zero.
 */
#include "tests/unpack/fuzz/unpack_one_input.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    zy::testing::unpack_one_input({data, size});
    return 0;
}
