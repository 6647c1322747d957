// Levels in one byte, and the settings of a sweep in words.
#include "level_code.h"

#include "comma_locale.h"
#include "levels.h"
#include "sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rva::panel;

namespace {

// One step of the code is 0.546875 dB, exactly seven counts of 0.078125 dB, starting from -110 dBm
// at code 0.
TEST(LevelCode, HoldsEveryLevelOfTheScreenUnderEveryReferenceLevel) {
    // The extremes: count 0 under -30 dBm and count 1023 under +20 dBm.
    EXPECT_EQ(countToDbm(0, -30), -109.921875);
    EXPECT_EQ(countToDbm(1023, 20), 20);
    EXPECT_EQ(encodeLevel(-109.921875), 0);
    EXPECT_EQ(encodeLevel(20), 238);
    // Decoding gives the middle of a step, not the level that went in: 20 dBm lies 130 / 0.546875
    // = 237.7 steps up, becomes 238 and comes back as 20.15625.
    EXPECT_EQ(decodeLevel(238), 20.15625);
    // Every count of every reference level within half a step, none clamped.
    for (const int ref : {-30, -20, -10, 0, 10, 20}) {
        for (int count = 0; count <= 1023; ++count) {
            const double dBm = countToDbm(count, ref);
            const LevelCode code = encodeLevel(dBm);
            // Half a step is 3.5 counts. These levels all lie a whole number of counts above -110
            // dBm, so the error is at most three counts, 0.234375 dB, and no level falls on a tie.
            ASSERT_LE(std::fabs(decodeLevel(code) - dBm), 0.2734375) << count << " under " << ref;
        }
    }
}

TEST(LevelCode, RoundsToTheNearestStepAndClampsAtBothEnds) {
    struct Case {
        double dBm;
        int code;
    } cases[] = {
        {-110, 0},
        {-109.73, 0},
        {-109.72, 1},
        {-109.453125, 1},
        {-31.796875, 143},
        {29.453125, 255},
        {29.2, 255},
        {29.1, 254},
        {100, 255},
        {-200, 0},
        {-1e300, 0},
        {1e300, 255},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // The first rounding edge is at -110 + 0.2734375 = -109.7265625 dBm, between the cases -109.73
    // and -109.72. The huge values need limiting before any conversion to an integer, which would
    // be undefined for them, and a NaN, which compares false with both ends, must still give 0.
    for (const Case& c : cases) EXPECT_EQ(encodeLevel(c.dBm), c.code) << c.dBm;
    EXPECT_EQ(decodeLevel(0), -110);
    EXPECT_EQ(decodeLevel(255), 29.453125);
}

TEST(LevelCode, EncoderFollowsEachReferenceLevelAndCountsOffTheScreen) {
    // One encoder serves all the cases, so their order matters: count 100 must give 14, then 51,
    // then 14 again as the reference level changes. A fresh encoder for each case would not show a
    // stale table.
    LevelEncoder encoder;
    // Reference levels changing back and forth: the table must follow.
    struct Case {
        int count;
        int ref;
        int code;
    } cases[] = {
        {100, -30, 14},                                     // -102.109375 dBm
        {1000, -30, 143}, {100, -10, 51},                   // -82.109375 dBm
        {100, -30, 14},   {1023, 20, 238}, {-500, -30, 0},  // below the window
        {3000, 20, 255},                                    // above it
        {1024, -30, 146},                                   // just off the table: -29.921875 dBm
    };
    for (const Case& c : cases) EXPECT_EQ(encoder.code(c.count, c.ref), c.code) << c.count << " under " << c.ref;
}

TEST(SweepSettingsWords, NameEachChangeWithAPointUnderACommaLocale) {
    rvatest::CommaLocale comma;
    // Stops here on a locale error, since the decimal points expected below would then prove
    // little.
    ASSERT_EQ(comma.error(), "");
    const SweepSettings base = SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ");
    struct Case {
        SweepSettings after;
        const char* words;
    } cases[] = {
        {SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ"), "CF 80.000MHZ \u2192 100.000MHZ"},
        {SweepSettings::of(80, "2MHZ/DIV", -30, "220KHZ"), "Span 1MHZ/DIV \u2192 2MHZ/DIV"},
        {SweepSettings::of(80, "1MHZ/DIV", -20, "220KHZ"), "Ref -30dBm \u2192 -20dBm"},
        {SweepSettings::of(80, "1MHZ/DIV", -30, "3KHZ"), "RBW 220KHZ \u2192 3KHZ"},
        {SweepSettings::of(80.0125, "0HZ/DIV", 0, "4MHZ"),
         "CF 80.000MHZ \u2192 80.013MHZ, Span 1MHZ/DIV \u2192 0HZ/DIV, Ref -30dBm \u2192 0dBm, RBW 220KHZ \u2192 4MHZ"},
        {base, ""},
    };
    // Changes are listed in the fixed order CF, Span, Ref, RBW, old value first; equal settings
    // give an empty text.
    for (const Case& c : cases) EXPECT_EQ(describeChange(base, c.after), c.words);
    EXPECT_EQ(describeSettings(SweepSettings::of(1234.5, "2KHZ/DIV", 20, "3KHZ")),
              "CF 1234.500MHZ  Span 2KHZ/DIV  Ref 20dBm  RBW 3KHZ");
}

TEST(SweepSettingsWords, AxisIsTheCentreFiveDivisionsEitherSide) {
    struct Case {
        SweepSettings settings;
        double start, stop;
        bool zero;
    } cases[] = {
        {SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ"), 75, 85, false},
        {SweepSettings::of(80, "2KHZ/DIV", -30, "3KHZ"), 79.98999786376953, 80.01000213623047,
         false},  // single precision
        {SweepSettings::of(80, "0HZ/DIV", -30, "3KHZ"), 0, 0, true},
    };
    for (const Case& c : cases) {
        const SweepAxis axis = c.settings.axis();
        // Compared exactly: the 2KHZ/DIV edges are the floats nearest 79.99 and 80.01, so edges
        // worked out in double precision would fail.
        EXPECT_EQ(axis.startMHz, c.start) << c.settings.span.shown;
        EXPECT_EQ(axis.stopMHz, c.stop) << c.settings.span.shown;
        // At zero span both edges are 0 rather than the centre, so callers must ask zeroWidth()
        // before dividing by the width.
        EXPECT_EQ(axis.zeroWidth(), c.zero) << c.settings.span.shown;
    }
}

}  // namespace
