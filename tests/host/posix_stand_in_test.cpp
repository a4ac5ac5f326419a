#include "host/default_path_query.h"
#include "host/free_space_query.h"
#include "platform/system_facts.h"
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <variant>

namespace zy {
namespace {

using testing::TempFolder;
using testing::write_file;

// Other programs write to these file systems while the tests run; a slack this size still
// tells two different file systems apart.
constexpr double slack_bytes = 1024.0 * 1024.0 * 1024.0;

TEST(FreeSpaceStandIn, MeasuresAFolderNotYetMadeOnItsNearestExistingAncestor) {
    TempFolder on_disk;
    write_file(on_disk / "a file", "x");
    std::filesystem::path const memory_backed = "/dev/shm";
    // /dev/shm is tried as a second, memory-backed file system and skipped where it is absent;
    // each base must first report some free space of its own.
    for (auto const& base : {on_disk.path(), memory_backed}) {
        if (!std::filesystem::is_directory(base))
            continue;
        auto const existing = static_cast<double>(platform::free_space_bytes(base.string()));
        ASSERT_GT(existing, 0.0) << base;
        // A chain of folders not yet made, the same with a trailing slash, and a path whose parent
        // is a regular file must all be measured on the base itself.
        for (auto const* below : {"not/yet/there", "not/yet/there/", "a file/below"}) {
            auto const path = (base / below).string();
            EXPECT_NEAR(static_cast<double>(platform::free_space_bytes(path)), existing,
                        slack_bytes)
                << path;
        }
    }
}

TEST(FreeSpaceStandIn, RelativeOrEmptyPathsAnswerZero) {
    for (auto const* path : {"", ".", "Juegos", "relative/not/there", "C:\\Juegos"})
        EXPECT_EQ(platform::free_space_bytes(path), 0u) << path;
    // The explicit length keeps the embedded NUL; a path that would read as /tmp if cut there must
    // still answer zero.
    EXPECT_EQ(platform::free_space_bytes(std::string("/tmp\0/x", 7)), 0u);
}

TEST(FreeSpaceStandIn, IsAnsweredInGigabytesByTheQuery) {
    TempFolder folder;
    auto const bytes = static_cast<double>(platform::free_space_bytes(folder.str()));
    auto const answer = check_disk_space(folder.str());
    ASSERT_TRUE(std::holds_alternative<double>(answer));
    // The query divides bytes by 2^30, so 2 GiB free comes back as 2.0, and multiplying back must
    // land within the slack.
    EXPECT_NEAR(std::get<double>(answer) * 1024 * 1024 * 1024, bytes, slack_bytes);
    EXPECT_EQ(std::get<double>(check_disk_space("")), 0.0);
}

TEST(PhysicalMemoryStandIn, IsTheMemoryTheKernelReports) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    // Each line is read as a key and a number, and the rest of the line (the kB unit) is skipped;
    // the loop stops on MemTotal before skipping, leaving its value in kibibytes.
    while (meminfo >> key >> kibibytes && key != "MemTotal:")
        meminfo.ignore(1 << 10, '\n');
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(platform::physical_memory_bytes(), kibibytes * 1024);
}

TEST(DefaultFolder, IsTheConfiguredOneWhenThereIsOne) {
    InstallerConfig config;
    config.default_path = "/srv/juegos/zy";
    EXPECT_EQ(get_default_path(config), "/srv/juegos/zy");
}

TEST(DefaultFolder, OtherwiseLiesUnderTheHomeOfTheUserDatabaseNotOfTheEnvironment) {
    // HOME is saved and then pointed elsewhere, so only a lookup in the user database can produce
    // the expected folder.
    char const* saved_home = std::getenv("HOME");
    std::string const previous_home = saved_home ? saved_home : "";
    ::setenv("HOME", "/somewhere/else", 1);
    struct passwd const* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    std::string const home = user->pw_dir;
    std::string const expected =
        home + (home.ends_with('/') ? "" : "/") + "Juegos/Zy Valtoria - Revadaru 3.7 Cliente Full";
    EXPECT_EQ(get_default_path(InstallerConfig{}), expected);
    if (saved_home)
        ::setenv("HOME", previous_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
} // namespace zy
