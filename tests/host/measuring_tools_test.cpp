/*
 * Runs the PowerShell free-space and wmic hardware-profile measurements against fake programs from
 * FakePrograms. Each fake is a shell script that records its arguments and whether it got any
 * input, writes to stderr, then prints prepared output. The tests check how numbers are read, the
 * 0.0 answer for unusable output, the error text when a program cannot be started, that paths
 * holding a NUL are refused, and decoding of UTF-16 output.
 */
#include "host/free_space_query.h"
#include "host/hardware_profile_query.h"
#include "host/unicode_text.h"
#include "tests/support/fake_programs.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace zy {
namespace {

using namespace std::string_literals;
using testing::FakePrograms;
using testing::read_file;
using testing::write_file;

// A tool that writes each argument it was given, NUL-terminated, to `arguments`, tells whether
// it had any standard input, then prints the prepared bytes of `output`.
std::string recording_tool(std::filesystem::path const& records) {
    // Each argument is written NUL-terminated so arguments with spaces or quotes compare exactly.
    // A readable input line creates the "input" file. The stderr text checks that only stdout is
    // parsed.
    return fmt::format("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '{0}/arguments'\n"
                       "if read -r line; then echo input > '{0}/input'; fi\n"
                       "echo 'error text' >&2\n"
                       "cat '{0}/output'\n",
                       records.string());
}

// Splits the record at each NUL; printf ends every argument with one, so no trailing piece is
// lost.
std::vector<std::string> recorded_arguments(std::filesystem::path const& records) {
    std::vector<std::string> arguments;
    std::string const all = read_file(records / "arguments");
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos;
         start = end + 1)
        arguments.push_back(all.substr(start, end - start));
    return arguments;
}

TEST(FreeSpaceWithPowershell, RunsTheExpressionAndReadsTheNumberItPrints) {
    FakePrograms tools;
    tools.add("powershell", recording_tool(tools.records()));
    // 1073741824 bytes with a CRLF after it must give 1.0, so the answer is the byte count divided
    // by 2^30.
    write_file(tools.records() / "output", "1073741824\r\n");

    std::string const target = "C:\\Juegos\\Zy\u2019s 'Valtoria'";
    auto const answer = measure_free_space_with_powershell(target);

    ASSERT_TRUE(std::holds_alternative<double>(answer));
    EXPECT_DOUBLE_EQ(std::get<double>(answer), 1.0);
    EXPECT_EQ(recorded_arguments(tools.records()), free_space_arguments(target));
    // No "input" file means the tool received no line on its standard input.
    EXPECT_FALSE(std::filesystem::exists(tools.records() / "input"));
}

TEST(FreeSpaceWithPowershell, AnswersZeroForAnythingButANumber) {
    FakePrograms tools;
    tools.add("powershell", recording_tool(tools.records()));
    // Empty output, an exception message, and a number followed by a unit all give 0.0 rather than
    // an error.
    for (auto const* output : {"", "Exception calling \"GetPathRoot\"\r\n", "12 GB\r\n"}) {
        write_file(tools.records() / "output", output);
        auto const answer = measure_free_space_with_powershell("Z:\\missing");
        ASSERT_TRUE(std::holds_alternative<double>(answer)) << output;
        EXPECT_EQ(std::get<double>(answer), 0.0) << output;
    }
}

TEST(FreeSpaceWithPowershell, WithoutPowershellAnswersTheSystemsErrorText) {
    FakePrograms nothing(FakePrograms::Path::Alone);
    auto const answer = measure_free_space_with_powershell("C:\\Juegos");
    ASSERT_TRUE(std::holds_alternative<QueryError>(answer));
    // The failed start becomes the system's error text with its errno in brackets.
    EXPECT_EQ(std::get<QueryError>(answer).text, "No such file or directory (os error 2)");
}

TEST(FreeSpaceWithPowershell, APathHoldingANulIsNotHandedToTheTool) {
    FakePrograms tools;
    tools.add("powershell", recording_tool(tools.records()));
    write_file(tools.records() / "output", "1073741824");
    // The six-byte text holds a NUL; the answer is the EINVAL text, and the missing "arguments"
    // file shows the tool never ran.
    auto const answer = measure_free_space_with_powershell(std::string("C:\\a\0b", 6));
    ASSERT_TRUE(std::holds_alternative<QueryError>(answer));
    EXPECT_EQ(std::get<QueryError>(answer).text, "Invalid argument (os error 22)");
    EXPECT_FALSE(std::filesystem::exists(tools.records() / "arguments"));
}

TEST(HardwareProfileWithWmic, FindsTheNumberInUtf16OutputOfTheTool) {
    FakePrograms tools;
    tools.add("cmd", recording_tool(tools.records()));
    struct Case {
        std::string output;
        char const* expected;
    } const cases[] = {
        {"\xFF\xFE"s + encode_utf16le(U"TotalPhysicalMemory  \r\n8053063679  \r\n\r\n"),
         "LOW_SPECS"},
        {"TotalPhysicalMemory  \r\r\n8053063680  \r\r\n", "HIGH_SPECS"},
        {"'wmic' is not recognized as an internal or external command\r\n", "HIGH_SPECS"},
    };
    for (auto const& c : cases) {
        write_file(tools.records() / "output", c.output);
        EXPECT_EQ(measure_hardware_profile_with_wmic(), c.expected) << c.output;
        // The query runs through cmd with /C, and the whole wmic command line is passed as one
        // argument.
        EXPECT_EQ(recorded_arguments(tools.records()),
                  (std::vector<std::string>{"/C", "wmic computersystem get TotalPhysicalMemory"}));
    }
}

TEST(HardwareProfileWithWmic, WithoutTheToolKeepsTheFullEffects) {
    FakePrograms nothing(FakePrograms::Path::Alone);
    // When cmd cannot be started, the answer falls back to HIGH_SPECS instead of an error.
    EXPECT_EQ(measure_hardware_profile_with_wmic(), "HIGH_SPECS");
}

} // namespace
} // namespace zy
