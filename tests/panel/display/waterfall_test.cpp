// The waterfall's logic: the colour map and range, a sweep's scanline on
// the display's frequency axis, the ring of the last hour with its bands,
// and the labels beside the picture.
#include "waterfall.h"

#include "comma_locale.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace rva::panel;

namespace {

int red(Argb p) { return int(p >> 16 & 0xFF); }
int green(Argb p) { return int(p >> 8 & 0xFF); }
int blue(Argb p) { return int(p & 0xFF); }
double luma(Argb p) { return 0.2126 * red(p) + 0.7152 * green(p) + 0.0722 * blue(p); }

TEST(WaterfallColours, FollowViridisAndGrowLighterAllTheWay) {
    const auto& map = viridisColours();
    // Published viridis colours at indexes 0, 64, 128, 192 and 255.
    struct Case {
        int index;
        Argb published;
    } cases[] = {{0, 0x440154}, {64, 0x3B528B}, {128, 0x21918C}, {192, 0x5EC962}, {255, 0xFDE725}};
    for (const Case& c : cases) {
        const Argb p = map[std::size_t(c.index)];
        EXPECT_EQ(p >> 24, 0xFFu) << c.index;
        EXPECT_NEAR(red(p), red(c.published), 5) << c.index;
        EXPECT_NEAR(green(p), green(c.published), 5) << c.index;
        EXPECT_NEAR(blue(p), blue(c.published), 5) << c.index;
    }
    // Stronger levels always read lighter: over every four entries the luma
    // rises, so the order survives colour blindness and grey printing.
    for (std::size_t i = 0; i + 4 < map.size(); ++i) EXPECT_GT(luma(map[i + 4]), luma(map[i])) << i;
}

TEST(WaterfallColours, LevelToIndexOverTheColourRange) {
    struct Case {
        double dBm, top, depth;
        int index;
    } cases[] = {
        {-110, -30, 80, 0},        // the bottom
        {-109.7, -30, 80, 0},      // within the first bin (80/256 = 0.3125 dB)
        {-109.6875, -30, 80, 1},   // the second bin begins
        {-70, -30, 80, 128},       // the middle
        {-30.3125, -30, 80, 255},  // the last bin
        {-30, -30, 80, 255},       // the top
        {-20, -30, 80, 255},       // above: clamped
        {-200, -30, 80, 0},        // below: clamped
        {-50, -30, 40, 128},       // a depth of 40 dB
        {-70, -30, 40, 0},         // now at the bottom
        {0, 20, 80, 192},          // under +20 dBm
    };
    for (const Case& c : cases) EXPECT_EQ(colourIndex(c.dBm, c.top, c.depth), c.index) << c.dBm;
}

TEST(WaterfallColours, PaletteRecoloursStoredCodesUnderANewRange) {
    const auto& map = viridisColours();
    const WaterfallPalette wide(-30, 80, 0xFF123456);
    EXPECT_EQ(wide.background(), 0xFF123456u);
    EXPECT_EQ(wide.colour(0), map[0]);      // -110 dBm
    EXPECT_EQ(wide.colour(73), map[127]);   // -70.078125 dBm
    EXPECT_EQ(wide.colour(146), map[255]);  // -30.15625 dBm, the top bin
    EXPECT_EQ(wide.colour(255), map[255]);
    const WaterfallPalette narrow(-30, 40);
    EXPECT_EQ(narrow.colour(73), map[0]);     // below -70 dBm now
    EXPECT_EQ(narrow.colour(110), map[129]);  // -49.84375 dBm
}

constexpr SweepAxis kOneMhzPerDiv {75, 85};  // CF 80, point n at 75 + 0.02 (n - 1)
constexpr SweepAxis kTwoMhzPerDiv {70, 90};
constexpr SweepAxis kZeroSpan {0, 0};
constexpr int kNone = -1;  // background

TEST(WaterfallScanline, PointsOfEachColumnAtTwoWidths) {
    struct Case {
        SweepAxis band, display;
        int width, x, first, end;  // first kNone: background
    } cases[] = {
        // Same axis, 250 columns: two points a column; point 0 lies left of
        // the start, point 499 (never shown) in the last column.
        {kOneMhzPerDiv, kOneMhzPerDiv, 250, 0, 1, 3},
        {kOneMhzPerDiv, kOneMhzPerDiv, 250, 124, 249, 251},
        {kOneMhzPerDiv, kOneMhzPerDiv, 250, 248, 497, 499},
        {kOneMhzPerDiv, kOneMhzPerDiv, 250, 249, kNone, kNone},
        // Same axis, 1000 columns: half a point a column, the nearest point
        // where none lies in a column.
        {kOneMhzPerDiv, kOneMhzPerDiv, 1000, 0, 1, 2},
        {kOneMhzPerDiv, kOneMhzPerDiv, 1000, 1, 2, 3},
        {kOneMhzPerDiv, kOneMhzPerDiv, 1000, 2, 2, 3},
        {kOneMhzPerDiv, kOneMhzPerDiv, 1000, 3, 3, 4},
        {kOneMhzPerDiv, kOneMhzPerDiv, 1000, 994, 498, 499},
        {kOneMhzPerDiv, kOneMhzPerDiv, 1000, 995, kNone, kNone},
        // A narrower band on a wider display: background either side.
        {kOneMhzPerDiv, kTwoMhzPerDiv, 1000, 247, kNone, kNone},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 1000, 249, 0, 1},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 1000, 250, 1, 2},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 1000, 747, 498, 499},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 1000, 749, kNone, kNone},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 250, 61, kNone, kNone},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 250, 62, 0, 3},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 250, 63, 3, 7},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 250, 186, 495, 499},
        {kOneMhzPerDiv, kTwoMhzPerDiv, 250, 187, kNone, kNone},
        // A wider band on a narrower display: the middle fifth of its points.
        {kTwoMhzPerDiv, kOneMhzPerDiv, 250, 0, 126, 127},
        {kTwoMhzPerDiv, kOneMhzPerDiv, 250, 249, 375, 376},
        // Zero span: the points in order across the whole width.
        {kZeroSpan, kOneMhzPerDiv, 998, 0, 0, 1},
        {kZeroSpan, kOneMhzPerDiv, 998, 1, 0, 1},
        {kZeroSpan, kOneMhzPerDiv, 998, 997, 498, 499},
        {kZeroSpan, kZeroSpan, 250, 249, 497, 499},
        {kOneMhzPerDiv, kZeroSpan, 250, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const ScanlineMap map(c.band, c.display, c.width);
        SCOPED_TRACE(testing::Message() << "band " << c.band.startMHz << ".." << c.band.stopMHz << " on "
                                        << c.display.startMHz << ".." << c.display.stopMHz << ", width " << c.width
                                        << ", column " << c.x);
        if (c.first == kNone) {
            EXPECT_EQ(map.firstPoint(c.x), map.endPoint(c.x));
        } else {
            EXPECT_EQ(map.firstPoint(c.x), c.first);
            EXPECT_EQ(map.endPoint(c.x), c.end);
        }
    }
}

TEST(WaterfallScanline, ZeroSpanShowsEveryPointOnceAtNarrowWidths) {
    for (const int width : {250, 400, 499}) {
        const ScanlineMap map(kZeroSpan, kOneMhzPerDiv, width);
        int next = 0;
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(map.firstPoint(x), next) << width << " column " << x;
            ASSERT_GT(map.endPoint(x), map.firstPoint(x)) << width << " column " << x;
            next = map.endPoint(x);
        }
        EXPECT_EQ(next, 499) << width;
    }
}

TEST(WaterfallScanline, APeakOfOnePointKeepsItsColourAtANarrowWidth) {
    std::array<LevelCode, kWaterfallPoints> codes;
    codes.fill(20);
    codes[100] = 180;  // column 49 at 250 wide holds points 99 and 100
    const WaterfallPalette palette(-30, 80, 0xFF123456);
    std::vector<Argb> line(250, 0);
    ScanlineMap(kOneMhzPerDiv, kOneMhzPerDiv, 250).paint(codes, palette, line);
    EXPECT_EQ(line[49], palette.colour(180));
    EXPECT_EQ(line[48], palette.colour(20));
    EXPECT_EQ(line[50], palette.colour(20));
    EXPECT_EQ(line[249], 0xFF123456u);
    EXPECT_NE(palette.colour(180), palette.colour(20));
}

SweepSettings settingsA() { return SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ"); }

Trace flatTrace(int count) {
    Trace t {};
    t.fill(static_cast<std::int16_t>(count));
    return t;
}

TEST(WaterfallRingTest, KeepsItsCapacityDroppingTheOldestInFixedMemory) {
    WaterfallRing ring(8);
    const std::size_t bytes = ring.rowBytes();
    EXPECT_EQ(bytes, 8u * (499 + 8 + 8));
    for (int i = 0; i < 8 + 3; ++i) {
        Trace t = flatTrace(100);
        t[0] = static_cast<std::int16_t>(1000 - i);  // tells the rows apart
        ring.push(t, 40000 + i, settingsA());
    }
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.nextSerial(), 11u);
    EXPECT_EQ(ring.rowBytes(), bytes);
    EXPECT_EQ(ring.row(0).timeStamp, 40010);
    EXPECT_EQ(ring.row(0).serial, 10u);
    EXPECT_EQ(ring.row(7).timeStamp, 40003);  // rows 0..2 are gone
    EXPECT_EQ(ring.row(7).serial, 3u);
    EXPECT_EQ(ring.row(0).codes[0], 142);  // count 990 under -30: -32.578125 dBm
    EXPECT_EQ(ring.row(7).codes[0], 143);  // count 997: -32.03125 dBm
    EXPECT_EQ(ring.row(7).codes[1], 14);   // count 100: -102.109375 dBm
    ASSERT_EQ(ring.bands().size(), 1u);

    // The hour the window keeps: 20 352 rows in 10.5 MB, taken up front.
    const WaterfallRing hour;
    EXPECT_EQ(hour.capacity(), 20352u);
    EXPECT_EQ(hour.rowBytes(), 10481280u);
}

TEST(WaterfallRingTest, BandsGoWithTheirLastRow) {
    WaterfallRing ring(4);
    for (int i = 0; i < 10; ++i) {
        SweepSettings s = settingsA();
        s.centerMHz = 80 + i;  // a new band every row
        ring.push(flatTrace(500), 40000 + i, s);
        EXPECT_LE(ring.bands().size(), ring.size());
    }
    ASSERT_EQ(ring.bands().size(), 4u);
    EXPECT_EQ(ring.bands().front().firstRow, 6u);
    for (std::size_t age = 0; age < 4; ++age) EXPECT_EQ(ring.row(age).band->settings.centerMHz, 89 - double(age));
    EXPECT_EQ(ring.row(3).band->change, "CF 85.000MHZ \u2192 86.000MHZ");
}

TEST(WaterfallRingTest, AChangeOfEachSettingStartsABandWithASeparator) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    struct Case {
        SweepSettings next;
        const char* separator;
    } cases[] = {
        {SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ"), "CF 80.000MHZ \u2192 100.000MHZ"},
        {SweepSettings::of(80, "2MHZ/DIV", -30, "220KHZ"), "Span 1MHZ/DIV \u2192 2MHZ/DIV"},
        {SweepSettings::of(80, "1MHZ/DIV", -20, "220KHZ"), "Ref -30dBm \u2192 -20dBm"},
        {SweepSettings::of(80, "1MHZ/DIV", -30, "3KHZ"), "RBW 220KHZ \u2192 3KHZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separator);
        WaterfallRing ring(16);
        for (int i = 0; i < 3; ++i) ring.push(flatTrace(500), 40000 + i, settingsA());
        for (int i = 3; i < 5; ++i) ring.push(flatTrace(500), 40000 + i, c.next);
        ASSERT_EQ(ring.bands().size(), 2u);
        EXPECT_EQ(ring.bands()[1].firstRow, 3u);
        EXPECT_EQ(ring.row(1).band, &ring.bands()[1]);
        EXPECT_EQ(ring.row(2).band, &ring.bands()[0]);
        const std::vector<WaterfallMark> expected = {{1, c.separator},
                                                     {4, "CF 80.000MHZ  Span 1MHZ/DIV  Ref -30dBm  RBW 220KHZ"}};
        EXPECT_EQ(bandMarks(ring, 0, 10), expected);
        // Scrolled by one row and cut to three rows: only the change shows.
        const std::vector<WaterfallMark> scrolled = {{0, c.separator}};
        EXPECT_EQ(bandMarks(ring, 1, 3), scrolled);
    }
}

TEST(WaterfallRingTest, PictureRunsNewestFirstOnTheDisplaysAxis) {
    WaterfallRing ring(8);
    ring.push(flatTrace(100), 40000, settingsA());  // -102.109375 dBm
    SweepSettings wide = settingsA();
    wide.span = SpanSetting::fromText("2MHZ/DIV");
    ring.push(flatTrace(1000), 40001, wide);  // -31.796875 dBm, 70..90 MHz
    const WaterfallPalette palette(-30, 80, 0xFF123456);
    std::vector<Argb> pixels(3 * 20, 0);
    paintWaterfall(ring, 0, 3, kOneMhzPerDiv, 20, palette, pixels);
    // Row 0: the newest, wider sweep covers the whole display.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(pixels[std::size_t(x)], palette.colour(143)) << x;
    // Row 1: the older sweep, 25 points a column.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(pixels[std::size_t(20 + x)], palette.colour(14)) << x;
    // Row 2: no sweep.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(pixels[std::size_t(40 + x)], 0xFF123456u) << x;
}

TEST(WaterfallLabels, TimesOfDayAtRoundIntervals) {
    EXPECT_EQ(timeLabel(37000.5), "12:00:00");
    EXPECT_EQ(timeLabel(37000.75 + 1.0 / 86400), "18:00:01");
    EXPECT_EQ(timeLabel(37000 + 86399.6 / 86400), "00:00:00");  // rounds into the next day

    const auto at = [](int h, int m, int s) { return 37000 + (h * 3600 + m * 60 + s) / 86400.0; };
    // Newest at the top, several sweeps a second.
    const std::vector<double> times = {at(12, 1, 1),  at(12, 1, 0),  at(12, 1, 0), at(12, 0, 59),
                                       at(12, 0, 50), at(12, 0, 49), at(12, 0, 48)};
    const std::vector<WaterfallMark> minutes = {{2, "12:01:00"}};
    EXPECT_EQ(timeMarks(times, 60), minutes);
    const std::vector<WaterfallMark> tens = {{2, "12:01:00"}, {4, "12:00:50"}};
    EXPECT_EQ(timeMarks(times, 10), tens);
    // Across midnight.
    const std::vector<double> night = {37001 + 1.0 / 86400, 37001, at(23, 59, 59)};
    const std::vector<WaterfallMark> midnight = {{1, "00:00:00"}};
    EXPECT_EQ(timeMarks(night, 3600), midnight);
    EXPECT_TRUE(timeMarks(times, 0).empty());
}

}  // namespace
