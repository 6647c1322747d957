// The list entries a client's hertz and dBm come to.
#include "scpi_settings.h"

#include "measure_setting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using rva::remote::rbwCodeOfHz;
using rva::remote::refLevelCodeOfDbm;
using rva::remote::spanCodeOfHz;
using rva::remote::spanHzOfCode;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ScpiSettings, TheNearestEntryOfEachList) {
    const struct {
        std::optional<int> (*code)(double);
        double asked;
        std::optional<int> expected;
    } cases[] = {
        // Spans, ten divisions: 0 is zero span; between 10 and 20 MHz the
        // boundary lies at 14.1 MHz.
        {spanCodeOfHz, 0, 0},
        {spanCodeOfHz, 10e6, 9},
        {spanCodeOfHz, 14e6, 9},
        {spanCodeOfHz, 15e6, 10},
        {spanCodeOfHz, 1, 1},
        {spanCodeOfHz, 1e12, 15},
        {spanCodeOfHz, -1, std::nullopt},
        {spanCodeOfHz, kNaN, std::nullopt},
        {spanCodeOfHz, kInf, std::nullopt},
        // Reference levels -30..20 dBm by 10: the lower on a tie.
        {refLevelCodeOfDbm, -25, 0},
        {refLevelCodeOfDbm, -24, 1},
        {refLevelCodeOfDbm, 0.4, 3},
        {refLevelCodeOfDbm, 100, 5},
        {refLevelCodeOfDbm, -100, 0},
        {refLevelCodeOfDbm, kNaN, std::nullopt},
        // RBW 3 kHz, 30 kHz, 220 kHz, 4 MHz.
        {rbwCodeOfHz, 3000, 0},
        {rbwCodeOfHz, 9000, 0},
        {rbwCodeOfHz, 10e3, 1},
        {rbwCodeOfHz, 220e3, 2},
        {rbwCodeOfHz, 1e6, 3},
        {rbwCodeOfHz, 0, std::nullopt},
        {rbwCodeOfHz, -3000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(c.code(c.asked), c.expected);
    }
}

// Exact in hertz, where the span per division in single precision is not
// (2 kHz a division is 0.00200000009 MHz).
TEST(ScpiSettings, TheWholeSpanAndTheEdgesInWholeHertz) {
    EXPECT_EQ(spanHzOfCode(0), 0);
    EXPECT_EQ(spanHzOfCode(1), 20e3);
    EXPECT_EQ(spanHzOfCode(9), 10e6);
    EXPECT_EQ(spanHzOfCode(15), 1e9);
    EXPECT_EQ(rva::remote::wholeSpanHz(rva::panel::SpanSetting::fromText("2KHZ/DIV")), 20e3);
    EXPECT_EQ(rva::remote::wholeSpanHz(rva::panel::SpanSetting::fromText("3MHZ/DIV")), 30e6);
    const rva::remote::SweepEdges edges = rva::remote::sweepEdges(433.92e6, 10e6);
    EXPECT_EQ(edges.startHz, 428.92e6);
    EXPECT_EQ(edges.stopHz, 438.92e6);
}

}  // namespace
