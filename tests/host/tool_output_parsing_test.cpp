/*
 * Checks the two parsers of external tool output and the hardware profile derived from memory. The
 * free-space parser is strict: after trimming Unicode white space it accepts one optional plus and
 * ASCII digits that fit in 64 bits, and anything else, UTF-16 text included, gives nothing. The
 * memory parser keeps every ASCII digit wherever it sits, so labels, signs, NULs and broken bytes
 * vanish. Still, a non-ASCII digit or numeric letter, an overflow or the absence of digits gives
 * nothing.
 */
#include "host/free_space_query.h"
#include "host/hardware_profile_query.h"
#include "host/unicode_text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zy {
namespace {

using namespace std::string_literals;

constexpr std::uint64_t gibibyte = 1ull << 30;

// The tool prints its text encoded as UTF-16 little-endian: every ASCII character is followed
// by a NUL byte.
std::string as_utf16le(std::string const& ascii) {
    // The two leading bytes are the little-endian byte order mark; the text passes through the
    // UTF-8 decoder before it is re-encoded.
    return "\xFF\xFE"s + encode_utf16le(decode_utf8_lossy(ascii));
}

struct OutputCase {
    char const* what;
    std::string output;
    std::optional<std::uint64_t> expected;
};

TEST(FreeSpaceOutput, IsAPlainNumberOrNothing) {
    // 18446744073709551615 is UINT64_MAX and must parse; one more no longer fits in 64 bits and is
    // refused.
    OutputCase const cases[] = {
        {"CR LF and spaces around", "  123456789\r\n", 123456789},
        {"a leading plus", "+42\r\n", 42},
        {"exactly one GiB", "1073741824\r\n", gibibyte},
        {"zero", "0\r\n", 0},
        {"the largest value", "18446744073709551615", UINT64_MAX},
        {"Unicode white space around", "\u00A0\u3000\t77\u2028\u0085", 77},
        {"2^64 overflows", "18446744073709551616", std::nullopt},
        {"empty output", "", std::nullopt},
        {"only white space", " \r\n", std::nullopt},
        {"an error message",
         "Exception calling \".ctor\" with \"1\" argument(s): \"Object must be a root "
         "directory\"\r\n",
         std::nullopt},
        {"two plus signs", "++5", std::nullopt},
        {"a plus alone", "+", std::nullopt},
        {"a minus sign", "-5", std::nullopt},
        {"digits split by a space", "12 34", std::nullopt},
        {"a decimal point", "12.5", std::nullopt},
        {"a non-ASCII digit", "12\u0663", std::nullopt},
        {"a NUL inside",
         "12\0"s
         "34",
         std::nullopt},
        {"a broken UTF-8 byte", "12\xFF", std::nullopt},
        {"UTF-16 output", as_utf16le("5\r\n"), std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_free_space_output(c.output), c.expected) << c.what;
}

TEST(MemoryToolOutput, KeepsTheDigitsWhateverSurroundsThem) {
    // The tool's lines end in CR CR LF; the digits 17179869184 (16 GiB) are all that remain.
    OutputCase const cases[] = {
        {"the tool's usual output", "TotalPhysicalMemory  \r\r\n17179869184  \r\r\n\r\r\n",
         17179869184},
        {"UTF-16 output with its NULs", as_utf16le("TotalPhysicalMemory  \r\n8589934592  \r\n\r\n"),
         8589934592},
        {"letters and signs dropped", "+4-2 GB", 42},
        {"a broken UTF-8 byte between digits",
         "12\xFF"
         "34",
         1234},
        {"nothing numeric", "No Instance(s) Available.\r\n", std::nullopt},
        {"empty output", "", std::nullopt},
        {"a non-ASCII decimal digit", "1707\u0663\u0664", std::nullopt},
        {"a numeric letter of another kind", "8 \u2167", std::nullopt},
        {"a superscript digit", "8\u00B2", std::nullopt},
        {"2^64 overflows", "18446744073709551616", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_memory_output(c.output), c.expected) << c.what;
}

TEST(HardwareProfile, IsLowStrictlyBelowSevenAndAHalfGibibytes) {
    // 15/2 GiB is 8053063680 bytes; the multiplication comes before the division, so no half is
    // lost.
    constexpr std::uint64_t threshold = 15 * gibibyte / 2;
    struct Case {
        std::optional<std::uint64_t> memory;
        char const* expected;
    } const cases[] = {
        {threshold, "HIGH_SPECS"},  {threshold - 1, "LOW_SPECS"}, {0, "LOW_SPECS"},
        {UINT64_MAX, "HIGH_SPECS"}, {std::nullopt, "HIGH_SPECS"},
    };
    // An unknown amount is treated like the threshold itself, as high.
    for (auto const& c : cases)
        EXPECT_EQ(hardware_profile_for(c.memory), c.expected)
            << (c.memory ? std::to_string(*c.memory) : "unknown");
}

TEST(HardwareProfile, FromToolOutputAtTheThreshold) {
    // 8053063680 is exactly the threshold, reached here through the UTF-16 form of the tool
    // output; one byte less, in plain form, is low.
    EXPECT_EQ(hardware_profile_for(parse_memory_output(as_utf16le("TotalPhysicalMemory\r\n"
                                                                  "8053063680\r\n"))),
              "HIGH_SPECS");
    EXPECT_EQ(hardware_profile_for(parse_memory_output("TotalPhysicalMemory\r\n8053063679\r\n")),
              "LOW_SPECS");
}

} // namespace
} // namespace zy
