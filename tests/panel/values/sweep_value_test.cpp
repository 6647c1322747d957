// The one publisher of the sweeps on screen: who gets which sweep, in
// which order, and what it remembers.
#include "sweep_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rva::panel;

namespace {

// The time stamp is what the tests tell sweeps apart by, so they pass small whole numbers that
// survive the cast to int. The settings are the same each time, and the origin is live unless a
// test says otherwise.
SweepRef sweepAt(double timeStamp, SweepOrigin origin = SweepOrigin::Live) {
    return std::make_shared<const SweepValue>(
        SweepValue {{}, SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ"), timeStamp, origin});
}

TEST(SweepPublisher, EveryConsumerGetsEachSweepInTheOrderTheySubscribedUntilItUnsubscribes) {
    SweepPublisher publisher;
    std::vector<std::string> seen;
    // The returned subscription has to be kept: resetting or destroying it ends the deliveries.
    auto first =
        publisher.subscribe([&](const SweepRef& s) { seen.push_back("a" + std::to_string(int(s->timeStamp))); });
    auto second =
        publisher.subscribe([&](const SweepRef& s) { seen.push_back("b" + std::to_string(int(s->timeStamp))); });
    publisher.publish(sweepAt(1));
    first.reset();
    publisher.publish(sweepAt(2));
    {
        // Lives only inside this block, so "c" is recorded once, after "b3", and sweep 4 reaches
        // the second consumer alone.
        auto third = publisher.subscribe([&](const SweepRef&) { seen.push_back("c"); });
        publisher.publish(sweepAt(3));
    }
    publisher.publish(sweepAt(4));
    EXPECT_EQ(seen, (std::vector<std::string> {"a1", "b1", "b2", "b3", "c", "b4"}));
}

TEST(SweepPublisher, ASweepPublishedByAConsumerFollowsTheOneUnderWay) {
    SweepPublisher publisher;
    std::vector<int> first, second;
    auto a = publisher.subscribe([&](const SweepRef& s) {
        first.push_back(int(s->timeStamp));
        // Publishes from inside a delivery; the check on 1 keeps sweep 2 from publishing again.
        // Were sweep 2 delivered on the spot, the second consumer would record 2 before 1.
        if (s->timeStamp == 1) publisher.publish(sweepAt(2));
    });
    auto b = publisher.subscribe([&](const SweepRef& s) { second.push_back(int(s->timeStamp)); });
    publisher.publish(sweepAt(1));
    EXPECT_EQ(first, (std::vector<int> {1, 2}));
    EXPECT_EQ(second, (std::vector<int> {1, 2})) << "every consumer sees 1 before 2";
    EXPECT_EQ(publisher.shown()->timeStamp, 2);
}

TEST(SweepPublisher, AConsumerThatUnsubscribesAnotherMidwayStopsItAtOnce) {
    SweepPublisher publisher;
    int laterCalls = 0;
    // Declared ahead of the first consumer, whose callback captures it by reference, and filled
    // only once that one has subscribed. The order matters: the resetting consumer must be served
    // first for the count to stay 0.
    SweepPublisher::Subscription later;
    auto first = publisher.subscribe([&](const SweepRef&) { later.reset(); });
    later = publisher.subscribe([&](const SweepRef&) { ++laterCalls; });
    publisher.publish(sweepAt(1));
    EXPECT_EQ(laterCalls, 0);
}

TEST(SweepPublisher, RemembersTheSweepOnScreenAndTheLastLiveOne) {
    SweepPublisher publisher;
    EXPECT_EQ(publisher.shown(), nullptr);
    EXPECT_EQ(publisher.lastLive(), nullptr);
    publisher.publish(sweepAt(1));
    // Picked and replayed sweeps replace the one shown but leave the last live one at 1.
    publisher.publish(sweepAt(2, SweepOrigin::Picked));
    publisher.publish(sweepAt(3, SweepOrigin::Replayed));
    EXPECT_EQ(publisher.shown()->timeStamp, 3);
    EXPECT_EQ(publisher.lastLive()->timeStamp, 1) << "a record shown is no live sweep";
    // A copy of the state has the same sweeps on screen, but none of the consumers.
    int calls = 0;
    auto counted = publisher.subscribe([&](const SweepRef&) { ++calls; });
    SweepPublisher copy = publisher;
    EXPECT_EQ(copy.shown(), publisher.shown());
    // Sweep 4 goes out through the copy, so the original's consumer is not called and the original
    // still shows 3.
    copy.publish(sweepAt(4));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(publisher.shown()->timeStamp, 3);
}

}  // namespace
