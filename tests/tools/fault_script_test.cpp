/*
 * Checks the fault server's script parser. Each step word is read into a kind and an amount, and
 * malformed text is refused. A comma-separated script yields either every step or none, and
 * reports the first word it could not read.
 */
#include "tools/fault-server/fault_script.h"

#include <gtest/gtest.h>

namespace zy::fault_server {
namespace {

using Kind = FaultStep::Kind;

TEST(FaultScript, ReadsEveryStepAndRefusesMalformedOnes) {
    struct Case {
        char const* text;
        std::optional<FaultStep> expected;
    };
    // A step that takes a number needs plain digits after the colon, and zero is allowed. A step
    // without a number refuses a suffix. Names are case-sensitive, and empty text is refused.
    Case const cases[] = {
        {"ok", FaultStep{Kind::Ok, 0}},
        {"header-stall", FaultStep{Kind::HeaderStall, 0}},
        {"close", FaultStep{Kind::Close, 0}},
        {"cut:1000", FaultStep{Kind::Cut, 1000}},
        {"body-stall:0", FaultStep{Kind::BodyStall, 0}},
        {"ignore-range", FaultStep{Kind::IgnoreRange, 0}},
        {"wrong-start:7", FaultStep{Kind::WrongStart, 7}},
        {"status:416", FaultStep{Kind::Status, 416}},
        {"no-length", FaultStep{Kind::NoLength, 0}},
        {"cut", std::nullopt},
        {"cut:", std::nullopt},
        {"cut:12x", std::nullopt},
        {"ok:3", std::nullopt},
        {"OK", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const step = parse_fault_step(c.text);
        // ASSERT rather than EXPECT, so a missing step is never dereferenced below.
        ASSERT_EQ(step.has_value(), c.expected.has_value());
        if (step) {
            EXPECT_EQ(step->kind, c.expected->kind);
            EXPECT_EQ(step->amount, c.expected->amount);
        }
    }
}

TEST(FaultScript, NamesTheFirstBadStepOfAList) {
    auto const good = parse_fault_script("close,cut:5,ok");
    ASSERT_EQ(good.steps.size(), 3u);
    EXPECT_EQ(good.steps[1].amount, 5u);
    // One bad word also discards the good steps on either side of it.
    auto const bad = parse_fault_script("close,nonsense,ok");
    EXPECT_TRUE(bad.steps.empty());
    EXPECT_EQ(bad.bad_step, "nonsense");
}

} // namespace
} // namespace zy::fault_server
