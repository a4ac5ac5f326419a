/*
 * Checks the shared text helpers: lossy UTF-8 decoding, UTF-16LE encoding and trimming of Unicode
 * white space.
 */
#include "host/unicode_text.h"

#include <gtest/gtest.h>
#include <string>

namespace zy {
namespace {

using namespace std::string_literals;

TEST(LossyUtf8, ReplacesEachBrokenSequenceAndKeepsWhatFollows) {
    // The valid start of a cut-off sequence is replaced as one unit (F0 9F gives one U+FFFD). A
    // lead byte whose next byte can never follow it is replaced alone, so each byte of E0 80 80
    // becomes its own U+FFFD.
    struct Case {
        char const* what;
        std::string bytes;
        std::u32string expected;
    } const cases[] = {
        {"well-formed text of every length", "a\u00F1\u65E5\U00010437", U"a\u00F1\u65E5\U00010437"},
        {"a stray continuation byte",
         "1\x80"
         "2",
         U"1\uFFFD2"},
        {"a truncated four-byte sequence",
         "\xF0\x9F"
         "1",
         U"\uFFFD1"},
        {"a sequence cut by the end", "1\xE2\x82", U"1\uFFFD"},
        {"an overlong form", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes never used", "\xC0\xFF", U"\uFFFD\uFFFD"},
        {"NUL is a character",
         "1\0"s
         "2",
         U"1\0"s
         U"2"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected) << c.what;
}

TEST(Utf16le, WritesCharactersOutsideTheBasicPlaneAsPairs) {
    // U+10437 becomes the pair D801 DC37, each unit written low byte first.
    EXPECT_EQ(encode_utf16le(U"A\u00F1\U00010437"), "A\0\xF1\0\x01\xD8\x37\xDC"s);
}

TEST(WhiteSpaceTrim, RemovesEveryUnicodeWhiteSpaceAtBothEndsOnly) {
    std::u32string const all_white_space =
        U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
        U"\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
    EXPECT_EQ(trim_white_space(all_white_space + U"1 2" + all_white_space), U"1 2");
    // Look-alikes that are not White_Space stay.
    EXPECT_EQ(trim_white_space(U"\u200B1\uFEFF"), U"\u200B1\uFEFF");
    // A string of nothing but white space must trim to empty rather than stop short.
    EXPECT_EQ(trim_white_space(all_white_space), U"");
}

} // namespace
} // namespace zy
