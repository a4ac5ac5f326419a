/*
 * Runs the external archive maker, unpacks its output with the real phase and checks the resulting
 * tree, including that its launcher prints the expected line.
 */
#include "tests/support/temp_folder.h"
#include "tests/unpack/tar_fixture.h"

#include <cstdio>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zy::testing {
namespace {

// Collects the command's whole standard output in pieces of up to 256 bytes; gives an empty string
// when popen fails.
std::string output_of(std::string const& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    return output;
}

// The archive maker serves the benchmark and the demo; what it makes must unpack, and its
// launcher must start.
TEST(GeneratedClientArchive, UnpacksAndItsLauncherRuns) {
    TempFolder scratch;
    std::string const archive = (scratch / "cliente.tar.zst").string();
    // Sixty files are asked for, which the count of regular files below must match.
    std::string const make =
        fmt::format("'{}' --files 60 --total-size 300K --seed 7 --level 1 --output '{}'",
                    ZY_MAKE_CLIENT_ARCHIVE, archive);
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    ASSERT_EQ(unpack_bytes(read_file(archive), scratch / "copia.tar.zst", scratch / "cliente"),
              std::nullopt);
    std::size_t files = 0;
    // Only regular files count; folders the maker creates are passed over.
    for (auto const& item : std::filesystem::recursive_directory_iterator(scratch / "cliente"))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 60u);
    EXPECT_TRUE(std::filesystem::exists(scratch / "cliente" / "Main.exe"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "cliente" / "Main.ico"));
    EXPECT_EQ(output_of((scratch / "cliente" / "Launcher.exe").string()),
              "Zy Valtoria - Revadaru 3.7: cliente iniciado\n");
}

} // namespace
} // namespace zy::testing
