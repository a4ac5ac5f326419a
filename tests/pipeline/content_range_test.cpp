/*
 * Checks the two Content-Range readers used by the download: the total size after the slash and
 * the first byte of the range.
 */
#include "pipeline/download/content_range.h"

#include <gtest/gtest.h>

namespace zy {
namespace {

TEST(ContentRange, TheTotalIsTheNumberAfterTheFirstSlash) {
    struct Case {
        std::string value;
        std::optional<double> total;
    };
    // Only a plain run of ASCII digits counts as the total. '*', a sign, a second slash, trailing
    // bytes of any kind and a number too large all give nothing; the white space after the unit
    // may be a tab.
    Case const cases[] = {
        {"bytes 1000-4999/5000", 5000},
        {"bytes */5000", 5000},
        {"bytes\t0-0/1", 1},
        {"bytes 0-9/*", std::nullopt},
        {"bytes 0-9", std::nullopt},
        {"bytes 0-9/", std::nullopt},
        {"bytes 0-9/12x", std::nullopt},
        {"bytes 0-9/-5", std::nullopt},
        {"bytes 0-9/5000/6000", std::nullopt},
        {"bytes 0-9/99999999999999999999999", std::nullopt},
        {"bytes 0-9/5000\x7f", std::nullopt},
        {"bytes 0-9/5000\xc3\xa9", std::nullopt},
        {std::string("bytes 0-9/50\0", 13), std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(total_from_content_range(c.value), c.total);
    }
}

TEST(ContentRange, TheStartIsTheFirstByteOfTheRange) {
    EXPECT_EQ(start_from_content_range("bytes 1000-4999/5000"), 1000);
    EXPECT_EQ(start_from_content_range("bytes 0-0/1"), 0);
    // The unsatisfied form has a total but no start, and a unit other than bytes gives no start.
    EXPECT_EQ(start_from_content_range("bytes */5000"), std::nullopt);
    EXPECT_EQ(start_from_content_range("items 1-2/3"), std::nullopt);
}

} // namespace
} // namespace zy
