#include "sweep.h"

#include "text_rules.h"

#include <cmath>

namespace rva::panel {

namespace {

double centerMHz(const ScreenTexts& texts) { return leadingNumber(texts.centerFreq); }

}  // namespace

// The sweep edges are computed as the program always has: five divisions in
// single precision, subtracted from the double centre, stored as single.
float StartFreq(const ScreenTexts& texts) {
    if (isZeroSpan(texts.span)) return 0;
    const float fiveDivs = 5 * SpanPerDiv(texts.span);
    return toSingle(centerMHz(texts) - fiveDivs);
}

float StopFreq(const ScreenTexts& texts) {
    if (isZeroSpan(texts.span)) return 0;
    const float fiveDivs = 5 * SpanPerDiv(texts.span);
    return toSingle(centerMHz(texts) + fiveDivs);
}

SweepAxis sweepAxis(const SweepSettings& settings) {
    const ScreenTexts texts {formatGeneral(settings.centerMHz), settings.span, settings.rbw,
                             std::to_string(settings.refLevelDbm)};
    return {StartFreq(texts), StopFreq(texts)};
}

SweepAxis measureAxis(const MeasureSetting& measure) {
    const ScreenTexts texts = measure.texts();
    return {StartFreq(texts), StopFreq(texts)};
}

double mhzPerPoint(const ScreenTexts& texts) {
    if (isZeroSpan(texts.span)) return 0;
    return static_cast<double>(SpanPerDiv(texts.span)) / kPointsPerSpanDiv;
}

double ConvertNthPointToMHz(int nthPoint, const ScreenTexts& texts) {
    if (nthPoint < 0 || nthPoint > kLastShownPoint) return 0;
    if (isZeroSpan(texts.span)) return 0;
    return (nthPoint - kCenterPoint) * mhzPerPoint(texts) + centerMHz(texts);
}

std::int16_t ConvertMHzToNthPoint(double MHz, const ScreenTexts& texts) {
    const double perPoint = mhzPerPoint(texts);
    if (perPoint == 0) return 0;
    // Held in single precision on purpose: 80.02 MHz at 0.02 MHz per point
    // comes out as 251.9999999999998 in double and must land on point 252.
    const float p = toSingle((MHz - centerMHz(texts)) / perPoint + kCenterPoint);
    if (!(p >= 0 && p <= kLastShownPoint)) return 0;
    return static_cast<std::int16_t>(std::floor(p));
}

std::int16_t PeakPoint(const Trace& trace) {
    int index = 0;
    for (int p = 1; p <= kLastShownPoint; ++p) {
        if (trace[static_cast<std::size_t>(p)] > trace[static_cast<std::size_t>(index)]) index = p;
    }
    int run = 0;
    while (index + run < kLastShownPoint &&
           trace[static_cast<std::size_t>(index + run + 1)] == trace[static_cast<std::size_t>(index)]) {
        ++run;
    }
    return static_cast<std::int16_t>(index + run / 2);
}

}  // namespace rva::panel
