/*
 * Checks that free_space_expression puts any folder text into exactly one PowerShell single-quoted
 * literal. It does this by re-tokenising the expression with a small splitter that treats all five
 * single-quote characters as quotes and reads a doubled quote back as one character. It also
 * checks the exact expression text, the argument list, and double_single_quotes on its own.
 */
#include "host/free_space_query.h"
#include "host/powershell_quoting.h"
#include "host/unicode_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zy {
namespace {

// The characters PowerShell's tokenizer takes for a single quotation mark.
bool is_powershell_single_quote(char32_t c) {
    return c == U'\'' || c == U'\u2018' || c == U'\u2019' || c == U'\u201A' || c == U'\u201B';
}

// The expression as PowerShell's tokenizer splits it: the code outside single-quoted strings
// (each string shown as '$'), and the content of each string with its doubled quotes read back.
struct QuotedParts {
    std::u32string code;
    std::vector<std::u32string> strings;
    bool all_closed = true;
};

// Code characters are copied as they are. At a quote, '$' stands in for the string in the code,
// and content is read up to an undoubled quote. For example, 'a''b' gives code "$" and string
// "a'b". A string still open at the end clears all_closed.
QuotedParts split_single_quoted(std::u32string_view text) {
    QuotedParts parts;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!is_powershell_single_quote(text[at])) {
            parts.code.push_back(text[at++]);
            continue;
        }
        parts.code.push_back(U'$');
        std::u32string content;
        bool closed = false;
        for (++at; at < text.size(); ++at) {
            if (!is_powershell_single_quote(text[at])) {
                content.push_back(text[at]);
            } else if (at + 1 < text.size() && is_powershell_single_quote(text[at + 1])) {
                content.push_back(text[++at]);
            } else {
                closed = true;
                ++at;
                break;
            }
        }
        parts.all_closed = parts.all_closed && closed;
        parts.strings.push_back(content);
    }
    return parts;
}

TEST(FreeSpaceExpression, KeepsAnyFolderNameInsideItsOneQuotedArgument) {
    std::string const paths[] = {
        "C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full",
        "C:\\Juegos\\Zy's",
        "C:\\Juegos\\Zy\u2018s",
        "C:\\Juegos\\Zy\u2019s",
        "C:\\Juegos\\Zy\u201As",
        "C:\\Juegos\\Zy\u201Bs",
        "C:\\a'); Remove-Item -Recurse C:\\ ; ('",
        "C:\\\u2019\u2018'\u201B\u201A",
        "'",
        "''",
        "C:\\trailing\u2019",
        "",
        "D:\\Ñandú 日本語 \"x\" $(whoami) `n",
    };
    // The code of a harmless path is the reference: every path must leave the code outside the
    // strings identical, so no path text escapes its literal.
    auto const fixed_code = split_single_quoted(decode_utf8_lossy(free_space_expression("x"))).code;
    for (auto const& path : paths) {
        auto const parts = split_single_quoted(decode_utf8_lossy(free_space_expression(path)));
        EXPECT_TRUE(parts.all_closed) << path;
        ASSERT_EQ(parts.strings.size(), 1u) << path;
        // The literal must read back exactly as the path, so doubling loses and adds nothing.
        EXPECT_EQ(parts.strings[0], decode_utf8_lossy(path)) << path;
        EXPECT_EQ(parts.code, fixed_code) << path;
    }
}

TEST(FreeSpaceExpression, AsksDotNetForTheFreeSpaceOfThePathsRoot) {
    // The path root goes through GetPathRoot, so a folder deep inside a drive measures the whole
    // drive.
    EXPECT_EQ(free_space_expression("C:\\Juegos"),
              "([System.IO.DriveInfo]::new([System.IO.Path]::GetPathRoot('C:\\Juegos')))."
              "AvailableFreeSpace");
    EXPECT_EQ(free_space_arguments("C:\\Juegos"),
              (std::vector<std::string>{"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                                        free_space_expression("C:\\Juegos")}));
}

TEST(QuoteDoubling, DoublesTheFiveSingleQuotesAndNothingElse) {
    struct Case {
        std::string text;
        std::string expected;
    } const cases[] = {
        {"Zy's", "Zy''s"},
        {"\u2018a\u2019b\u201Ac\u201B", "\u2018\u2018a\u2019\u2019b\u201A\u201Ac\u201B\u201B"},
        // Double quotes and the neighbours of the typographic single quotes are not quotes to
        // a single-quoted string.
        {"\"\u201C\u201D\u2032`", "\"\u201C\u201D\u2032`"},
        // Ill-formed bytes pass through untouched.
        {"\xE2\x80'\xFF", "\xE2\x80''\xFF"},
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(double_single_quotes(c.text), c.expected) << c.text;
}

} // namespace
} // namespace zy
