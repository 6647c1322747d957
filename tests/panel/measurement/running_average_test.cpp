// The running average of successive sweeps: filling, sliding, rounding,
// restarting and the counts the settings may hold before they are set.
#include "running_average.h"

#include "text_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

using namespace rva::panel;

namespace {

using Sweep = RunningAverage::Sweep;

Sweep sweepOf(const std::function<int(int)>& level) {
    Sweep s {};
    for (int i = 0; i < RunningAverage::kPoints; ++i) s[i] = static_cast<std::int16_t>(level(i));
    return s;
}

Sweep constantSweep(int level) {
    return sweepOf([level](int) { return level; });
}

// The mean of the last `count` of `sweeps` at every point, summed afresh
// from the sweeps themselves.
Sweep windowMean(const std::vector<Sweep>& sweeps, int count) {
    const std::size_t used = std::min<std::size_t>(sweeps.size(), static_cast<std::size_t>(count));
    return sweepOf([&](int i) {
        long sum = 0;
        for (std::size_t k = sweeps.size() - used; k < sweeps.size(); ++k) sum += sweeps[k][i];
        return static_cast<int>(roundHalfEven(static_cast<double>(sum) / static_cast<double>(used)));
    });
}

TEST(RunningAverage, FourSweepsFillThenSlide) {
    const std::vector<Sweep> sweeps = {
        sweepOf([](int i) { return i; }),                       // a
        sweepOf([](int i) { return 2 * i + 1; }),               // b
        sweepOf([](int i) { return 1023 - i; }),                // c
        sweepOf([](int i) { return (i * 37) % 1024; }),         // d
        sweepOf([](int i) { return 500 + (i % 7) * 3 - 10; }),  // e
    };
    // Points 0 and 1 worked out by hand: a, (a+b)/2, (a+b+c)/3,
    // (a+b+c+d)/4, (b+c+d+e)/4.
    const int point0[] = {0, 0 /* 0.5 */, 341 /* 1024/3 */, 256, 378 /* 1514/4 = 378.5 */};
    const int point1[] = {1, 2, 342, 266 /* 1063/4 */, 389 /* 1555/4 */};

    RunningAverage average;
    average.restart(4);
    Sweep display {};
    for (std::size_t k = 0; k < sweeps.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "after sweep " << k + 1);
        average.add(sweeps[k], display);
        EXPECT_EQ(display[0], point0[k]);
        EXPECT_EQ(display[1], point1[k]);
        const std::vector<Sweep> taken(sweeps.begin(), sweeps.begin() + static_cast<long>(k) + 1);
        EXPECT_EQ(display, windowMean(taken, 4));
    }
}

TEST(RunningAverage, MeansRoundHalvesToEven) {
    struct Case {
        int count;
        std::vector<int> levels;  // successive sweeps, every point alike
        int shown;                // after the last sweep
    } cases[] = {
        {2, {2, 3}, 2},  // 2.5
        {2, {3, 4}, 4},  // 3.5
        {2, {-2, -3}, -2},
        {2, {-3, -4}, -4},
        {3, {1, 1, 2}, 1},  // 1.33
        {3, {1, 2, 2}, 2},  // 1.67
        {2, {1000, 2, 3}, 2},  // the oldest sweep has left the sum: 2.5, not 335
        {2, {1000, 3, 4}, 4},
        {3, {9, 9, 9, 0, 0}, 3},
        {1, {5, 9}, 9},
        {2, {32767, 32767, 32767}, 32767},  // the sum outgrows 16 bits
        {2, {-32768, -32768}, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", last level " << c.levels.back());
        RunningAverage average;
        average.restart(c.count);
        Sweep display {};
        for (int level : c.levels) average.add(constantSweep(level), display);
        EXPECT_EQ(display, constantSweep(c.shown));
    }
}

TEST(RunningAverage, RestartBeginsAnew) {
    RunningAverage average;
    average.restart(4);
    Sweep display {};
    for (int k = 0; k < 6; ++k) average.add(constantSweep(1000), display);

    // The same count: the next sweep is shown alone.
    average.restart(4);
    EXPECT_EQ(average.AvgIndex(), 0);
    EXPECT_EQ(average.AvgFilled(), 0);
    average.add(constantSweep(8), display);
    EXPECT_EQ(display, constantSweep(8));
    average.add(constantSweep(12), display);
    EXPECT_EQ(display, constantSweep(10));

    // A smaller count: nothing of the longer history is left.
    average.restart(2);
    average.add(constantSweep(0), display);
    average.add(constantSweep(10), display);
    average.add(constantSweep(20), display);
    EXPECT_EQ(display, constantSweep(15));
    EXPECT_EQ(average.count(), 2);
}

TEST(RunningAverage, CountBelowOneAveragesOverOneSweep) {
    for (int count : {0, -1, -255, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        RunningAverage average;
        average.restart(count);
        EXPECT_EQ(average.count(), 1);
        Sweep display {};
        for (int level : {7, 300, -5}) {
            average.add(constantSweep(level), display);
            EXPECT_EQ(display, constantSweep(level));
            EXPECT_EQ(average.AvgIndex(), 0);
            EXPECT_EQ(average.AvgFilled(), 1);
        }
    }
}

TEST(RunningAverage, WithoutRestartHoldsOneSweep) {
    RunningAverage average;
    Sweep display {};
    average.add(constantSweep(40), display);
    average.add(constantSweep(60), display);
    EXPECT_EQ(display, constantSweep(60));
}

TEST(RunningAverage, CountBeyondSixteenBitsIsCut) {
    RunningAverage average;
    average.restart(40000);
    EXPECT_EQ(average.count(), 32767);
}

TEST(RunningAverage, IndexWrapsAndFilledStopsAtCount) {
    RunningAverage average;
    average.restart(3);
    EXPECT_EQ(average.AvgIndex(), 0);
    EXPECT_EQ(average.AvgFilled(), 0);
    const int index[] = {1, 2, 0, 1, 2, 0, 1};
    const int filled[] = {1, 2, 3, 3, 3, 3, 3};
    Sweep display {};
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(testing::Message() << "after sweep " << k + 1);
        average.add(constantSweep(k), display);
        EXPECT_EQ(average.AvgIndex(), index[k]);
        EXPECT_EQ(average.AvgFilled(), filled[k]);
    }
}

TEST(RunningAverage, LongSlidingRunMatchesWindowMean) {
    // Many wraps of a full history with levels all over the 10-bit range:
    // a sum that drifts or a row overwritten out of turn shows up here.
    for (int count : {2, 5, 255}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        RunningAverage average;
        average.restart(count);
        std::vector<Sweep> sweeps;
        Sweep display {};
        for (int k = 0; k < 3 * count + 7; ++k) {
            sweeps.push_back(sweepOf([k](int i) { return (i * 131 + k * 977 + (k * i) % 17) % 1024; }));
            average.add(sweeps.back(), display);
        }
        EXPECT_EQ(display, windowMean(sweeps, count));
    }
}

}  // namespace
