/*
 * Checks the path rules for archive entries. contained_components turns an entry name into
 * components under the folder or refuses it. link_target_stays_inside judges a link target from
 * the depth of the link's own folder. is_valid_utf8 and lossy_utf8 check and repair entry names as
 * text.
 */
#include "pipeline/unpack/entry_path.h"

#include <gtest/gtest.h>

namespace zy {
namespace {

TEST(EntryPath, KeepsOnlyPathsThatStayInsideTheFolder) {
    using Names = std::vector<std::string>;
    struct Case {
        char const* path;
        std::optional<Names> components;
    };
    // Both slash kinds split components, and empty and "." components vanish, so "./data/sub/"
    // gives data and sub. An absolute start, a drive letter or any ".." component refuses the
    // whole path, even "a/../b", which would stay inside. Names that merely contain dots, like
    // "..a", are kept.
    Case const cases[] = {
        {"Main.exe", Names{"Main.exe"}},
        {"./data/sub/", Names{"data", "sub"}},
        {"data//a.txt", Names{"data", "a.txt"}},
        {"a\\b", Names{"a", "b"}},
        {"..a/b..", Names{"..a", "b.."}},
        {"", Names{}},
        {"/etc/passwd", std::nullopt},
        {"\\Windows\\x", std::nullopt},
        {"C:x", std::nullopt},
        {"c:\\x", std::nullopt},
        {"..", std::nullopt},
        {"a/../../b", std::nullopt},
        {"a/../b", std::nullopt},
        {"a\\..\\b", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(contained_components(c.path), c.components) << c.path;
}

TEST(EntryPath, JudgesLinkTargetsFromTheLinksOwnFolder) {
    struct Case {
        std::size_t depth;
        char const* target;
        bool inside;
    };
    // Depth counts the folders between the target folder and the link. At depth 1, "../Main.exe"
    // climbs once, reaches the top and stays inside, while "../../fuera" climbs one level too far.
    // An empty target counts as outside.
    Case const cases[] = {
        {0, "data/a.txt", true},       {1, "../Main.exe", true},
        {1, "../../fuera", false},     {0, "../fuera", false},
        {0, "sub/../../fuera", false}, {0, ".", true},
        {0, "/etc/passwd", false},     {0, "C:\\Windows", false},
        {2, "..\\..\\..\\x", false},   {0, "", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(link_target_stays_inside(c.depth, c.target), c.inside) << c.target;
}

TEST(EntryPath, ReplacesEachBrokenUtf8SequenceWithOneReplacementCharacter) {
    struct Case {
        char const* text;
        bool valid;
        char const* lossy;
    };
    // Validity and repair are checked together: text that passes is_valid_utf8 must come back from
    // lossy_utf8 unchanged.
    Case const cases[] = {
        {"montaña", true, "montaña"},
        {"caf\xe9.txt", false, "caf\xEF\xBF\xBD.txt"},
        {"\xe2\x82", false, "\xEF\xBF\xBD"},
        {"\xc0\xaf", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xed\xa0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xf4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
        EXPECT_EQ(lossy_utf8(c.text), c.lossy) << c.text;
    }
}

} // namespace
} // namespace zy
