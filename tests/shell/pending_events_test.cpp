/*
 * Tests the PendingEvents queue. Events come out in push order through take, at most n per batch.
 * An install-progress push replaces any undelivered install-progress entry, and the new one takes
 * its place after the events already queued. A capacity set at construction drops new events once
 * full, while progress still replaces.
 */
#include "shell/bridge/pending_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zy {
namespace {

// Turns each event into name=payload so whole batches can be compared as strings.
std::vector<std::string> describe(std::vector<PendingEvent> const& events) {
    std::vector<std::string> described;
    for (auto const& event : events)
        described.push_back(event.name + "=" + event.payload_json);
    return described;
}

TEST(PendingEvents, TheNewestProgressReplacesAnUndeliveredOneAndFollowsEarlierEvents) {
    PendingEvents pending;
    pending.push({"install-progress", "1"});
    pending.push({"fichero-extrayendo", "\"a\""});
    pending.push({"install-progress", "2"});
    pending.push({"fichero-extrayendo", "\"b\""});
    pending.push({"install-progress", "3"});
    // The first two progress entries are gone, and progress 3 sits after both fichero-extrayendo
    // events rather than in its first position.
    EXPECT_THAT(describe(pending.take(100)),
                ::testing::ElementsAre("fichero-extrayendo=\"a\"", "fichero-extrayendo=\"b\"",
                                       "install-progress=3"));
}

TEST(PendingEvents, AFloodOfProgressKeepsOneEntry) {
    PendingEvents pending;
    for (int i = 0; i < 100'000; ++i)
        pending.push({"install-progress", std::to_string(i)});
    // 100,000 progress pushes leave a single entry holding the last value.
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_THAT(describe(pending.take(10)), ::testing::ElementsAre("install-progress=99999"));
}

TEST(PendingEvents, OtherEventsKeepTheirOrderAndAreTakenInBoundedBatches) {
    PendingEvents pending;
    for (int i = 0; i < 5; ++i)
        pending.push({"fichero-extrayendo", std::to_string(i)});
    EXPECT_THAT(describe(pending.take(2)),
                ::testing::ElementsAre("fichero-extrayendo=0", "fichero-extrayendo=1"));
    // take removes what it returns, so the second batch starts at event 2.
    EXPECT_THAT(describe(pending.take(10)),
                ::testing::ElementsAre("fichero-extrayendo=2", "fichero-extrayendo=3",
                                       "fichero-extrayendo=4"));
    EXPECT_TRUE(pending.empty());
}

TEST(PendingEvents, BeyondItsCapacityNewEventsAreDroppedButProgressStillReplaces) {
    PendingEvents pending(3);
    pending.push({"install-progress", "1"});
    for (int i = 0; i < 5; ++i)
        pending.push({"other", std::to_string(i)});
    pending.push({"install-progress", "2"});
    // With capacity 3, progress 1, other 0 and other 1 fill the queue, and others 2 to 4 are
    // dropped. Progress 2 then replaces progress 1 and moves to the end.
    EXPECT_THAT(describe(pending.take(10)),
                ::testing::ElementsAre("other=0", "other=1", "install-progress=2"));
}

} // namespace
} // namespace zy
