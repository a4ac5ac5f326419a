#include "pipeline/integration/integrate_with_windows.h"
#include "pipeline/integration/integration_files.h"
#include "tests/support/fake_programs.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zy {
namespace {

using testing::FakePrograms;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

// Set by the build; each subfolder holds target_folder.txt plus the expected bytes of both files.
fs::path const golden_folder = ZY_INTEGRATION_GOLDEN_DIR;

// The paths as the Windows build joins them, whatever platform the test runs on.
IntegrationPaths windows_paths(std::string const& folder) {
    return IntegrationPaths{
        .target_folder = folder,
        .launcher = folder + "\\Launcher.exe",
        .icon = folder + "\\Main.ico",
        .uninstaller = folder + "\\Desinstalar Zy Valtoria.vbs",
        .shortcut_script = folder + "\\temp_os_link.ps1",
    };
}

TEST(IntegrationFiles, MatchTheGoldenBytesForEveryKindOfFolderName) {
    for (auto const* name : {"ordinary", "single_quote", "non_ascii", "typographic_quotes"}) {
        fs::path const golden = golden_folder / name;
        std::string const folder = read_file(golden / "target_folder.txt");
        ASSERT_FALSE(folder.empty()) << golden;
        EXPECT_EQ(uninstaller_file_bytes(folder), read_file(golden / uninstaller_file_name))
            << name;
        EXPECT_EQ(shortcut_script_bytes(windows_paths(folder)),
                  read_file(golden / shortcut_script_file_name))
            << name;
    }
}

TEST(IntegrationFiles, PathsJoinTheFolderOnceWithTheSeparator) {
    // With or without a trailing slash, the folder is joined once with '/', while target_folder
    // keeps the text as given.
    for (auto const* folder : {"/srv/zy", "/srv/zy/"}) {
        auto const paths = integration_paths(folder);
        EXPECT_EQ(paths.target_folder, folder);
        EXPECT_EQ(paths.launcher, "/srv/zy/Launcher.exe");
        EXPECT_EQ(paths.icon, "/srv/zy/Main.ico");
        EXPECT_EQ(paths.uninstaller, "/srv/zy/Desinstalar Zy Valtoria.vbs");
        EXPECT_EQ(paths.shortcut_script, "/srv/zy/temp_os_link.ps1");
    }
}

TEST(IntegrationFiles, APlaceholderInsideAFolderNameIsNotFilledAgain) {
    std::string const folder = "C:\\{}\\{}";
    auto const script = shortcut_script_bytes(windows_paths(folder));
    // The folder is inserted once into single-quoted strings, and its braces stay literal instead
    // of taking further arguments.
    EXPECT_NE(script.find("$Shortcut.WorkingDirectory = 'C:\\{}\\{}';\n"), std::string::npos);
    EXPECT_NE(script.find("-Value 'C:\\{}\\{}\\Main.ico';\n"), std::string::npos);
}

// A stand-in for PowerShell that keeps its arguments (NUL-terminated), whether it had any
// input, and a copy of the script it was given, then leaves a mark as its very last act.
std::string recording_powershell(fs::path const& records) {
    // $5 is the path after -File, so the script's bytes are copied while the script still exists;
    // read fails when stdin yields no line, leaving no input mark.
    return fmt::format("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '{0}/arguments'\n"
                       "if read -r line; then echo input > '{0}/input'; fi\n"
                       "cat \"$5\" > '{0}/script'\n"
                       "echo done > '{0}/finished'\n",
                       records.string());
}

std::vector<std::string> split_at_nuls(std::string const& all) {
    // Only pieces ended by a NUL are kept; the recorder ends every argument with one.
    std::vector<std::string> parts;
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos;
         start = end + 1)
        parts.push_back(all.substr(start, end - start));
    return parts;
}

TEST(IntegrateWithWindows, RunsTheShortcutScriptThroughPowershellAndDeletesIt) {
    FakePrograms tools;
    tools.add("powershell", recording_powershell(tools.records()));
    TempFolder base;
    // An apostrophe, a typographic quote and non-ASCII letters test the quoting of the paths
    // handed to PowerShell.
    fs::path const target = base / "Zy's Valtoria \u2019 Ñandú";
    fs::create_directory(target);
    auto const paths = integration_paths(target.string());

    integrate_with_windows(target.string());

    EXPECT_TRUE(fs::exists(tools.records() / "finished"));
    EXPECT_EQ(split_at_nuls(read_file(tools.records() / "arguments")),
              (std::vector<std::string>{"-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
                                        paths.shortcut_script}));
    EXPECT_FALSE(fs::exists(tools.records() / "input"));
    EXPECT_EQ(read_file(tools.records() / "script"), shortcut_script_bytes(paths));
    // The script is gone after the run, although PowerShell saw its full content.
    EXPECT_FALSE(fs::exists(paths.shortcut_script));
    EXPECT_EQ(read_file(paths.uninstaller), uninstaller_file_bytes(target.string()));
}

TEST(IntegrateWithWindows, ASecondRunReplacesTheFilesOfTheFirst) {
    FakePrograms tools;
    tools.add("powershell", recording_powershell(tools.records()));
    TempFolder target;
    auto const paths = integration_paths(target.str());
    // Older files longer than the new ones must be truncated, not just overwritten at their start.
    write_file(paths.uninstaller, std::string(20'000, 'x'));
    write_file(paths.shortcut_script, std::string(20'000, 'y'));

    integrate_with_windows(target.str());

    EXPECT_EQ(read_file(paths.uninstaller), uninstaller_file_bytes(target.str()));
    EXPECT_EQ(read_file(tools.records() / "script"), shortcut_script_bytes(paths));
    EXPECT_FALSE(fs::exists(paths.shortcut_script));
}

TEST(IntegrateWithWindows, EndsNormallyWithoutAnyPowershell) {
    FakePrograms nothing(FakePrograms::Path::Alone);
    TempFolder target;
    auto const paths = integration_paths(target.str());

    integrate_with_windows(target.str());

    // Without PowerShell the uninstaller is still written and the script still removed.
    EXPECT_EQ(read_file(paths.uninstaller), uninstaller_file_bytes(target.str()));
    EXPECT_FALSE(fs::exists(paths.shortcut_script));
}

TEST(IntegrateWithWindows, EndsNormallyWhenNothingCanBeWritten) {
    FakePrograms tools;
    tools.add("powershell", recording_powershell(tools.records()));
    TempFolder base;
    fs::path const missing = base / "missing";

    integrate_with_windows(missing.string());

    // The phase does not create the folder, yet it still starts PowerShell, as the finished mark
    // shows.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::exists(tools.records() / "finished"));
}

TEST(IntegrateWithWindows, AFolderHoldingANulTouchesNoOtherFile) {
    FakePrograms tools;
    tools.add("powershell", recording_powershell(tools.records()));
    TempFolder base;
    fs::path const victim = base / "victim";
    write_file(victim, "kept");

    // Cut at the NUL, every path of the phase would be the victim file itself.
    integrate_with_windows(victim.string() + std::string("\0/x", 3));

    // PowerShell never ran either, since no arguments were recorded.
    EXPECT_EQ(read_file(victim), "kept");
    EXPECT_FALSE(fs::exists(tools.records() / "arguments"));
}

} // namespace
} // namespace zy
