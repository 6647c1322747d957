// The views the display's gestures ask for, worked out by hand. Unless a
// case says otherwise the sweep is centre 80.000 MHz at "1MHZ/DIV" with
// the reference level 0 dBm: point n at 74.98 + n x 0.02 MHz.
#include "display_view.h"

#include <gtest/gtest.h>

#include <optional>

using namespace rva::panel;

namespace {

MeasureSetting dvSweep(double centerMHz = 80, int spanCode = 9) {
    MeasureSetting m;
    m.center = CenterSetting::fixed(centerMHz);
    m.span = SpanSetting::fromCode(spanCode);
    m.refLevel = RefLevelSetting::fromCode(3);  // 0 dBm
    return m;
}

}  // namespace

namespace rva::panel {
// A failed comparison shows the view, not its bytes.
void PrintTo(const SweepView& v, std::ostream* os) { *os << "{" << v.centerMHz << " MHz, span " << v.spanCode << "}"; }
}  // namespace rva::panel

TEST(DisplayView, ABandGetsItsMiddleAndTheNarrowestSpanThatHoldsIt) {
    struct Case {
        double a, b;
        SweepView view;
    };
    const Case cases[] = {
        {80, 81, {80.5, 6}},          // 1 MHz wide: 100KHZ/DIV exactly
        {81, 80, {80.5, 6}},          // either order
        {70, 90, {80, 10}},           // 20 MHz: 2MHZ/DIV exactly
        {70, 90.002, {80.001, 11}},   // a little more: 5MHZ/DIV
        {100, 100.03, {100.015, 2}},  // 30 kHz: 5KHZ/DIV
        {80, 80.004, {80.002, 1}},    // narrower than 20 kHz: 2KHZ/DIV
        {0, 1150, {575, 15}},         // wider than 1000 MHz: 100MHZ/DIV
        {0, 10, {5, 9}},              // starts at 0 MHz exactly
        {-10, 20, {10, 10}},          // kept inside 0..1150 first
        {1100, 1200, {1125, 11}},     // likewise at the top
        {0, 0.004, {0.011, 1}},       // 0.010 would start a hair below 0 in single precision
        {1149, 1150, {1149.5, 6}},    // ends at 1150 exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        EXPECT_EQ(bandView(c.a, c.b), c.view);
    }
}

TEST(DisplayView, ASpanStepKeepsTheFrequencyUnderThePointer) {
    struct Case {
        double centerMHz;
        int spanCode;
        double x;
        int steps;
        std::optional<SweepView> view;
    };
    const Case cases[] = {
        {80, 9, 301, +1, SweepView {80.5, 8}},  // 81 MHz stays at x 301, 0.01 MHz a point
        {80, 9, 301, -1, SweepView {79, 10}},   // 0.04 MHz a point
        {80, 9, 251, +1, SweepView {80, 8}},    // at the centre point the centre stays
        {80, 9, 251, -1, SweepView {80, 10}},
        {80, 9, 0, -3, SweepView {125.18, 12}},    // 74.98 MHz stays at the left edge
        {80, 9, -40, -3, SweepView {125.18, 12}},  // a pointer left of the trace counts as point 0
        {80, 9, 251, +20, SweepView {80, 1}},      // no further than 2KHZ/DIV
        {80, 9, 251, -20, SweepView {500, 15}},    // nor than 100MHZ/DIV, the sweep shifted into range
        {10, 9, 251, -2, SweepView {25, 11}},      // 5MHZ/DIV would start at -15: shifted up
        {80, 1, 251, +1, std::nullopt},            // already the narrowest
        {80, 15, 251, -1, std::nullopt},           // already the widest
        {80, 0, 251, -1, std::nullopt},            // zero span has no axis to zoom
        {80, 9, 251, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centerMHz << " MHz span " << c.spanCode << " x " << c.x << " steps "
                                        << c.steps);
        EXPECT_EQ(spanStepView(dvSweep(c.centerMHz, c.spanCode), c.x, c.steps), c.view);
    }
}

TEST(DisplayView, AMarkerInTheCentreNarrowsTheSpanUntilTheSweepFits) {
    struct Case {
        double centerMHz;
        int spanCode;
        SweepView view;
    };
    const Case cases[] = {
        {900, 15, {900, 14}},     // 400..1400 does not fit, 650..1150 does
        {80.02, 9, {80.02, 9}},   // fits as it is
        {80.0004, 9, {80, 9}},    // whole kHz
        {3, 12, {3, 8}},          // 10MHZ/DIV down to 500KHZ/DIV (0.5..5.5 MHz)
        {1150, 9, {1149.99, 1}},  // nothing fits at 1150 MHz: the narrowest, just inside
        {2000, 9, {1149.99, 1}},  // kept inside the range first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centerMHz << " MHz span " << c.spanCode);
        EXPECT_EQ(centredView(c.centerMHz, c.spanCode), c.view);
    }
}

TEST(DisplayView, TheNextPeakIsTheNearestLocalMaximumBeyondTheMarker) {
    // Single peaks at 100 and 300, a flat top 200..203 (middle 201), and a
    // shoulder 298..299 on the way up to 300; the trace rises into 498.
    Trace trace {};
    trace[100] = 500;
    for (int p = 200; p <= 203; ++p) trace[std::size_t(p)] = 600;
    trace[297] = 100;
    trace[298] = 200;
    trace[299] = 200;
    trace[300] = 400;
    for (int p = 450; p <= 498; ++p) trace[std::size_t(p)] = std::int16_t(p - 400);
    struct Case {
        int from;
        int direction;
        std::optional<int> peak;
    };
    const Case cases[] = {
        {150, +1, 201},          {150, -1, 100}, {100, +1, 201},  // not the peak it stands on
        {100, -1, std::nullopt},                                  // nothing but flat trace to the left
        {201, +1, 300},                                           // over the shoulder
        {202, -1, 100},                                           // from inside the flat top
        {300, +1, std::nullopt},                                  // the rise into point 498 is no peak
        {-1, +1, 100},                                            // from the left edge (a marker off the trace)
        {499, -1, 300},                                           // from the right edge
        {299, -1, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " direction " << c.direction);
        EXPECT_EQ(nextPeakPoint(trace, c.from, c.direction), c.peak);
    }
}

TEST(DisplayView, AMarkersPointAndTheEdges) {
    const MeasureSetting m = dvSweep();
    EXPECT_EQ(markerPoint(81, m), 301);
    EXPECT_EQ(markerPoint(80.02, m), 252);
    EXPECT_EQ(markerPoint(74.98, m), 0);
    EXPECT_EQ(markerPoint(74.97, m), -1);
    EXPECT_EQ(markerPoint(85, m), 499);
    EXPECT_EQ(markerPoint(81, dvSweep(80, 0)), -1) << "zero span";
}

TEST(DisplayView, TheReadingUnderThePointer) {
    struct Case {
        double x, y;
        LevelUnit unit;
        int spanCode;
        const char* text;
    };
    const Case cases[] = {
        {301, 1023, LevelUnit::Dbm, 9, "81.000 MHz  0.0 dBm"},
        {251.6, 0, LevelUnit::Dbm, 9, "80.020 MHz  -79.9 dBm"},  // the nearest point; Ref - 79.921875
        {0, 511.5, LevelUnit::Dbm, 9, "74.980 MHz  -40.0 dBm"},
        {498, 1023, LevelUnit::Dbu, 9, "84.940 MHz  107.0 dBu"},
        {251, 1023, LevelUnit::Dbm, 0, "0.0 dBm"},  // zero span: no frequency
        {-1, 500, LevelUnit::Dbm, 9, ""},
        {499, 500, LevelUnit::Dbm, 9, ""},
        {251, 1024, LevelUnit::Dbm, 9, ""},
        {251, -5, LevelUnit::Dbm, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(pointerReading(c.x, c.y, dvSweep(80, c.spanCode), c.unit), c.text);
    }
}
