/*
 * Tests PageAssetTable against the files it was packed from. files_on_disk reads a folder the way
 * the table keys it. expect_round_trip requires the same set of paths and identical bytes. The
 * tests cover the fixture page and the product page, the content type of each file kind, exact-key
 * lookup and an empty table.
 */
#include "app/page_asset_table.h"
#include "tests/shell/fixture_page.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace zy {
namespace {

namespace fs = std::filesystem;

// Every visible file under `folder`, keyed the way the table keys it.
std::map<std::string, std::string> files_on_disk(fs::path const& folder) {
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map, so the table is then expected to be empty too.
    if (!fs::is_directory(folder))
        return files;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto const relative = fs::relative(entry.path(), folder).generic_string();
        // Skips hidden files and anything inside a hidden folder: a relative path starting with a
        // dot or containing "/.".
        if (entry.is_regular_file() && !relative.starts_with('.') &&
            relative.find("/.") == std::string::npos)
            files["/" + relative] = testing::read_file(entry.path());
    }
    return files;
}

void expect_round_trip(PageAssetTable const& table, fs::path const& folder) {
    auto const expected = files_on_disk(folder);
    // Equal counts plus a successful lookup for every disk path mean the table has no extra files
    // either.
    ASSERT_EQ(table.files().size(), expected.size());
    for (auto const& [path, bytes] : expected) {
        auto const file = table.find(path);
        ASSERT_TRUE(file) << path;
        EXPECT_EQ(file->bytes, bytes) << path;
    }
}

TEST(PageAssetTable, EveryFixtureFileRoundTripsCompressedSeparately) {
    PageAssetTable const table(fixture_page_files());
    expect_round_trip(table, fixture_page_folder());
    // Every stored form must differ from the raw file, so each file is packed on its own rather
    // than kept as is.
    for (auto const& file : table.files())
        EXPECT_NE(file.stored,
                  std::string_view(testing::read_file(fixture_page_folder() / file.path.substr(1))))
            << "stored as is: " << file.path;
}

TEST(PageAssetTable, EveryFileOfTheProductPageRoundTrips) {
    expect_round_trip(PageAssetTable::built_in(), fs::path(ZY_SOURCE_DIR) / "page");
}

TEST(PageAssetTable, AnswersTheContentTypeOfEachKind) {
    PageAssetTable const table(fixture_page_files());
    std::map<std::string, std::string> const expected{
        {"/index.html", "text/html"},       {"/main.js", "text/javascript"},
        {"/styles.css", "text/css"},        {"/assets/logo.svg", "image/svg+xml"},
        {"/sounds/tone.mp3", "audio/mpeg"}, {"/sounds/beep.wav", "audio/x-wav"},
    };
    for (auto const& [path, type] : expected) {
        auto const file = table.find(path);
        ASSERT_TRUE(file) << path;
        EXPECT_EQ(file->content_type, type) << path;
    }
}

TEST(PageAssetTable, AnswersNothingForAPathThatIsNotExactlyAKey) {
    PageAssetTable const table(fixture_page_files());
    // Lookup does no normalising: no case folding, trailing-slash trimming, dot-dot resolving,
    // adding the leading slash or stripping a query.
    for (auto const* path :
         {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/sounds", "/sounds/",
          "/../index.html", "/missing.js", "/index.html?x=1"})
        EXPECT_FALSE(table.find(path)) << path;
}

TEST(PageAssetTable, AnEmptyTableAnswersNothing) {
    PageAssetTable const table(std::span<PackedPageFile const>{});
    EXPECT_FALSE(table.find("/index.html"));
}

} // namespace
} // namespace zy
