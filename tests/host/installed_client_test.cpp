/*
 * Tests check_if_installed, which reports a client when Main.exe or Launcher.exe exists in the
 * folder as a file, a folder, or a link to an existing target. Dangling links, other names, empty,
 * missing or non-folder targets, and text holding a NUL all give false. Each marker case is also
 * tried with a trailing slash, and empty text is looked up in the working folder.
 */
#include "host/installed_client_query.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zy {
namespace {

using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

TEST(InstalledClient, IsFoundByEitherMarkerWhateverItIs) {
    struct Case {
        char const* what;
        std::function<void(fs::path const&)> prepare;
        bool expected;
    } const cases[] = {
        {"only Main.exe", [](auto const& f) { write_file(f / "Main.exe", "MZ"); }, true},
        {"only Launcher.exe", [](auto const& f) { write_file(f / "Launcher.exe", "MZ"); }, true},
        {"a folder named Launcher.exe",
         [](auto const& f) { fs::create_directory(f / "Launcher.exe"); }, true},
        {"a link to an existing file",
         [](auto const& f) {
             write_file(f / "elsewhere", "MZ");
             fs::create_symlink(f / "elsewhere", f / "Launcher.exe");
         },
         true},
        {"a link to nothing", [](auto const& f) { fs::create_symlink(f / "gone", f / "Main.exe"); },
         false},
        {"other files only", [](auto const& f) { write_file(f / "launcher.exe", "MZ"); }, false},
        {"an empty folder", [](auto const&) {}, false},
    };
    for (auto const& c : cases) {
        TempFolder folder;
        c.prepare(folder.path());
        EXPECT_EQ(check_if_installed(folder.str()), c.expected) << c.what;
        EXPECT_EQ(check_if_installed(folder.str() + "/"), c.expected) << c.what << ", slash";
    }
}

TEST(InstalledClient, IsAbsentFromAFolderThatDoesNotExist) {
    TempFolder folder;
    EXPECT_FALSE(check_if_installed((folder / "missing").string()));
    write_file(folder / "a file", "");
    EXPECT_FALSE(check_if_installed((folder / "a file").string()));
    // Cut at the NUL, the text would name the existing folder itself.
    EXPECT_FALSE(check_if_installed(folder.str() + std::string("\0/x", 3)));
}

TEST(InstalledClient, WithAnEmptyFolderLooksInTheWorkingFolder) {
    auto const previous = fs::current_path();
    TempFolder empty;
    TempFolder installed;
    write_file(installed / "Main.exe", "MZ");

    // The working folder belongs to the whole process, so the previous one is restored afterwards;
    // EXPECT failures do not stop the test, so the restore always runs.
    fs::current_path(empty.path());
    EXPECT_FALSE(check_if_installed(""));
    fs::current_path(installed.path());
    EXPECT_TRUE(check_if_installed(""));
    fs::current_path(previous);
}

} // namespace
} // namespace zy
