// Conversions between point, frequency, level and display position, the
// marker reading and the peak search, as tables of cases.
#include "screen_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace rva::panel;

namespace {

// The settings as the panel reads them from these texts.
MeasureSetting texts(std::string centerFreq, std::string span, std::string refLevel = "-30") {
    // The four texts go in as centre, span, a fixed 220KHZ and reference level, so a case varies
    // only what its conversion reads. The strings arrive by value and are moved on.
    return MeasureSetting::fromTexts({std::move(centerFreq), std::move(span), "220KHZ", std::move(refLevel)});
}

// The letter is picked by counting back from the end of the trimmed text: "1MHZ/DIV" has eight
// characters, so the seventh from the end is M. In "0HZ/DIV" the same count lands on the digit
// itself, which is how a zero span shows up as the letter '0'. One extra character at the end
// shifts the pick to H and the span reads 0.
TEST(SpanPerDiv, FromTheUnitLetterSevenCharactersFromTheEnd) {
    struct Case {
        const char* span;
        char letter;
        double mhzPerDiv;
    } cases[] = {
        {"1MHZ/DIV", 'M', 1},
        {"100MHZ/DIV", 'M', 100},
        {"2KHZ/DIV", 'K', 0.002},
        {"200KHZ/DIV", 'K', 0.2},
        {"  50mhz/div  ", 'M', 50},  // trimmed and upper-cased
        {"0HZ/DIV", '0', 0},
        {"1GHZ/DIV", 'G', 0},   // any other letter
        {"1MHZ/DIVX", 'H', 0},  // the letter is found by position, not by search
        {"HZ/DIV", 'H', 0},     // shorter than seven: its first character
        {"", '\0', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        EXPECT_EQ(spanUnitLetter(c.span), c.letter);
        // The cast rounds the expected value to single precision first. Without it 0.002 as a
        // double would differ from the same number held as a float, and the exact comparison would
        // fail.
        EXPECT_EQ(SpanPerDiv(c.span), static_cast<float>(c.mhzPerDiv));
    }
    EXPECT_TRUE(isZeroSpan(" 0HZ/DIV"));
    EXPECT_FALSE(isZeroSpan("10KHZ/DIV"));
}

// The edges are the centre minus and plus five times the span per division: 80 - 5 x 1 = 75 and 80
// + 5 x 1 = 85. Zero span is a separate case that gives 0 for both. Nothing holds the start at or
// above 0 MHz, so a centre of 2 starts at -3.
TEST(StartStopFreq, FiveDivisionsEachSideAndZeroInZeroSpan) {
    struct Case {
        const char* center;
        const char* span;
        float start, stop;
    } cases[] = {
        {"80.000", "1MHZ/DIV", 75, 85},  {"80.000", "2KHZ/DIV", 79.99f, 80.01f},
        {"900", "50MHZ/DIV", 650, 1150}, {"80.000", "0HZ/DIV", 0, 0},  // not the centre
        {"2", "1MHZ/DIV", -3, 7},        {"abc", "1MHZ/DIV", -5, 5},   // a centre text without a number reads 0
        {"80", "1GHZ/DIV", 80, 80},                                    // unknown letter: no span, but not zero span
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.center) + " " + c.span);
        EXPECT_FLOAT_EQ(StartFreq(texts(c.center, c.span)), c.start);
        EXPECT_FLOAT_EQ(StopFreq(texts(c.center, c.span)), c.stop);
    }
}

// 80 dB below the reference level spread over 1023 counts, 12.7875 counts per dB. With reference
// 20, a level of 0 lies 60 dB above the bottom: 60 x 12.7875 = 767.25. Both ends belong to the
// scale; a level just past either end, or NaN, gives 99999 instead of a clamped height.
TEST(LevelConversions, HeightOfALevelWithInclusiveBounds) {
    struct Case {
        const char* ref;
        double dBm;
        double height;  // 99999: off the scale
    } cases[] = {
        {"-30", -30, 1023},      {"-30", -110, 0},
        {"-30", -110.01, 99999}, {"-30", -29.99, 99999},
        {"-30", -70, 511.5},     {"20", 20, 1023},
        {"20", 0, 767.25},       {" 20 ", -60, 0},
        {"0", -40, 511.5},       {"-30", std::nan(""), 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " / " + std::to_string(c.dBm));
        EXPECT_DOUBLE_EQ(dBmToPointHeight(c.dBm, texts("80", "1MHZ/DIV", c.ref)), c.height);
    }
}

// The step here is 80 / 1024 = 0.078125 dB per count, while dBmToPointHeight spreads 80 dB over
// 1023 counts. The two are therefore not exact inverses: count 0 reads -109.921875 at reference
// -30, and that level maps back to a height of about 1, not 0.
TEST(LevelConversions, LevelOfAPointAt80dBOver1024Counts) {
    Trace trace {};
    trace[0] = 0;
    trace[10] = 1023;
    trace[251] = 895;  // 128 counts below the top: exactly 10 dB
    trace[498] = 512;
    trace[499] = 1023;  // never shown, never converted
    struct Case {
        int point;
        const char* ref;
        double dBm;  // 99999: a point outside 0..498
    } cases[] = {
        {10, "-30", -30},                                  // the top count gives the reference level exactly
        {0, "-30", -109.921875},                           // the bottom count is 79.921875 dB below it
        {251, "-30", -40},       {498, "20", -19.921875},  // 511 counts below the top: 511 x 0.078125 = 39.921875 dB below 20
        {499, "-30", 99999},     {-1, "-30", 99999},      {32767, "-30", 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        // Exact equality works because 0.078125 is 5/64, which binary floating point holds without
        // rounding.
        EXPECT_EQ(ConvertNthPointHeightTodBm(c.point, texts("80", "1MHZ/DIV", c.ref), trace), c.dBm);
    }
}

// A division spans 50 points, so the frequency is centre + (point - 251) x span / 50. Point 0 at 1
// MHz per division is 80 - 251 x 0.02 = 74.98. Points outside 0..498 and every point in zero span
// give 0.
TEST(FrequencyConversions, FrequencyOfAPointWithTheCentreAtPoint251) {
    struct Case {
        const char* center;
        const char* span;
        int point;
        double MHz;
    } cases[] = {
        {"80.000", "1MHZ/DIV", 251, 80},    {"80.000", "1MHZ/DIV", 0, 74.98},      {"80.000", "1MHZ/DIV", 498, 84.94},
        {"80.000", "1MHZ/DIV", 252, 80.02}, {"80.000", "1MHZ/DIV", 499, 0},        {"80.000", "1MHZ/DIV", -1, 0},
        {"80.000", "1MHZ/DIV", 32767, 0},   {"80.000", "2KHZ/DIV", 252, 80.00004}, {"80.000", "0HZ/DIV", 251, 0},
        {"80.000", "0HZ/DIV", 0, 0},        {"500", "100MHZ/DIV", 0, -2},  // 2 MHz per point: 500 - 251 x 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.span) + " point " + std::to_string(c.point));
        EXPECT_NEAR(ConvertNthPointToMHz(c.point, texts(c.center, c.span)), c.MHz, 1e-9);
    }
    const MeasureSetting narrow = texts("80.000", "2KHZ/DIV");
    // Floats near 80 are about 0.0000076 apart, so a result narrowed to single precision would
    // miss this tolerance.
    EXPECT_NEAR(ConvertNthPointToMHz(300, narrow) - ConvertNthPointToMHz(299, narrow), 0.00004, 1e-9);
}

// The position 251 + (MHz - centre) x 50 / span is narrowed to float before the fraction is cut
// off. For 80.02 the double falls just short of 252 and would truncate to 251; the nearest float
// is 252. Point 0 is both the first point and the answer for a frequency off the trace, so callers
// can't tell these apart. NaN and infinity must be caught before the conversion to int, which is
// undefined for them.
TEST(FrequencyConversions, PointOfAFrequencyTruncatedInSinglePrecision) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* span;
        double MHz;
        int point;
    } cases[] = {
        {"1MHZ/DIV", 80, 251},     {"1MHZ/DIV", 80.02, 252},  // 251.9999999999998 in double
        {"1MHZ/DIV", 80.019, 251},                            // 251.95: truncated, not rounded
        {"1MHZ/DIV", 79.999, 250},                            // 250.95
        {"1MHZ/DIV", 74.98, 0},                               // the first point itself
        {"1MHZ/DIV", 74.97, 0},                               // left of the trace
        {"1MHZ/DIV", 84.94, 498},  {"1MHZ/DIV", 84.95, 0},    // 498.5 lies right of the last point
        {"1MHZ/DIV", 85, 0},       {"2KHZ/DIV", 80.00004, 252}, {"0HZ/DIV", 80, 0},
        {"0HZ/DIV", 1000, 0},      {"0MHZ/DIV", 80, 0},  // a span of 0 MHz per division divides by nothing
        {"1MHZ/DIV", nan, 0},      {"1MHZ/DIV", inf, 0},        {"1MHZ/DIV", -inf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.span) + " " + std::to_string(c.MHz));
        EXPECT_EQ(ConvertMHzToNthPoint(c.MHz, texts("80.000", c.span)), c.point);
    }
}

TEST(FrequencyConversions, EveryPointSurvivesTheRoundTrip) {
    for (const char* span : {"2KHZ/DIV", "200KHZ/DIV", "1MHZ/DIV", "100MHZ/DIV"}) {
        const MeasureSetting t = texts("512.345", span);
        // Starts at 1 because 0 is also the answer for a frequency off the trace, so a match there
        // would prove nothing.
        for (int n = 1; n <= kLastShownPoint; ++n) {
            ASSERT_EQ(ConvertMHzToNthPoint(ConvertNthPointToMHz(n, t), t), n) << span;
        }
    }
}

TEST(MarkerReading, PlaceMarkerAndMarkRdg) {
    EXPECT_EQ(PlaceMarker(100, 500, 5.5f, 40), (DisplayPoint {94.5, 540}));
    // A height of 99999 is not filtered out: the offset is simply added to it.
    EXPECT_EQ(PlaceMarker(1, 99999, 5.5f, 40), (DisplayPoint {-4.5, 100039}));

    Trace trace {};
    // The top count at point 0 makes a fallback to that point recognisable, since the unset points
    // read the bottom level.
    trace[0] = 1023;
    trace[252] = 895;
    const MeasureSetting t = texts("80.000", "1MHZ/DIV");
    // 80.02 MHz finds point 252, whose 895 is 128 counts below the top: -30 - 128 x 0.078125 =
    // -40. Landing on 251 would read count 0 instead.
    EXPECT_DOUBLE_EQ(MarkRdg(80.02, t, trace), -40);
    EXPECT_DOUBLE_EQ(MarkRdg(80, t, trace), -109.921875);  // count 0: -30 - 1023 x 0.078125
    EXPECT_DOUBLE_EQ(MarkRdg(90, t, trace), -30) << "a frequency off the trace reads point 0";
}

// The middle is rounded down: a flat top 100..103 gives 101. Only neighbours equal to the maximum
// widen the top, so a second peak of the same height further on doesn't move the result.
TEST(PeakPoint, FirstHighestPointMovedToTheMiddleOfItsFlatTop) {
    using Fill = std::function<void(Trace&)>;
    struct Case {
        const char* name;
        Fill fill;
        int peak;
    } cases[] = {
        {"three equal points 120..122", [](Trace& t) { t[120] = t[121] = t[122] = 900; }, 121},
        {"two equal points 120, 121", [](Trace& t) { t[120] = t[121] = 900; }, 120},
        {"four equal points 100..103", [](Trace& t) { t[100] = t[101] = t[102] = t[103] = 900; }, 101},
        {"all zeros: one flat top 0..498", [](Trace&) {}, 249},
        {"two separate equal peaks", [](Trace& t) { t[300] = t[50] = 700; }, 50},
        {"highest at point 0", [](Trace& t) { t[0] = 5; }, 0},
        {"highest at point 498", [](Trace& t) { t[498] = 5; }, 498},
        {"flat top ending at 498", [](Trace& t) { t[496] = t[497] = t[498] = 5; }, 497},
        {"point 499 is never shown",
         [](Trace& t) {
             t[499] = 1000;
             t[7] = 3;
         },
         7},
        {"negative counts",
         [](Trace& t) {
             // With every count below zero, a search whose maximum started at 0 would never find
             // point 40.
             t.fill(-20);
             t[40] = -3;
         },
         40},
        {"a lower plateau after the peak",
         [](Trace& t) {
             // The run of 8s adjoins the peak but is lower, so it must not pull the result to the
             // right.
             t[10] = 9;
             t[11] = t[12] = t[13] = 8;
         },
         10},
    };
    for (const auto& c : cases) {
        Trace trace {};
        c.fill(trace);
        EXPECT_EQ(PeakPoint(trace), c.peak) << c.name;
    }
}

TEST(LimitMapping, LimiterXAndLimiterY) {
    const MeasureSetting wide = texts("500", "100MHZ/DIV", "0");
    // 2 MHz per point: 251 + (400 - 500) / 2 = 201.
    EXPECT_DOUBLE_EQ(LimiterX(400, wide), 201);
    EXPECT_DOUBLE_EQ(LimiterX(1000, wide), 501);  // not limited to the screen
    EXPECT_DOUBLE_EQ(LimiterX(500, wide), 251);
    EXPECT_DOUBLE_EQ(LimiterX(500.5, texts("500", "1MHZ/DIV")), 276);  // not rounded
    EXPECT_EQ(LimiterX(400, texts("500", "0HZ/DIV")), 0);
    // The unit letter here is M, not '0', yet the span is still 0, so the division needs its own
    // guard.
    EXPECT_EQ(LimiterX(400, texts("500", "0MHZ/DIV")), 0);

    EXPECT_NEAR(LimiterY(-40, wide), 511.5, 1e-9);
    EXPECT_NEAR(LimiterY(0, wide), 1023, 1e-9);
    EXPECT_NEAR(LimiterY(-80, wide), 0, 1e-9);
    EXPECT_NEAR(LimiterY(-100, texts("500", "1MHZ/DIV", "-30")), 127.875, 1e-9);  // 10 dB x 12.7875
    // 90 x 12.7875. dBmToPointHeight would give 99999 for a level above the reference; here the
    // true height is kept, so a limit line running off the top keeps its slope.
    EXPECT_NEAR(LimiterY(10, wide), 1150.875, 1e-9);                              // not limited to the screen
}

}  // namespace
