// The figures the commands ask of a sweep: a flat trace at -50 dBm with
// one point at -20 dBm at the centre (point 251), 100 MHz and 1MHZ/DIV
// (20 kHz a point), reference level 0 dBm.
#include "sweep_figures.h"

#include <gtest/gtest.h>

namespace {

using rva::panel::LimitPoint;
using rva::panel::SweepSettings;
using rva::panel::Trace;
using namespace rva::remote;

// A count c lies (1023 - c) x 80/1024 dB below the reference level.
constexpr std::int16_t kMinus50Dbm = 383;
constexpr std::int16_t kMinus20Dbm = 767;

FigureSweep carrierSweep(const char* span = "1MHZ/DIV") {
    Trace counts {};
    counts.fill(kMinus50Dbm);
    counts[251] = kMinus20Dbm;
    return figureSweep(counts, SweepSettings::of(100, span, 0, "30KHZ"));
}

TEST(SweepFigures, TheLevelsAndTheAxisOfTheSweep) {
    const FigureSweep sweep = carrierSweep();
    ASSERT_EQ(sweep.levelsDbm.size(), 499u);
    EXPECT_EQ(sweep.levelsDbm[0], -50);
    EXPECT_EQ(sweep.levelsDbm[251], -20);
    EXPECT_NEAR(sweep.firstMHz, 94.98, 1e-6);
    EXPECT_NEAR(sweep.stepMHz, 0.02, 1e-6);
    EXPECT_EQ(sweep.rbwHz, 30000);
    const FigureSweep zero = carrierSweep("0HZ/DIV");
    EXPECT_EQ(zero.firstMHz, 100);
    EXPECT_EQ(zero.stepMHz, 0);
}

TEST(SweepFigures, AMarkerReadsThePointTheDisplayPutsItOn) {
    const FigureSweep sweep = carrierSweep();
    EXPECT_EQ(markerLevelOf(sweep, 100).value, -20);
    EXPECT_EQ(markerLevelOf(sweep, 99).value, -50);
    const ScpiResult<double> off = markerLevelOf(sweep, 200);
    EXPECT_FALSE(off.ok());
    EXPECT_EQ(off.error, (ScpiError {-221, "marker outside the span"}));
    // Zero span: every point is the centre.
    EXPECT_EQ(markerLevelOf(carrierSweep("0HZ/DIV"), 100).value, -50);
}

TEST(SweepFigures, BandwidthsInWholeHertzAroundTheCarrier) {
    const FigureSweep sweep = carrierSweep();
    const ScpiResult<NdbBandwidthFigures> ndb = ndbBandwidthOf(sweep, 3);
    ASSERT_TRUE(ndb.ok()) << ndb.error.detail;
    // 3 dB below -20 dBm, a tenth of the way from the peak to each neighbour.
    EXPECT_EQ(ndb.value->lowerHz, 99998000);
    EXPECT_EQ(ndb.value->upperHz, 100002000);
    EXPECT_EQ(ndb.value->widthHz, 4000);
    EXPECT_EQ(ndb.value->centerHz, 100000000);
    EXPECT_NEAR(ndb.value->q, 25000, 1e-6);
}

TEST(SweepFigures, AFigureThatCannotBeTakenSaysWhy) {
    const FigureSweep sweep = carrierSweep();
    const ScpiResult<ChannelPowerFigures> outside = channelPowerOf(sweep, 300.0, 1.0);
    EXPECT_FALSE(outside.ok());
    EXPECT_EQ(outside.error.code, -221);
    EXPECT_NE(outside.error.detail, "");
    const ScpiResult<OccupiedBandwidthFigures> zero = occupiedBandwidthOf(carrierSweep("0HZ/DIV"), {}, {}, 99);
    EXPECT_FALSE(zero.ok());
    EXPECT_EQ(zero.error.code, -221);
}

TEST(SweepFigures, ALineIsCrossedWhenAPointLiesAboveIt) {
    const FigureSweep sweep = carrierSweep();
    const std::vector<LimitPoint> below {{90, -30}, {110, -30}};
    const std::vector<LimitPoint> above {{90, -10}, {110, -10}};
    EXPECT_TRUE(crossesLine(sweep, below));
    EXPECT_FALSE(crossesLine(sweep, above));
}

}  // namespace
