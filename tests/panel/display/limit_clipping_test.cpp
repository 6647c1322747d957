// Clipping of limit lines at x = 0 and x = 500, and the mapping of limit
// points onto the screen.
#include "limit_clipping.h"

#include "screen_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace rva::panel {
// Readable failures.
void PrintTo(const DisplaySegment& s, std::ostream* os) {
    *os << "(" << s.from.x << ", " << s.from.y << ")-(" << s.to.x << ", " << s.to.y << ")";
}
}  // namespace rva::panel

using namespace rva::panel;

namespace {

using ClippedPoints = std::vector<DisplayPoint>;
using Segments = std::vector<DisplaySegment>;

TEST(LimitClipping, TheSevenCasesAndTheStop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ClippedPoints points;
        Segments segments;
    } cases[] = {
        {"both ends inside", {{10, 100}, {200, 300}}, {{{10, 100}, {200, 300}}}},
        {"edges are inside", {{0, 5}, {500, 6}}, {{{0, 5}, {500, 6}}}},
        {"enters from the left", {{-100, 0}, {100, 200}}, {{{0, 100}, {100, 200}}}},
        {"crosses the whole screen, then stops", {{-100, 0}, {600, 700}, {100, 0}, {200, 0}}, {{{0, 100}, {500, 600}}}},
        {"leaves at the right edge, then stops", {{400, 0}, {600, 200}, {300, 0}, {400, 0}}, {{{400, 0}, {500, 100}}}},
        {"wholly left: nothing", {{-200, 0}, {-100, 5}, {50, 20}}, {{{0, 15}, {50, 20}}}},
        {"inside to the left: nothing",
         {{100, 0}, {-100, 50}, {200, -25}, {300, 8}},
         {{{0, 25}, {200, -25}}, {{200, -25}, {300, 8}}}},
        {"starts right of the edge: stops", {{600, 0}, {100, 0}, {200, 0}}, {}},
        {"just right of the edge: stops", {{500.001, 0}, {501, 0}}, {}},
        {"vertical inside, no division", {{100, 10}, {100, 900}}, {{{100, 10}, {100, 900}}}},
        {"zero span: vertical lines at x = 0",
         {{0, 100}, {0, 500}, {0, 300}},
         {{{0, 100}, {0, 500}}, {{0, 500}, {0, 300}}}},
        {"one point: no pair", {{100, 100}}, {}},
        {"no points", {}, {}},
        {"a point without a position draws nothing", {{nan, 0}, {100, 0}, {200, 0}}, {{{100, 0}, {200, 0}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clipLimitSegments(c.points), c.segments) << c.name;
    }
}

TEST(LimitClipping, MapsFilePointsThroughTheCurrentSettings) {
    // Centre 500 MHz at 100 MHz per division: 2 MHz per point; reference 0 dBm.
    const MeasureSetting texts = MeasureSetting::fromTexts({"500", "100MHZ/DIV", "220KHZ", "0"});
    const std::vector<LimitPoint> points {{400, -40}, {900, -20}, {1000, -20}, {1100, -10}};
    const Segments segments = limitLineSegments(points, texts);
    ASSERT_EQ(segments.size(), 2u) << "the segment from 900 to 1000 MHz is cut at 500 and the rest dropped";
    EXPECT_NEAR(segments[0].from.x, 201, 1e-9);
    EXPECT_NEAR(segments[0].from.y, 511.5, 1e-9);
    EXPECT_NEAR(segments[0].to.x, 451, 1e-9);
    EXPECT_NEAR(segments[1].to.x, 500, 1e-9);
    EXPECT_NEAR(segments[1].to.y, 767.25, 1e-9);  // -20 dBm: 60 dB x 12.7875 counts per dB

    // Zero span maps every frequency to x = 0: vertical lines, all finite.
    const MeasureSetting zero = MeasureSetting::fromTexts({"500", "0HZ/DIV", "220KHZ", "0"});
    const Segments vertical = limitLineSegments(points, zero);
    ASSERT_EQ(vertical.size(), 3u);
    for (const DisplaySegment& s : vertical) {
        EXPECT_EQ(s.from.x, 0);
        EXPECT_EQ(s.to.x, 0);
        EXPECT_TRUE(std::isfinite(s.from.y) && std::isfinite(s.to.y));
    }
}

// A line is mapped point by point only as far as the clipping goes; the
// segments must be those of every point mapped through LimiterX and
// LimiterY and then clipped, to the last bit.
TEST(LimitClipping, LongLinesGiveTheSegmentsOfEveryPointMapped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ScreenTexts screens[] = {
        {"80.000", "1MHZ/DIV", "220KHZ", "-30"},
        {"500", "100MHZ/DIV", "220KHZ", "0"},
        {"433.92", "100KHZ/DIV", "30KHZ", "-20"},
        {"500", "0HZ/DIV", "220KHZ", "0"},
    };
    std::mt19937 random(236);
    std::uniform_real_distribution<double> freq(0, 1150), level(-120, 20);
    std::uniform_int_distribution<int> oneIn(0, 99);
    for (int n = 0; n < 40; ++n) {
        std::vector<LimitPoint> line(2000);
        for (LimitPoint& p : line) p = {freq(random), level(random)};
        // Most lines ascend as the editor writes them; the rest stay in
        // random order. Then a few points lose their frequency.
        if (n % 4 != 3)
            std::sort(line.begin(), line.end(),
                      [](const LimitPoint& a, const LimitPoint& b) { return a.Freq < b.Freq; });
        for (LimitPoint& p : line)
            if (oneIn(random) == 0) p.Freq = nan;
        for (const ScreenTexts& shown : screens) {
            SCOPED_TRACE(testing::Message() << "line " << n << ", " << shown.centerFreq << " " << shown.span);
            const MeasureSetting texts = MeasureSetting::fromTexts(shown);
            ClippedPoints mapped;
            for (const LimitPoint& p : line) mapped.push_back({LimiterX(p.Freq, texts), LimiterY(p.Level, texts)});
            ASSERT_EQ(limitLineSegments(line, texts), clipLimitSegments(mapped));
        }
    }
}

}  // namespace
