// Hold traces: the highest and lowest level of every point since the hold
// started, started afresh by another setting or by choosing the mode again.
#include "trace_hold.h"

#include <gtest/gtest.h>

using namespace rva::panel;

namespace {

// A trace whose first three points are a, b, c and the rest `rest`.
Trace trace(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t rest = 100) {
    Trace t;
    t.fill(rest);
    t[0] = a;
    t[1] = b;
    t[2] = c;
    return t;
}

// The setting the holds start from; the second test changes one argument of it at a time.
const SweepSettings kAt80 = SweepSettings::of(80.0, "1MHZ/DIV", 0, "220KHZ");

TEST(TraceHold, KeepsTheHighestAndLowestOfEveryPoint) {
    struct Case {
        HoldMode mode;
        bool max, min;
    };
    const Case cases[] = {{HoldMode::Off, false, false},
                          {HoldMode::Max, true, false},
                          {HoldMode::Min, false, true},
                          {HoldMode::MaxAndMin, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A new hold for each case, so no levels or sweep count carry over between modes.
        TraceHold hold;
        hold.setMode(c.mode);
        EXPECT_FALSE(hold.showsMax() || hold.showsMin()) << "nothing held before the first sweep";
        // The extremes come from different sweeps: the highest of point 0 is 20 from the second,
        // of point 1 500 from the first, of point 2 1023 from the third. Keeping one whole sweep
        // would not pass.
        hold.add(trace(10, 500, 300), kAt80);
        hold.add(trace(20, 400, 900, 90), kAt80);
        hold.add(trace(5, 450, 1023, 110), kAt80);
        EXPECT_EQ(hold.showsMax(), c.max);
        EXPECT_EQ(hold.showsMin(), c.min);
        // With the hold off the three sweeps are not counted, and the levels are left unread.
        if (c.mode == HoldMode::Off) {
            EXPECT_EQ(hold.sweeps(), 0u);
            continue;
        }
        EXPECT_EQ(hold.sweeps(), 3u);
        // Both traces are checked in each remaining mode: Max still gathers the lowest levels and
        // Min the highest, and the mode decides only what is shown.
        EXPECT_EQ(hold.max()[0], 20);
        EXPECT_EQ(hold.max()[1], 500);
        EXPECT_EQ(hold.max()[2], 1023);
        // The last point takes the `rest` levels 100, 90 and 110, so the hold must reach the end
        // of the trace.
        EXPECT_EQ(hold.max()[499], 110);
        EXPECT_EQ(hold.min()[0], 5);
        EXPECT_EQ(hold.min()[1], 400);
        EXPECT_EQ(hold.min()[2], 300);
        EXPECT_EQ(hold.min()[499], 90);
    }
}

TEST(TraceHold, AnotherSettingOrChoosingTheModeAgainStartsAfresh) {
    const SweepSettings changed[] = {
        SweepSettings::of(80.5, "1MHZ/DIV", 0, "220KHZ"),
        SweepSettings::of(80.0, "2MHZ/DIV", 0, "220KHZ"),
        SweepSettings::of(80.0, "1MHZ/DIV", -10, "220KHZ"),
        SweepSettings::of(80.0, "1MHZ/DIV", 0, "30KHZ"),
    };
    for (const SweepSettings& other : changed) {
        SCOPED_TRACE(other.span.shown + " " + other.rbw.shown);
        TraceHold hold;
        hold.setMode(HoldMode::MaxAndMin);
        // Higher than the next sweep, so a maximum of 50 can only come from a fresh start.
        hold.add(trace(900, 900, 900), kAt80);
        hold.add(trace(50, 60, 70), other);
        // The sweep that brings the new setting is itself the first of the new hold.
        EXPECT_EQ(hold.sweeps(), 1u);
        EXPECT_EQ(hold.max()[0], 50);
        EXPECT_EQ(hold.min()[2], 70);
    }

    TraceHold hold;
    hold.setMode(HoldMode::Max);
    hold.add(trace(900, 900, 900), kAt80);
    // The same mode again, not a change of mode, must still drop the held 900.
    hold.setMode(HoldMode::Max);
    EXPECT_FALSE(hold.showsMax());
    hold.add(trace(1, 2, 3), kAt80);
    EXPECT_EQ(hold.max()[0], 1);
}

}  // namespace
