// The limit verdict: the level of a line at a frequency, and a trace judged
// against an upper or a lower line.
#include "limit_verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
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

using Line = std::vector<LimitPoint>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lines as a file written by another program may hold them, asked through
// limitLevelAt and through the lookup the verdict uses.
TEST(LimitVerdict, LevelOfLinesInFileOrder) {
    // Up from 100 to 300 at -40, back down to 200, up to 400 at -60: between
    // 200 and 300 two rising pairs count, the falling one does not.
    const Line backAndForth {{100, -40}, {300, -40}, {200, -60}, {400, -60}};
    // Written from the highest frequency down: it covers nothing, as its
    // first frequency lies above its last.
    const Line descending {{300, -40}, {200, -50}, {100, -60}};
    // Three points at one frequency.
    const Line vertical {{100, -50}, {100, -70}, {100, -60}};
    // A NaN frequency counts nowhere, nor do the pairs beside it.
    const Line withNaN {{100, -40}, {200, -40}, {kNaN, 0}, {300, -60}};
    // The line rises again to a point at 150 after falling.
    const Line revisit {{100, -40}, {200, -60}, {150, -10}, {150, -90}, {250, -50}};
    struct Case {
        const char* what;
        const Line* line;
        double freq;
        std::optional<double> upper, lower;
    };
    const Case cases[] = {
        {"below both rising pairs", &backAndForth, 150, -40, -40},
        {"inside both rising pairs", &backAndForth, 250, -60, -40},
        {"at a point and inside a rising pair", &backAndForth, 300, -60, -40},
        {"at the start of a rising pair", &backAndForth, 200, -60, -40},
        {"inside the last pair only", &backAndForth, 350, -60, -60},
        {"the last point", &backAndForth, 400, -60, -60},
        {"beyond the last point", &backAndForth, 400.5, std::nullopt, std::nullopt},
        {"descending, at a point", &descending, 200, std::nullopt, std::nullopt},
        {"descending, at its first point", &descending, 300, std::nullopt, std::nullopt},
        {"three points at one frequency", &vertical, 100, -70, -50},
        {"beside a vertical line", &vertical, 100.001, std::nullopt, std::nullopt},
        {"before the NaN", &withNaN, 150, -40, -40},
        {"across the NaN", &withNaN, 250, std::nullopt, std::nullopt},
        {"the point after the NaN", &withNaN, 300, -60, -60},
        {"a point reached again", &revisit, 150, -90, -10},
        {"inside two rising pairs", &revisit, 175, -80, -55},
        {"a NaN frequency", &backAndForth, kNaN, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LimitLineLookup lookup(*c.line);
        EXPECT_EQ(limitLevelAt(*c.line, c.freq, LimitRole::Upper), c.upper);
        EXPECT_EQ(lookup.levelAt(c.freq, LimitRole::Upper), c.upper);
        EXPECT_EQ(limitLevelAt(*c.line, c.freq, LimitRole::Lower), c.lower);
        EXPECT_EQ(lookup.levelAt(c.freq, LimitRole::Lower), c.lower);
    }
    const LimitLineLookup none(Line {});
    EXPECT_EQ(none.levelAt(50, LimitRole::Upper), std::nullopt);
}

// The lookup must give what limitLevelAt gives, bit for bit, for any line
// and any frequency: lines sorted, unsorted, falling, with steps and
// repeated points, single points, and with NaNs, infinities and both
// zeros, asked at their points, just beside them, between them, outside
// them and at frequencies that are not numbers.
std::string describe(const Line& line) {
    std::string text;
    for (const LimitPoint& p : line) text += "(" + std::to_string(p.Freq) + ", " + std::to_string(p.Level) + ") ";
    return text;
}

std::vector<double> frequenciesToAsk(const Line& line) {
    std::vector<double> asked {kNaN, kInf, -kInf, 0.0, -0.0};
    std::vector<double> at;
    for (const LimitPoint& p : line)
        if (!std::isnan(p.Freq)) at.push_back(p.Freq);
    std::sort(at.begin(), at.end());
    for (std::size_t k = 0; k < at.size(); ++k) {
        asked.insert(asked.end(), {at[k], std::nextafter(at[k], -kInf), std::nextafter(at[k], kInf)});
        if (k + 1 < at.size()) asked.push_back(at[k] + (at[k + 1] - at[k]) / 3);
    }
    if (!at.empty()) asked.insert(asked.end(), {at.front() - 1, at.back() + 1});
    return asked;
}

bool sameBits(std::optional<double> a, std::optional<double> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b);
}

void expectLookupAgreesWithLimitLevelAt(const Line& line) {
    const LimitLineLookup lookup(line);
    for (const double f : frequenciesToAsk(line))
        for (const LimitRole role : {LimitRole::Upper, LimitRole::Lower, LimitRole::Line}) {
            const std::optional<double> expected = limitLevelAt(line, f, role);
            const std::optional<double> got = lookup.levelAt(f, role);
            if (!sameBits(got, expected)) {
                ADD_FAILURE() << "line " << describe(line) << "at " << f << " MHz, role " << static_cast<int>(role)
                              << ": lookup " << (got ? std::to_string(*got) : "none") << ", limitLevelAt "
                              << (expected ? std::to_string(*expected) : "none");
                return;
            }
        }
}

TEST(LimitVerdict, LookupAgreesWithLimitLevelAtOnChosenLines) {
    const Line lines[] = {
        {},
        {{100, -40}},
        {{100, kNaN}},
        {{kNaN, -40}},
        {{100, -40}, {100, -60}},
        {{100, -40}, {200, -50}, {300, -60}},
        {{300, -40}, {200, -50}, {100, -60}},
        {{100, -40}, {200, -40}, {200, -60}, {200, -50}, {300, -60}},
        {{100, -40}, {300, -40}, {200, -60}, {400, -60}},
        {{100, -40}, {200, -30}, {100, -20}, {200, -10}, {100, 0}, {200, 10}},
        {{100, -40}, {200, -40}, {kNaN, 0}, {300, -60}},
        {{100, -40}, {200, kNaN}, {300, -60}, {300, -50}},
        {{100, -40}, {200, -50}, {200, kNaN}, {200, -70}, {300, -60}},
        {{-kInf, -40}, {0, -50}, {kInf, -60}},
        {{-0.0, -40}, {0.0, -50}, {-0.0, -60}, {1, -0.0}, {2, 0.0}},
        {{-5, 0.0}, {5, -0.0}, {-5, -0.0}, {5, 0.0}},
        {{100, -40}, {50, -45}, {150, -50}, {150, -55}, {120, -60}, {130, -65}, {90, -70}, {200, -75}},
    };
    for (const Line& line : lines) expectLookupAgreesWithLimitLevelAt(line);
}

TEST(LimitVerdict, LookupAgreesWithLimitLevelAtOnRandomLines) {
    std::mt19937 random(236);
    // Frequencies from a few values, so that points repeat and lines step.
    std::uniform_int_distribution<int> coarse(0, 12);
    std::uniform_real_distribution<double> fine(-10, 1200);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> oneIn(0, 19);
    for (int n = 0; n < 400; ++n) {
        Line line(static_cast<std::size_t>(length(random)));
        const bool repeated = n % 2 == 0;
        for (LimitPoint& p : line) {
            p.Freq = repeated ? coarse(random) * 25.0 : fine(random);
            p.Level = repeated ? -coarse(random) * 5.0 : -fine(random) / 10;
        }
        // A quarter stay in random order; the others are sorted by
        // frequency as the editor writes them, some of those with two
        // points swapped. Then a few frequencies and levels become NaNs.
        if (n % 4 != 3) {
            std::stable_sort(line.begin(), line.end(),
                             [](const LimitPoint& a, const LimitPoint& b) { return a.Freq < b.Freq; });
            if (n % 4 == 2 && line.size() > 2) std::swap(line[1], line[line.size() / 2]);
        }
        for (LimitPoint& p : line) {
            if (oneIn(random) == 0) p.Freq = kNaN;
            if (oneIn(random) == 0) p.Level = kNaN;
        }
        SCOPED_TRACE(n);
        expectLookupAgreesWithLimitLevelAt(line);
        if (HasFailure()) return;
    }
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
        {"upper, the worse of two fails", LimitRole::Upper, {-90, -39, -65, -50, -90}, true, false, 250, 10},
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

// A trace that crosses the line several times fails by its worst point:
// the verdict names the frequency and margin of the point farthest over an
// upper line (or under a lower one), the lowest of equally bad points.
TEST(LimitVerdict, TheWorstCrossingNamesTheFailure) {
    const Line flat {{100, -50}, {500, -50}};
    const std::vector<double> freqs {120, 150, 250, 300, 350, 450};
    struct Case {
        const char* what;
        LimitRole role;
        std::vector<double> levels;
        double failMHz, excessDb;
    };
    const Case cases[] = {
        {"upper, the peak in the middle", LimitRole::Upper, {-49, -60, -40, -55, -45, -48.5}, 250, 10},
        {"upper, the last crossing is the worst", LimitRole::Upper, {-49, -60, -47, -55, -45, -36.75}, 450, 13.25},
        {"upper, two equal peaks: the lower frequency", LimitRole::Upper, {-60, -44, -60, -44, -60, -60}, 150, 6},
        {"lower, the deepest dip", LimitRole::Lower, {-51, -40, -58, -40, -72.5, -52}, 350, 22.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LimitVerdict v = judgeTrace(flat, c.role, freqs, c.levels);
        EXPECT_TRUE(v.judged);
        EXPECT_FALSE(v.pass);
        EXPECT_DOUBLE_EQ(v.failMHz, c.failMHz);
        EXPECT_DOUBLE_EQ(v.excessDb, c.excessDb);
    }
    EXPECT_EQ(verdictText(judgeTrace(flat, LimitRole::Upper, freqs, cases[0].levels)), "FAIL 250.000MHZ +10.0dB");
}

TEST(LimitVerdict, TracesAgainstLinesInFileOrder) {
    // Between 200 and 300 MHz two rising pairs count: -40 and -60 at 250.
    const Line backAndForth {{100, -40}, {300, -40}, {200, -60}, {400, -60}};
    const Line descending {{400, -60}, {300, -40}, {200, -40}, {100, -40}};
    const std::vector<double> freqs {150, 250, 350};
    struct Case {
        const char* what;
        const Line* line;
        LimitRole role;
        std::vector<double> levels;
        bool judged, pass;
        double failMHz, excessDb;
    };
    const Case cases[] = {
        {"upper, the lower of two pairs", &backAndForth, LimitRole::Upper, {-41, -59, -59}, true, false, 250, 1},
        {"upper, touching the lower pair", &backAndForth, LimitRole::Upper, {-40, -60, -60}, true, true, 0, 0},
        {"lower, the higher of two pairs", &backAndForth, LimitRole::Lower, {-39, -41.5, -59}, true, false, 250, 1.5},
        {"lower, the last point fails", &backAndForth, LimitRole::Lower, {-39, -40, -62}, true, false, 350, 2},
        {"descending covers nothing", &descending, LimitRole::Upper, {0, 0, 0}, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LimitVerdict v = judgeTrace(*c.line, c.role, freqs, c.levels);
        EXPECT_EQ(v.judged, c.judged);
        EXPECT_EQ(v.pass, c.pass);
        EXPECT_DOUBLE_EQ(v.failMHz, c.failMHz);
        EXPECT_DOUBLE_EQ(v.excessDb, c.excessDb);
    }
}

}  // namespace
