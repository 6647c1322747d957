// The progress throttle: what a long job's many reports become on screen.
#include "progress_throttle.h"

#include <gtest/gtest.h>

#include <vector>

using rva::panel::perMille;
using rva::panel::ProgressThrottle;

namespace {

using Clock = ProgressThrottle::Clock;
using std::chrono::milliseconds;

TEST(ProgressThrottle, AReportEveryMillisecondForTwoSecondsIsShownAboutTwentyTimes) {
    ProgressThrottle throttle;
    // Time is passed in rather than read from a clock, so two simulated seconds need no sleeping
    // and give the same result on each run.
    const Clock::time_point start {};
    std::vector<long long> shownAt;
    for (int ms = 0; ms < 2000; ++ms) {
        // A figure that changes with every report.
        if (throttle.admit(ms, false, start + milliseconds(ms))) shownAt.push_back(ms);
    }
    // With a 100 ms gap the shown reports fall at 0, 100, ..., 1900, which makes 20. ASSERT stops
    // here on a mismatch, so front() is not called on an empty vector.
    ASSERT_EQ(shownAt.size(), 20u);
    EXPECT_EQ(shownAt.front(), 0) << "the first report is shown at once";
    for (std::size_t k = 1; k < shownAt.size(); ++k) EXPECT_GE(shownAt[k] - shownAt[k - 1], 100);
}

TEST(ProgressThrottle, AnUnchangedFigureIsNeverShownAgainAndTheEndAlwaysIs) {
    ProgressThrottle throttle;
    const Clock::time_point start {};
    EXPECT_TRUE(throttle.admit(5, false, start));
    EXPECT_FALSE(throttle.admit(5, false, start + milliseconds(500))) << "the same figure, long after";
    EXPECT_TRUE(throttle.admit(6, false, start + milliseconds(550)));
    EXPECT_FALSE(throttle.admit(7, false, start + milliseconds(600))) << "due only 100 ms after the last shown";
    // Only 51 ms after the last shown figure: the final flag overrides the interval, but not the
    // check for an unchanged figure.
    EXPECT_TRUE(throttle.admit(1000, true, start + milliseconds(601))) << "the end, early";
    EXPECT_FALSE(throttle.admit(1000, true, start + milliseconds(602))) << "the end, already on show";
    // Without the reset, 1000 would be refused both as unchanged and as too early.
    throttle.reset();
    EXPECT_TRUE(throttle.admit(1000, false, start + milliseconds(603))) << "a new job starts afresh";
}

TEST(ProgressThrottle, PerMilleOfAJob) {
    struct Case {
        std::uint64_t done, total;
        long long expected;
    };
    // Results round down (2 of 3 is 666), a zero total gives 0, and excess is capped at 1000. In
    // the last case done * 1000 would overflow 64 bits.
    for (const Case c : {Case {0, 0, 0}, Case {0, 7, 0}, Case {1, 3, 333}, Case {2, 3, 666}, Case {3, 3, 1000},
                         Case {9, 3, 1000}, Case {18446744073709551614u, 18446744073709551615u, 999}}) {
        EXPECT_EQ(perMille(c.done, c.total), c.expected) << c.done << " of " << c.total;
    }
}

}  // namespace
