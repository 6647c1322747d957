// A state that tells its subscribers when it changes: who hears what, in
// which order, and what a subscription that ends, or a copy, still hears.
#include "observed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using rva::panel::Observed;
using rva::panel::Subscription;

namespace {

enum class Mode { Stopped, Playing, Paused };

TEST(Observed, OnlyAChangeIsToldToEverySubscriberInTheOrderTheySubscribed) {
    Observed<Mode> mode = Mode::Stopped;
    std::vector<std::string> heard;
    Subscription first = mode.subscribe([&](Mode m) { heard.push_back("first " + std::to_string(int(m))); });
    Subscription second = mode.subscribe([&](Mode m) { heard.push_back("second " + std::to_string(int(m))); });
    EXPECT_TRUE(heard.empty()) << "subscribing tells nothing";

    mode = Mode::Playing;
    mode = Mode::Playing;  // no change
    mode.set(Mode::Paused);
    EXPECT_EQ(heard, (std::vector<std::string> {"first 1", "second 1", "first 2", "second 2"}));
    EXPECT_EQ(mode, Mode::Paused);
    EXPECT_EQ(mode.get(), Mode::Paused);
}

TEST(Observed, AnEndedSubscriptionHearsNothingMoreAndLetsGoOfItsConsumer) {
    Observed<bool> on = false;
    int calls = 0;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    Subscription sub = on.subscribe([&calls, held](bool) { ++calls; });
    held.reset();
    on = true;
    EXPECT_EQ(calls, 1);
    sub.reset();
    EXPECT_TRUE(watch.expired()) << "the consumer's captures are let go";
    on = false;
    EXPECT_EQ(calls, 1);
    {
        Subscription scoped = on.subscribe([&calls](bool) { ++calls; });
        on = true;
    }
    on = false;
    EXPECT_EQ(calls, 2) << "a subscription ends when it goes";
}

// A consumer ends its own subscription, or another's, from inside its call;
// one that subscribes meanwhile hears the next change, not this one.
TEST(Observed, ConsumersMaySubscribeAndUnsubscribeFromInsideTheirCall) {
    Observed<int> value = 0;
    std::vector<std::string> heard;
    Subscription late;
    Subscription second;
    Subscription first = value.subscribe([&](int v) {
        heard.push_back("first " + std::to_string(v));
        if (v == 1) {
            second.reset();
            late = value.subscribe([&](int w) { heard.push_back("late " + std::to_string(w)); });
        }
        if (v == 2) first.reset();  // its own, while it runs
        heard.push_back("first done " + std::to_string(v));
    });
    second = value.subscribe([&](int v) { heard.push_back("second " + std::to_string(v)); });

    value = 1;
    value = 2;
    value = 3;
    EXPECT_EQ(heard,
              (std::vector<std::string> {"first 1", "first done 1", "first 2", "first done 2", "late 2", "late 3"}));
}

TEST(Observed, ACopyHasTheValueAndNoSubscribers) {
    Observed<int> value = 5;
    int calls = 0;
    Subscription sub = value.subscribe([&calls](int) { ++calls; });
    Observed<int> copy = value;
    EXPECT_EQ(copy, 5);
    copy = 6;
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(value, 5);
    // Assigning a copy back is a change of the original.
    value = copy;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value, 6);
}

}  // namespace
