#include "tests/support/temp_folder.h"
#include "tests/unpack/fuzz/unpack_one_input.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zy::testing {
namespace {

// Every seed and every input the fuzzer once crashed on, through the whole phase again.
TEST(FuzzCorpus, EverySeedUnpacksWithoutEscapingOrCrashing) {
    std::filesystem::path const corpus = ZY_FUZZ_CORPUS;
    std::size_t seeds = 0;
    for (auto const& item : std::filesystem::directory_iterator(corpus)) {
        std::string const bytes = read_file(item.path());
        SCOPED_TRACE(item.path().filename().string());
        unpack_one_input({reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()});
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

} // namespace
} // namespace zy::testing
