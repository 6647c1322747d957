// The running average of successive sweeps: filling, sliding, rounding,
// restarting and the counts the settings may hold before they are set.
#include "running_average.h"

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

TEST(RunningAverage, FourSweepsFillThenSlide) {
    const std::vector<Sweep> sweeps = {
        sweepOf([](int i) { return i; }),                       // a
        sweepOf([](int i) { return 2 * i + 1; }),               // b
        sweepOf([](int i) { return 1023 - i; }),                // c
        sweepOf([](int i) { return (i * 37) % 1024; }),         // d
        sweepOf([](int i) { return 500 + (i % 7) * 3 - 10; }),  // e
    };
    // Worked out by hand after each sweep: a, (a+b)/2, (a+b+c)/3,
    // (a+b+c+d)/4, (b+c+d+e)/4.
    const struct {
        int point;
        int shown[5];
    } points[] = {
        // a..e = 0, 1, 1023, 0, 490
        {0, {0, 0 /* 0.5 */, 341 /* 1024/3 */, 256, 378 /* 1514/4 = 378.5 */}},
        // a..e = 1, 3, 1022, 37, 493
        {1, {1, 2, 342, 266 /* 1063/4 */, 389 /* 1555/4 */}},
        // a..e = 250, 501, 773, 34, 505
        {250, {250, 376 /* 751/2 = 375.5 */, 508 /* 1524/3 */, 390 /* 1558/4 = 389.5 */, 453 /* 1813/4 */}},
        // a..e = 499, 999, 524, 31, 496
        {499, {499, 749 /* 1498/2 */, 674 /* 2022/3 */, 513 /* 2053/4 = 513.25 */, 512 /* 2050/4 = 512.5 */}},
    };

    RunningAverage average;
    average.restart(4);
    Sweep display {};
    for (std::size_t k = 0; k < sweeps.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "after sweep " << k + 1);
        average.add(sweeps[k], display);
        for (const auto& p : points) EXPECT_EQ(display[p.point], p.shown[k]) << "point " << p.point;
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
        {3, {1, 1, 2}, 1},     // 1.33
        {3, {1, 2, 2}, 2},     // 1.67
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

TEST(RunningAverage, LongSlidingRunKeepsTheWindowMean) {
    // Many wraps of a full history with levels all over the 10-bit range:
    // a sum that drifts or a row overwritten out of turn shows up here.
    // Sweep k has level (131 i + 977 k + (k i mod 17)) mod 1024 at point i;
    // after 3 count + 7 sweeps the window holds k = 2 count + 7 .. 3 count + 6.
    struct Case {
        int count;
        int point0;
        int point1;
        int point250;
        int point499;
    } cases[] = {
        // k = 11, 12: point 0 is 507 + 460 = 967, / 2 = 483.5; point 1 is 649 + 603 = 1252.
        {2, 484, 626 /* 1252/2 */, 476 /* 952/2 */, 326 /* 652/2 */},
        // k = 17..21: point 0 is 225 + 178 + 131 + 84 + 37 = 655;
        // point 499 is 58 + 17 + 1000 + 942 + 901 = 2918.
        {5, 131 /* 655/5 */, 264 /* 1320/5 */, 120 /* 600/5 */, 584 /* 2918/5 = 583.6 */},
        // k = 517..771.
        {255, 516 /* 131644/255 = 516.25 */, 511 /* 130225/255 = 510.69 */, 518 /* 132166/255 = 518.30 */,
         518 /* 132059/255 = 517.88 */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        RunningAverage average;
        average.restart(c.count);
        Sweep display {};
        for (int k = 0; k < 3 * c.count + 7; ++k)
            average.add(sweepOf([k](int i) { return (i * 131 + k * 977 + (k * i) % 17) % 1024; }), display);
        EXPECT_EQ(display[0], c.point0);
        EXPECT_EQ(display[1], c.point1);
        EXPECT_EQ(display[250], c.point250);
        EXPECT_EQ(display[499], c.point499);
    }
}

}  // namespace
