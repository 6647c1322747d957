// Measurements on one sweep against synthetic traces whose answers are
// worked out by hand. Unless a case says otherwise the sweep is the one of
// centre 80.000 MHz at "1MHZ/DIV": point n at 74.98 + n x 0.02 MHz (point
// 251 at 80 MHz, point 498 at 84.94 MHz), RBW 30 kHz, so the noise
// bandwidth is 1.065 x 30 kHz = 31950 Hz and log10(31950) = 4.5044709.
#include "trace_measurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace rva::panel;

namespace {

constexpr std::size_t kTmPoints = 499;

struct TmTrace {
    std::vector<double> levels = std::vector<double>(kTmPoints, -200.0);
    double firstMHz = 74.98;
    double stepMHz = 0.02;
    double rbwHz = 30000;
    MeasuredSweep sweep() const { return {levels, firstMHz, stepMHz, rbwHz}; }
};

TmTrace tmFlat(double dBm) {
    TmTrace trace;
    std::fill(trace.levels.begin(), trace.levels.end(), dBm);
    return trace;
}

// `level` on points first..last, `lowFloor` below them, `highFloor` above.
TmTrace tmRectangle(std::size_t first, std::size_t last, double level, double lowFloor, double highFloor) {
    TmTrace trace;
    for (std::size_t i = 0; i < kTmPoints; ++i) trace.levels[i] = i < first ? lowFloor : i > last ? highFloor : level;
    return trace;
}

// Raises the trace to a triangle in dB: `peak` at `centre`, falling by
// `slope` dB per point on both sides.
void tmAddTriangle(TmTrace& trace, int centre, double peak, double slope) {
    for (int i = 0; i < static_cast<int>(kTmPoints); ++i) {
        const double level = peak - slope * std::abs(i - centre);
        trace.levels[static_cast<std::size_t>(i)] = std::max(trace.levels[static_cast<std::size_t>(i)], level);
    }
}

std::string tmReasonOf(const auto& measured) {
    if (const auto* not_measured = std::get_if<NotMeasured>(&measured)) return not_measured->reason;
    return "(measured)";
}

// ---------------------------------------------------------------- channel power

TEST(ChannelPowerMeasurement, FlatTracesAndSinglePointsAtTheChannelEdges) {
    struct Case {
        const char* name;
        double floorDbm;
        double spikeDbm;  // on point 251 (80 MHz); NAN for none
        Channel channel;
        double rbwHz;
        double dBm;
        double dBmPerHz;
    } cases[] = {
        // Flat -50 dBm over 1 MHz: 50 bins x 0.02 MHz = 1e6 Hz of 1e-5 mW per
        // 31950 Hz: -50 + 10 log10(1e6 / 31950) = -50 + 60 - 45.0447086
        // = -35.0447086; density -35.0447086 - 60 = -95.0447086.
        {"flat, 1 MHz, RBW 30 kHz", -50, NAN, {80, 1}, 30000, -35.0447086, -95.0447086},
        // NBW 3195 Hz: -50 + 60 - 35.0447086 = -25.0447086.
        {"flat, 1 MHz, RBW 3 kHz", -50, NAN, {80, 1}, 3000, -25.0447086, -85.0447086},
        // NBW 4.26 MHz: -50 + 60 - 66.2940960 = -56.2940960.
        {"flat, 1 MHz, RBW 4 MHz", -50, NAN, {80, 1}, 4e6, -56.2940960, -116.2940960},
        // 79.985..80.035: a quarter of bin 250, bins 251 and 252, a quarter
        // of bin 253 = 2.5 bins = 50 kHz: -50 + 46.9897000 - 45.0447086.
        {"flat, 50 kHz cutting two bins", -50, NAN, {80.01, 0.05}, 30000, -48.0550086, -95.0447086},
        // The whole sweep, 74.98..84.94: bins 0 and 498 half inside, 498
        // bins = 9.96 MHz: -50 + 69.9825934 - 45.0447086 = -25.0621152.
        {"flat, the whole sweep", -50, NAN, {79.96, 9.96}, 30000, -25.0621152, -95.0447086},
        // One point of -20 dBm, the rest at -200 dBm (1e-18 of it, nothing
        // at these digits). Whole bin: -20 + 10 log10(20000 / 31950)
        // = -20 + 43.0103000 - 45.0447086 = -22.0344086; width 100 kHz.
        {"one point, whole bin", -200, -20, {80, 0.1}, 30000, -22.0344086, -72.0344086},
        // The lower edge on the point: half its bin, 3.0103 dB less.
        {"one point on the lower edge", -200, -20, {80.05, 0.1}, 30000, -25.0447086, -75.0447086},
        {"one point on the upper edge", -200, -20, {79.95, 0.1}, 30000, -25.0447086, -75.0447086},
        // The lower edge at 80.005: a quarter of the bin 79.99..80.01,
        // 6.0206 dB less: -22.0344086 - 6.0206000.
        {"a quarter of one point's bin", -200, -20, {80.055, 0.1}, 30000, -28.0550086, -78.0550086},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmTrace trace = tmFlat(c.floorDbm);
        if (!std::isnan(c.spikeDbm)) trace.levels[251] = c.spikeDbm;
        trace.rbwHz = c.rbwHz;
        const auto measured = channelPower(trace.sweep(), c.channel);
        const auto* power = std::get_if<ChannelPower>(&measured);
        ASSERT_NE(power, nullptr) << tmReasonOf(measured);
        EXPECT_NEAR(power->dBm, c.dBm, 1e-6);
        EXPECT_NEAR(power->dBmPerHz, c.dBmPerHz, 1e-6);
    }
}

// The channel measurements share their conditions: both are refused alike.
TEST(ChannelPowerMeasurement, ChannelsThatCannotBeMeasured) {
    struct Case {
        const char* name;
        double stepMHz;
        double rbwHz;
        Channel channel;
        const char* reason;
    } cases[] = {
        {"zero span", 0, 30000, {80, 1}, kZeroSpanReason},
        {"no RBW", 0.02, 0, {80, 1}, kNoRbwReason},
        // 74.95 lies below the first point, 74.98.
        {"lower edge below the sweep", 0.02, 30000, {75, 0.1}, kOutsideSpanReason},
        // 84.95 lies above the last point, 84.94.
        {"upper edge above the sweep", 0.02, 30000, {84.9, 0.1}, kOutsideSpanReason},
        {"channel far off", 0.02, 30000, {500, 1}, kOutsideSpanReason},
        {"wider than the sweep", 0.02, 30000, {79.96, 10}, kOutsideSpanReason},
        {"narrower than 20 kHz", 0.02, 30000, {80, 0.019}, kTooNarrowReason},
        {"no width", 0.02, 30000, {80, 0}, kTooNarrowReason},
        {"negative width", 0.02, 30000, {80, -1}, kTooNarrowReason},
        {"width not a number", 0.02, 30000, {80, NAN}, kTooNarrowReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmTrace trace = tmFlat(-50);
        trace.stepMHz = c.stepMHz;
        trace.rbwHz = c.rbwHz;
        EXPECT_EQ(tmReasonOf(channelPower(trace.sweep(), c.channel)), c.reason);
        EXPECT_EQ(tmReasonOf(occupiedBandwidth(trace.sweep(), c.channel)), c.reason);
    }
}

// ---------------------------------------------------------------- occupied bandwidth

TEST(OccupiedBandwidthMeasurement, RectanglesAndASteppedBand) {
    // Points 241..261 (79.80..80.20 MHz) at -20 dBm fill the bins 79.79 ..
    // 80.21, 21 bins of 0.01 mW; the rest at -200 dBm counts nothing here.
    const TmTrace rectangle = tmRectangle(241, 261, -20, -200, -200);
    // Points 241..250 at -20 dBm (10 bins of 0.01 mW, 79.79..79.99) and
    // 251..260 at -30 dBm (10 bins of 0.001 mW, 79.99..80.19): 0.11 mW.
    TmTrace stepped = tmRectangle(241, 260, -20, -200, -200);
    std::fill(stepped.levels.begin() + 251, stepped.levels.begin() + 261, -30.0);
    struct Case {
        const char* name;
        const TmTrace& trace;
        Channel channel;
        double percent;
        double lowerMHz;
        double upperMHz;
        double widthMHz;
    } cases[] = {
        // 0.5 % of 21 bins = 0.105 bin = 0.0021 MHz inside each side:
        // 79.79 + 0.0021, 80.21 - 0.0021; width 0.99 x 0.42 = 0.4158.
        {"rectangle, 99 %", rectangle, {80, 2}, 99, 79.7921, 80.2079, 0.4158},
        // 5 % of 21 bins = 1.05 bins = 0.021 MHz: 0.9 x 0.42 = 0.378.
        {"rectangle, 90 %", rectangle, {80, 2}, 90, 79.811, 80.189, 0.378},
        // All of the power: the -200 dBm bins count too, out to the edges.
        {"rectangle, 100 %", rectangle, {80, 2}, 100, 79, 81, 2},
        // A channel of 79.9..80.1 inside the rectangle: 10 bins, 0.5 % =
        // 0.05 bin = 0.001 MHz each side.
        {"channel inside the rectangle, 99 %", rectangle, {80, 0.2}, 99, 79.901, 80.099, 0.198},
        // 5 % of 0.11 mW = 0.0055 mW each side. Below: 0.55 of the first
        // 0.01 mW bin: 79.79 + 0.55 x 0.02 = 79.801. Above: 5.5 bins of
        // 0.001 mW: 80.19 - 5.5 x 0.02 = 80.08. Width 0.279.
        {"stepped band, 90 %", stepped, {80, 2}, 90, 79.801, 80.08, 0.279},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = occupiedBandwidth(c.trace.sweep(), c.channel, c.percent);
        const auto* band = std::get_if<OccupiedBandwidth>(&measured);
        ASSERT_NE(band, nullptr) << tmReasonOf(measured);
        EXPECT_NEAR(band->lowerMHz, c.lowerMHz, 1e-9);
        EXPECT_NEAR(band->upperMHz, c.upperMHz, 1e-9);
        EXPECT_NEAR(band->widthMHz, c.widthMHz, 1e-9);
    }
}

TEST(OccupiedBandwidthMeasurement, PercentagesOutsideTheRangeAreRefused) {
    const TmTrace trace = tmRectangle(241, 261, -20, -200, -200);
    for (double percent : {0.0, -1.0, 100.5, double(NAN)}) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(tmReasonOf(occupiedBandwidth(trace.sweep(), {80, 2}, percent)), kPercentReason);
    }
}

// ---------------------------------------------------------------- N-dB bandwidth

// The response of a band-pass filter to the tracking generator, centre
// 100 MHz at "2MHZ/DIV" (point n at 89.96 + n x 0.04 MHz): -10 dBm at point
// 251, falling 0.4 dB per point below it and 0.25 dB per point above it.
TmTrace tmBandPass() {
    TmTrace trace;
    trace.firstMHz = 89.96;
    trace.stepMHz = 0.04;
    for (int i = 0; i < static_cast<int>(kTmPoints); ++i) {
        trace.levels[static_cast<std::size_t>(i)] = i < 251 ? -10 - 0.4 * (251 - i) : -10 - 0.25 * (i - 251);
    }
    return trace;
}

// A Gaussian signal: its power exp(-x^2 / 2 sigma^2) is a parabola in dB;
// sigma chosen so that it falls 3 dB at x = 10.5 points from point 251:
// L = -10 - 3 (x / 10.5)^2 dBm.
TmTrace tmGaussian() {
    TmTrace trace;
    for (int i = 0; i < static_cast<int>(kTmPoints); ++i) {
        const double x = (i - 251) / 10.5;
        trace.levels[static_cast<std::size_t>(i)] = -10 - 3 * x * x;
    }
    return trace;
}

TEST(NdbBandwidthMeasurement, EdgesCentreAndQ) {
    const TmTrace rectangle = tmRectangle(241, 261, -20, -60, -60);
    const TmTrace lopsided = tmRectangle(241, 261, -20, -60, -30);
    const TmTrace gaussian = tmGaussian();
    const TmTrace bandPass = tmBandPass();
    // The band-pass response with a second signal: -30 dBm at point 400
    // (105.96 MHz) falling 1 dB per point, over the filter's skirt (-47.25
    // dBm there).
    TmTrace twoSignals = tmBandPass();
    tmAddTriangle(twoSignals, 400, -30, 1);
    constexpr std::size_t kAtPeak = SIZE_MAX;
    struct Case {
        const char* name;
        const TmTrace& trace;
        std::size_t reference;  // kAtPeak: the highest point
        double dropDb;
        std::size_t referencePoint;
        double lowerMHz;
        double upperMHz;
        double centerMHz;
        double q;
    } cases[] = {
        // -23 dBm between point 240 (79.78, -60) and 241 (-20): 37/40 of the
        // way, 79.78 + 0.925 x 0.02 = 79.7985; between 261 (80.20, -20) and
        // 262 (-60): 3/40, 80.2015. Width 0.403, Q = 80 / 0.403 = 198.51117.
        {"rectangle, 3 dB", rectangle, kAtPeak, 3, 241, 79.7985, 80.2015, 80, 198.51117},
        // -26 dBm: 34/40 and 6/40 of the way: 79.797, 80.203; Q = 80 / 0.406.
        {"rectangle, 6 dB", rectangle, kAtPeak, 6, 241, 79.797, 80.203, 80, 197.04433},
        // Above the rectangle the level falls to -30 only: -23 dBm lies 3/10
        // of the way from 261 to 262: 80.2 + 0.006 = 80.206. Width 0.4075,
        // centre 80.00225, Q = 80.00225 / 0.4075 = 196.32454.
        {"lopsided rectangle, 3 dB", lopsided, kAtPeak, 3, 241, 79.7985, 80.206, 80.00225, 196.32454},
        // -13 dBm between x = 10 (-10 - 3 x 100/110.25 = -12.7210884) and
        // x = 11 (-10 - 3 x 121/110.25 = -13.2925170): 0.2789116 / 0.5714286
        // = 0.4880952 of the way, 10.4880952 points = 0.2097619 MHz each
        // side (the Gaussian itself crosses at 10.5; the straight line
        // between the points lies below the parabola). Width 0.4195238,
        // Q = 80 / 0.4195238 = 190.69240.
        {"Gaussian, 3 dB", gaussian, kAtPeak, 3, 251, 79.7902381, 80.2097619, 80, 190.69240},
        // -13 dBm: below, between x = -7 (-12.8) and x = -8 (-13.2), half
        // way: 7.5 points x 0.04 = 0.3 MHz under 100; above, point 263
        // (x = 12) is -13 exactly: 100.48. Width 0.78, centre 100.09,
        // Q = 100.09 / 0.78 = 128.32051.
        {"band-pass filter, 3 dB", bandPass, kAtPeak, 3, 251, 99.7, 100.48, 100.09, 128.32051},
        // Around the second signal (a marker on it): -32.5 dBm 2.5 points
        // each side of 105.96: 105.86 .. 106.06, width 0.2, Q = 529.8.
        {"second signal by its point, 2.5 dB", twoSignals, 400, 2.5, 400, 105.86, 106.06, 105.96, 529.8},
        {"second signal ignored at the peak", twoSignals, kAtPeak, 3, 251, 99.7, 100.48, 100.09, 128.32051},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = c.reference == kAtPeak ? ndbBandwidthAtPeak(c.trace.sweep(), c.dropDb)
                                                     : ndbBandwidth(c.trace.sweep(), c.reference, c.dropDb);
        const auto* band = std::get_if<NdbBandwidth>(&measured);
        ASSERT_NE(band, nullptr) << tmReasonOf(measured);
        EXPECT_EQ(band->referencePoint, c.referencePoint);
        EXPECT_EQ(band->referenceDbm, c.trace.levels[c.referencePoint]);
        EXPECT_NEAR(band->lowerMHz, c.lowerMHz, 1e-7);
        EXPECT_NEAR(band->upperMHz, c.upperMHz, 1e-7);
        EXPECT_NEAR(band->widthMHz, c.upperMHz - c.lowerMHz, 1e-7);
        EXPECT_NEAR(band->centerMHz, c.centerMHz, 1e-7);
        EXPECT_NEAR(band->q, c.q, 1e-4);
    }
}

TEST(NdbBandwidthMeasurement, BandwidthsThatCannotBeMeasured) {
    TmTrace rising;  // -80 dBm at point 0 up to -30.2 dBm at point 498
    for (std::size_t i = 0; i < kTmPoints; ++i) rising.levels[i] = -80 + 0.1 * static_cast<double>(i);
    TmTrace falling = rising;
    std::reverse(falling.levels.begin(), falling.levels.end());
    TmTrace zeroSpan = tmBandPass();
    zeroSpan.stepMHz = 0;
    const TmTrace rectangle = tmRectangle(241, 261, -20, -60, -60);
    constexpr std::size_t kAtPeak = SIZE_MAX;
    struct Case {
        const char* name;
        const TmTrace& trace;
        std::size_t reference;
        double dropDb;
        const char* reason;
    } cases[] = {
        {"peak on the last point", rising, kAtPeak, 3, kUpperEdgeReason},
        {"peak on the first point", falling, kAtPeak, 3, kLowerEdgeReason},
        // 3 dB below point 497 (-30.3) is never reached above it.
        {"rising past the given point", rising, 497, 3, kUpperEdgeReason},
        // The rectangle stands 40 dB over its floor: 50 dB is never reached.
        {"drop deeper than the floor", rectangle, kAtPeak, 50, kLowerEdgeReason},
        {"zero span", zeroSpan, kAtPeak, 3, kZeroSpanReason},
        {"point 499", rectangle, 499, 3, kNoPointReason},
        {"no drop", rectangle, kAtPeak, 0, kDropReason},
        {"negative drop", rectangle, kAtPeak, -3, kDropReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = c.reference == kAtPeak ? ndbBandwidthAtPeak(c.trace.sweep(), c.dropDb)
                                                     : ndbBandwidth(c.trace.sweep(), c.reference, c.dropDb);
        EXPECT_EQ(tmReasonOf(measured), c.reason);
    }
}

// A width the trace cannot show keeps its number and says why it is not
// the signal's: narrower than one point spacing it is not resolved at all;
// an N dB width narrower than the RBW is the filter's own shape.
TEST(NdbBandwidthMeasurement, WidthsBelowOnePointOrTheRbwSaySo) {
    // A peak falling `slope` dB per point on both sides of point 251, 3 dB
    // down `3 / slope` of a point either side.
    auto spike = [](double stepMHz, double rbwHz, double slope) {
        TmTrace trace = tmFlat(-90);
        trace.stepMHz = stepMHz;
        trace.rbwHz = rbwHz;
        tmAddTriangle(trace, 251, -20, slope);
        return trace;
    };
    struct Case {
        const char* name;
        TmTrace trace;
        double widthMHz;
        const char* caveat;
    } cases[] = {
        // 20 dB per point at 10 kHz: 0.15 of a point either side, 3 kHz.
        {"below one point", spike(0.01, 3000, 20), 0.003, "below one point (10 kHz): not resolved"},
        // Below the RBW too: the point spacing is the one that counts.
        {"below one point and the RBW", spike(0.02, 220000, 20), 0.006, "below one point (20 kHz): not resolved"},
        // 5 dB per point at 20 kHz: 0.6 of a point either side, 24 kHz.
        {"below the RBW", spike(0.02, 220000, 5), 0.024,
         "narrower than the RBW (220 kHz): the filter's shape rather than the signal's width"},
        {"below a 4 MHz RBW", spike(0.02, 4e6, 5), 0.024,
         "narrower than the RBW (4000 kHz): the filter's shape rather than the signal's width"},
        // 6 dB per point: half a point either side, one point exactly.
        {"one point exactly", spike(0.02, 3000, 6), 0.02, ""},
        {"above the RBW", spike(0.02, 3000, 5), 0.024, ""},
        {"no RBW to compare", spike(0.02, 0, 5), 0.024, ""},
        // 2KHZ/DIV: 40 Hz between points; 0.3 of a point is 12 Hz.
        {"below a 40 Hz point", spike(0.00004, 3000, 10), 0.000024, "below one point (0.04 kHz): not resolved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = ndbBandwidthAtPeak(c.trace.sweep(), 3);
        const auto* band = std::get_if<NdbBandwidth>(&measured);
        ASSERT_NE(band, nullptr) << tmReasonOf(measured);
        EXPECT_NEAR(band->widthMHz, c.widthMHz, 1e-9) << "the figure stays";
        EXPECT_EQ(band->caveat, c.caveat);
    }
}

// The occupied bandwidth of a single point is 99 % of its bin: below one
// point. Three points are resolved, however narrow beside the RBW: the
// power of a band does not depend on the filter's shape.
TEST(OccupiedBandwidthMeasurement, ABandBelowOnePointSaysSo) {
    TmTrace single = tmFlat(-200);
    single.levels[251] = -20;
    single.rbwHz = 220000;
    TmTrace three = tmRectangle(250, 252, -20, -200, -200);
    three.rbwHz = 220000;
    struct Case {
        const char* name;
        const TmTrace& trace;
        double widthMHz;
        const char* caveat;
    } cases[] = {
        {"one point", single, 0.0198, "below one point (20 kHz): not resolved"},
        {"three points", three, 0.0594, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto measured = occupiedBandwidth(c.trace.sweep(), {80, 0.2}, 99);
        const auto* band = std::get_if<OccupiedBandwidth>(&measured);
        ASSERT_NE(band, nullptr) << tmReasonOf(measured);
        EXPECT_NEAR(band->widthMHz, c.widthMHz, 1e-9) << "the figure stays";
        EXPECT_EQ(band->caveat, c.caveat);
    }
}

// ---------------------------------------------------------------- peak table

struct TmExpectedPeak {
    std::size_t point;
    double freqMHz;
    double levelDbm;
};

void tmExpectPeaks(const PeakTable& table, const std::vector<TmExpectedPeak>& expected) {
    ASSERT_EQ(table.peaks.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "peak " << k);
        EXPECT_EQ(table.peaks[k].point, expected[k].point);
        EXPECT_NEAR(table.peaks[k].freqMHz, expected[k].freqMHz, 1e-9);
        EXPECT_NEAR(table.peaks[k].levelDbm, expected[k].levelDbm, 1e-9);
    }
    EXPECT_EQ(table.reason, expected.empty() ? kNoPeakReason : "");
}

// Four signals over a -80 dBm floor, 5 dB per point skirts: point 100
// (76.98 MHz) -20 dBm, 200 (78.98) -40, 300 (80.98) -30, 400 (82.98) -60.
TmTrace tmFourSignals() {
    TmTrace trace = tmFlat(-80);
    tmAddTriangle(trace, 100, -20, 5);
    tmAddTriangle(trace, 200, -40, 5);
    tmAddTriangle(trace, 300, -30, 5);
    tmAddTriangle(trace, 400, -60, 5);
    return trace;
}

TEST(PeakTableMeasurement, ThresholdCountAndOrder) {
    const TmTrace trace = tmFourSignals();
    const TmExpectedPeak p100 {100, 76.98, -20}, p200 {200, 78.98, -40}, p300 {300, 80.98, -30}, p400 {400, 82.98, -60};
    struct Case {
        const char* name;
        double thresholdDbm;
        std::size_t maxPeaks;
        PeakOrder order;
        std::vector<TmExpectedPeak> peaks;
    } cases[] = {
        {"all, by level", -70, 10, PeakOrder::ByLevel, {p100, p300, p200, p400}},
        {"all, by frequency", -70, 10, PeakOrder::ByFrequency, {p100, p200, p300, p400}},
        {"above -50 dBm", -50, 10, PeakOrder::ByLevel, {p100, p300, p200}},
        {"a peak on the threshold counts", -30, 10, PeakOrder::ByLevel, {p100, p300}},
        {"just above it does not", -29.99, 10, PeakOrder::ByLevel, {p100}},
        // The two highest are kept, then put in frequency order.
        {"two highest, by frequency", -70, 2, PeakOrder::ByFrequency, {p100, p300}},
        {"nothing above -10 dBm", -10, 10, PeakOrder::ByLevel, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeakSearch search;
        search.thresholdDbm = c.thresholdDbm;
        search.maxPeaks = c.maxPeaks;
        search.order = c.order;
        tmExpectPeaks(peakTable(trace.sweep(), search), c.peaks);
    }
}

TEST(PeakTableMeasurement, ExcursionFromTheLowestPointBeforeAHigherPeak) {
    // A floor rippling by 1 dB (odd points -79, even -80: each odd point a
    // local maximum standing 1 dB out) and a signal at point 300 with a
    // shoulder at 303 that rises 3 dB from the dip at 302.
    TmTrace trace;
    for (std::size_t i = 0; i < kTmPoints; ++i) trace.levels[i] = i % 2 == 1 ? -79 : -80;
    const double group[] = {-45, -40, -35, -30, -34, -36, -33, -40, -50, -60, -80};
    std::copy(std::begin(group), std::end(group), trace.levels.begin() + 297);  // points 297..307
    const TmExpectedPeak main {300, 80.98, -30}, shoulder {303, 81.04, -33};
    struct Case {
        const char* name;
        double excursionDb;
        std::vector<TmExpectedPeak> peaks;
    } cases[] = {
        {"6 dB", 6, {main}},
        {"3.5 dB", 3.5, {main}},
        {"3 dB: the shoulder just counts", 3, {main, shoulder}},
        // The ripple too: ten places, the ripple's first eight (equal levels
        // in frequency order) after the two signals.
        {"0.5 dB",
         0.5,
         {main,
          shoulder,
          {1, 75.0, -79},
          {3, 75.04, -79},
          {5, 75.08, -79},
          {7, 75.12, -79},
          {9, 75.16, -79},
          {11, 75.2, -79},
          {13, 75.24, -79},
          {15, 75.28, -79}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeakSearch search;
        search.thresholdDbm = -100;
        search.excursionDb = c.excursionDb;
        tmExpectPeaks(peakTable(trace.sweep(), search), c.peaks);
    }
}

TEST(PeakTableMeasurement, EqualPeaksPlateausAndTheTraceEnds) {
    // Two signals of -20 dBm at points 100 and 200, 1 dB per point skirts
    // down to a -60 dBm dip between them, -80 dBm outside. The left one
    // stands 60 dB over the floor; the right one only 40 dB over the dip
    // before it reaches its equal on the left.
    TmTrace twins = tmFlat(-80);
    tmAddTriangle(twins, 100, -20, 1);
    tmAddTriangle(twins, 200, -20, 1);
    for (std::size_t i = 140; i <= 160; ++i) twins.levels[i] = -60;
    // Flat tops of four points (150..153) and three points (350..352).
    TmTrace plateaus = tmFlat(-80);
    for (std::size_t i = 150; i <= 153; ++i) plateaus.levels[i] = -25;
    for (std::size_t i = 350; i <= 352; ++i) plateaus.levels[i] = -35;
    // Rising to the last point: -80 dBm + 0.1 dB per point, -30.2 at 498.
    TmTrace rising;
    for (std::size_t i = 0; i < kTmPoints; ++i) rising.levels[i] = -80 + 0.1 * static_cast<double>(i);
    const TmTrace flat = tmFlat(-50);
    struct Case {
        const char* name;
        const TmTrace& trace;
        double excursionDb;
        std::vector<TmExpectedPeak> peaks;
    } cases[] = {
        {"twins, 50 dB", twins, 50, {{100, 76.98, -20}}},
        {"twins, 40 dB", twins, 40, {{100, 76.98, -20}, {200, 78.98, -20}}},
        // Their middles: the left of the two middle points of 150..153.
        {"plateaus", plateaus, 6, {{151, 78.0, -25}, {351, 82.0, -35}}},
        // Point 498 stands 49.8 dB over point 0.
        {"rising to the end", rising, 49.8 - 1e-9, {{498, 84.94, -30.2}}},
        // One run of equal points with nothing lower beside it: no peak.
        {"flat", flat, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeakSearch search;
        search.thresholdDbm = -100;
        search.excursionDb = c.excursionDb;
        tmExpectPeaks(peakTable(c.trace.sweep(), search), c.peaks);
    }
}

TEST(PeakTableMeasurement, MarginToAnUpperLimitLine) {
    const TmTrace trace = tmFourSignals();
    // -25 dBm up to 80 MHz, then falling 5 dB per MHz to -35 dBm at 82 MHz.
    const std::vector<LimitPoint> line = {{74.0, -25}, {80.0, -25}, {82.0, -35}};
    PeakSearch search;
    search.thresholdDbm = -70;
    search.order = PeakOrder::ByFrequency;
    search.upperLimit = line;
    const PeakTable table = peakTable(trace.sweep(), search);
    ASSERT_EQ(table.peaks.size(), 4u);
    // 76.98 MHz: -25 - (-20) = -5 (over the line).
    ASSERT_TRUE(table.peaks[0].limitMarginDb.has_value());
    EXPECT_NEAR(*table.peaks[0].limitMarginDb, -5, 1e-9);
    // 78.98 MHz: -25 - (-40) = 15.
    ASSERT_TRUE(table.peaks[1].limitMarginDb.has_value());
    EXPECT_NEAR(*table.peaks[1].limitMarginDb, 15, 1e-9);
    // 80.98 MHz: the line at -25 - 0.98 x 5 = -29.9; -29.9 - (-30) = 0.1.
    ASSERT_TRUE(table.peaks[2].limitMarginDb.has_value());
    EXPECT_NEAR(*table.peaks[2].limitMarginDb, 0.1, 1e-9);
    // 82.98 MHz lies beyond the line's last point.
    EXPECT_FALSE(table.peaks[3].limitMarginDb.has_value());

    search.upperLimit = {};
    for (const TracePeak& peak : peakTable(trace.sweep(), search).peaks) {
        EXPECT_FALSE(peak.limitMarginDb.has_value()) << "peak at point " << peak.point;
    }
}

}  // namespace
