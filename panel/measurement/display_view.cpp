#include "display_view.h"

#include "sweep.h"
#include "text_rules.h"
#include "value_tables.h"

#include <algorithm>
#include <cmath>

namespace rva::panel {

namespace {

constexpr int kNarrowestSpan = 1;  // 2KHZ/DIV; 0 is zero span, no sweep
constexpr int kWidestSpan = static_cast<int>(kSpanNames.size()) - 1;
constexpr int kDivisions = 10;
constexpr double kKHz = 0.001;

float perDiv(int spanCode) { return SpanSetting::fromCode(spanCode).perDivMHz; }

// The sweep fits the analyzer's range as ApplyCenterFreq and ApplySpan
// check it: start and stop in single precision.
bool fits(double centerMHz, int spanCode) {
    const float half = 5 * perDiv(spanCode);
    const float start = toSingle(centerMHz) - half;
    const float stop = toSingle(centerMHz) + half;
    return start >= kLowestCenterMHz && stop <= kHighestCenterMHz;
}

// Whole kHz, as the box shows three decimals: the same double as the text reads.
double toKHz(double mhz) { return static_cast<double>(roundHalfEven(mhz * 1000)) / 1000; }

// The centre moved as little as it takes for the sweep to fit, on whole kHz.
double fittedCenter(double centerMHz, int spanCode) {
    const double half = 5 * static_cast<double>(perDiv(spanCode));
    double c = toKHz(std::clamp(centerMHz, kLowestCenterMHz + half, kHighestCenterMHz - half));
    // Single precision may put an edge a hair outside: a kHz inward.
    for (int i = 0; i < 4 && !fits(c, spanCode); ++i) c = toKHz(c < 575 ? c + kKHz : c - kKHz);
    return c;
}

}  // namespace

double frequencyAtX(double x, const MeasureSetting& measure) {
    if (measure.span.zero) return 0;
    return (x - kCenterPoint) * mhzPerPoint(measure.span) + measure.center.mhz;
}

SweepView bandView(double aMHz, double bMHz) {
    auto inRange = [](double f) {
        return std::isnan(f) ? kLowestCenterMHz : std::clamp(f, kLowestCenterMHz, kHighestCenterMHz);
    };
    const double low = std::min(inRange(aMHz), inRange(bMHz));
    const double high = std::max(inRange(aMHz), inRange(bMHz));
    const double width = high - low;
    int code = kNarrowestSpan;
    // A band exactly ten divisions wide fits its span, rounding aside.
    while (code < kWidestSpan && kDivisions * static_cast<double>(perDiv(code)) < width * (1 - 1e-9)) ++code;
    return {fittedCenter((low + high) / 2, code), code};
}

std::optional<SweepView> spanStepView(const MeasureSetting& measure, double x, int steps) {
    if (measure.span.zero || !measure.span.code || steps == 0) return std::nullopt;
    const int from = *measure.span.code;
    const int to = std::clamp(from - steps, kNarrowestSpan, kWidestSpan);
    if (to == from) return std::nullopt;
    const double at = std::clamp(x, 0.0, static_cast<double>(kLastShownPoint));
    const double underPointer = frequencyAtX(at, measure);
    const double perPoint = static_cast<double>(perDiv(to)) / kPointsPerSpanDiv;
    return SweepView {fittedCenter(underPointer - (at - kCenterPoint) * perPoint, to), to};
}

SweepView centredView(double centerMHz, int spanCode) {
    const double c =
        toKHz(std::isnan(centerMHz) ? kLowestCenterMHz : std::clamp(centerMHz, kLowestCenterMHz, kHighestCenterMHz));
    int code = std::clamp(spanCode, kNarrowestSpan, kWidestSpan);
    while (code > kNarrowestSpan && !fits(c, code)) --code;
    return {fittedCenter(c, code), code};
}

std::optional<int> nextPeakPoint(const Trace& trace, int from, int direction) {
    auto at = [&](int p) { return trace[static_cast<std::size_t>(p)]; };
    const int step = direction < 0 ? -1 : 1;
    // The first point of each run beyond `from`, walking away from it; the
    // run that holds `from` is skipped.
    int p = std::clamp(from, -1, kLastShownPoint + 1) + step;
    if (p >= 0 && p <= kLastShownPoint && from >= 0 && from <= kLastShownPoint) {
        while (p >= 0 && p <= kLastShownPoint && at(p) == at(from)) p += step;
    }
    for (; p >= 0 && p <= kLastShownPoint; p += step) {
        // Higher than the point behind it, so a run of equal points starts here.
        const int behind = p - step;
        if (behind < 0 || behind > kLastShownPoint || at(p) <= at(behind)) continue;
        int end = p;
        while (end + step >= 0 && end + step <= kLastShownPoint && at(end + step) == at(p)) end += step;
        const int ahead = end + step;
        if (ahead < 0 || ahead > kLastShownPoint) return std::nullopt;  // the run reaches the edge
        if (at(ahead) < at(p)) {
            const int left = std::min(p, end);
            const int right = std::max(p, end);
            return left + (right - left) / 2;
        }
        p = end;  // a shoulder: go on from its end
    }
    return std::nullopt;
}

int markerPoint(double MHz, const MeasureSetting& measure) {
    const double perPoint = mhzPerPoint(measure.span);
    if (perPoint == 0) return -1;
    const float p = toSingle((MHz - measure.center.mhz) / perPoint + kCenterPoint);
    if (!(p >= 0)) return -1;
    if (p > kLastShownPoint) return kLastShownPoint + 1;
    return static_cast<int>(std::floor(p));
}

std::string pointerReading(double x, double y, const MeasureSetting& measure, LevelUnit unit) {
    if (!(x >= 0 && x <= kLastShownPoint && y >= 0 && y <= kCountsTop)) return {};
    // The scale of the level labels: 80 dB over 1024 counts below the
    // reference level at the top.
    double level = measure.refLevel.dBm - (kCountsTop - y) * 0.078125;
    if (unit == LevelUnit::Dbu) level += kDbuOffset;
    std::string reading = formatFixed(level, 1) + (unit == LevelUnit::Dbu ? " dBu" : " dBm");
    if (measure.span.zero) return reading;
    const int n = static_cast<int>(roundHalfEven(x));
    return formatFixed(ConvertNthPointToMHz(n, measure), 3) + " MHz  " + reading;
}

}  // namespace rva::panel
