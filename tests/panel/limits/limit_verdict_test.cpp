// The limit verdict: the level of a line at a frequency, and a trace judged
// against an upper or a lower line.
#include "limit_verdict.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rva::panel;

namespace {

// 100..300 MHz: -40 dBm up to 200 MHz, a step down to -60 at 200 MHz, then
// -60 to 300 MHz.
const std::vector<LimitPoint> kStepped {{100, -40}, {200, -40}, {200, -60}, {300, -60}};

TEST(LimitVerdict, LevelOfTheLineBetweenAndAtItsPoints) {
    const std::vector<LimitPoint> sloped {{0, -20}, {100, -60}};
    struct Case {
        const std::vector<LimitPoint>* line;
        double freq;
        LimitRole role;
        std::optional<double> level;
    };
    const Case cases[] = {
        {&sloped, 0, LimitRole::Upper, -20},
        {&sloped, 25, LimitRole::Upper, -30},
        {&sloped, 100, LimitRole::Upper, -60},
        {&sloped, 100.001, LimitRole::Upper, std::nullopt},
        {&sloped, -0.001, LimitRole::Upper, std::nullopt},
        {&kStepped, 150, LimitRole::Upper, -40},
        {&kStepped, 200, LimitRole::Upper, -60},  // the stricter side of the step
        {&kStepped, 200, LimitRole::Lower, -40},
        {&kStepped, 250, LimitRole::Lower, -60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        EXPECT_EQ(limitLevelAt(*c.line, c.freq, c.role), c.level);
    }
    EXPECT_EQ(limitLevelAt({}, 50, LimitRole::Upper), std::nullopt);
}

TEST(LimitVerdict, TracesAgainstAnUpperAndALowerLine) {
    // Five points at 50, 150, 200, 250 and 350 MHz; 50 and 350 lie outside
    // the line and are never judged.
    const std::vector<double> freqs {50, 150, 200, 250, 350};
    struct Case {
        const char* what;
        LimitRole role;
        std::vector<double> levels;
        bool judged, pass;
        double failMHz, excessDb;
    };
    const Case cases[] = {
        {"upper, below everywhere", LimitRole::Upper, {0, -45, -65, -70, 0}, true, true, 0, 0},
        {"upper, touching passes", LimitRole::Upper, {-90, -40, -60, -60, -90}, true, true, 0, 0},
        {"upper, one point above", LimitRole::Upper, {-90, -45, -65, -57.5, -90}, true, false, 250, 2.5},
        {"upper, the first of two fails", LimitRole::Upper, {-90, -39, -65, -50, -90}, true, false, 150, 1},
        {"upper, the step's lower side", LimitRole::Upper, {-90, -45, -50, -70, -90}, true, false, 200, 10},
        {"lower, above everywhere", LimitRole::Lower, {-99, -30, -35, -50, -99}, true, true, 0, 0},
        {"lower, touching passes", LimitRole::Lower, {-99, -40, -40, -60, -99}, true, true, 0, 0},
        {"lower, one point below", LimitRole::Lower, {-99, -30, -35, -62, -99}, true, false, 250, 2},
        {"line judges nothing", LimitRole::Line, {0, 0, 0, 0, 0}, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LimitVerdict v = judgeTrace(kStepped, c.role, freqs, c.levels);
        EXPECT_EQ(v.judged, c.judged);
        EXPECT_EQ(v.pass, c.pass);
        EXPECT_DOUBLE_EQ(v.failMHz, c.failMHz);
        EXPECT_DOUBLE_EQ(v.excessDb, c.excessDb);
    }
    // A trace wholly outside the line is not judged.
    const std::vector<double> outside {10, 20, 400};
    const std::vector<double> loud {0, 0, 0};
    EXPECT_FALSE(judgeTrace(kStepped, LimitRole::Upper, outside, loud).judged);
}

}  // namespace
