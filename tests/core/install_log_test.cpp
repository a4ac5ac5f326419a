/*
 * Tests InstallLog::append_line, which appends a "[seconds] message\n" line to
 * zy_installer_log.txt in the given folder. The cases cover creating the file, keeping UTF-8 bytes
 * without a byte-order mark, a folder text ending in a separator, lines from repeated calls
 * accumulating in order, and a folder deleted between calls.
 */
#include "core/install_log.h"
#include "tests/support/temp_folder.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace zy {
namespace {

using testing::read_file;
using testing::TempFolder;

// Whole seconds since the epoch on the system clock, the same unit the log's timestamp is compared
// in.
long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(InstallLog, FirstLineCreatesTheFileWithOneTimestampedLine) {
    TempFolder folder;
    // Taking the time before and after the call brackets the stamp, so a slow second boundary
    // cannot make the test fail.
    auto const before = now_seconds();
    InstallLog::append_line(folder.str(), "INICIANDO INSTALADOR - ZY VALTORIA");
    auto const after = now_seconds();

    std::string const content = read_file(folder / "zy_installer_log.txt");
    std::smatch match;
    // The regex must match the whole file: exactly one line, with a positive timestamp that has no
    // leading zero.
    ASSERT_TRUE(std::regex_match(
        content, match, std::regex(R"(\[([1-9][0-9]*)\] INICIANDO INSTALADOR - ZY VALTORIA\n)")))
        << content;
    auto const stamp = std::stoll(match[1]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST(InstallLog, KeepsUtf8BytesAsTheyAreWithoutByteOrderMark) {
    TempFolder folder;
    std::string const message = "Calibración: Modo Fibra Óptica activado (16.0 MB/s)";
    InstallLog::append_line(folder.str(), message);
    std::string const content = read_file(folder / "zy_installer_log.txt");
    // A result of 0 means the file starts with '[', so nothing, including a byte-order mark, comes
    // before the first line.
    EXPECT_EQ(content.rfind('[', 0), 0u) << "no byte-order mark before the first line";
    EXPECT_NE(content.find("] " + message + "\n"), std::string::npos);
}

TEST(InstallLog, FolderTextEndingInSeparatorGetsNoSecondOne) {
    TempFolder folder;
    InstallLog::append_line(folder.str() + "/", "uno");
    EXPECT_NE(read_file(folder / "zy_installer_log.txt").find("] uno\n"), std::string::npos);
}

TEST(InstallLog, LinesOfLaterCallsAndRunsAccumulateInOrder) {
    TempFolder folder;
    for (auto const* message : {"primera", "segunda", "tercera"})
        InstallLog::append_line(folder.str(), message);
    // A second run over the same folder appends after the first.
    InstallLog::append_line(folder.str(), "INICIANDO INSTALADOR - ZY VALTORIA");

    std::string const content = read_file(folder / "zy_installer_log.txt");
    // Captures each line's message after its bracketed timestamp, so the order can be compared
    // without the times.
    std::regex const line(R"(\[[0-9]+\] ([^\n]*)\n)");
    std::vector<std::string> messages;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), line);
         it != std::sregex_iterator(); ++it)
        messages.push_back((*it)[1]);
    EXPECT_THAT(messages, ::testing::ElementsAre("primera", "segunda", "tercera",
                                                 "INICIANDO INSTALADOR - ZY VALTORIA"));
}

TEST(InstallLog, DeletedFolderLosesTheLineSilently) {
    TempFolder folder;
    auto const target = folder / "gone";
    std::filesystem::create_directory(target);
    InstallLog::append_line(target.string(), "antes");
    std::filesystem::remove_all(target);

    // This call must not throw when the folder is gone, and the line is simply lost.
    InstallLog::append_line(target.string(), "despues");

    EXPECT_FALSE(std::filesystem::exists(target)) << "the log never creates the folder";
}

} // namespace
} // namespace zy
