/*
 * Converts between trace points and frequencies and finds a trace's peak. Both conversions take
 * their scale from mhzPerPoint() and count from the centre point, and both answer 0 for input they
 * cannot place.
 */
#include "sweep.h"

#include "text_rules.h"

#include <cmath>

namespace rva::panel {

float StartFreq(const MeasureSetting& measure) { return static_cast<float>(measure.axis().startMHz); }

float StopFreq(const MeasureSetting& measure) { return static_cast<float>(measure.axis().stopMHz); }

double mhzPerPoint(const SpanSetting& span) {
    if (span.zero) return 0;
    return static_cast<double>(span.perDivMHz) / kPointsPerSpanDiv;
}

PointAxis pointAxisOf(double centerMHz, const SpanSetting& span) {
    if (span.zero) return {centerMHz, 0};
    // Only centre and span are filled in, as ConvertNthPointToMHz() reads nothing else: 433 MHz at
    // 1 MHz per division starts at 433 - 251 x 0.02 = 427.98.
    MeasureSetting measure;
    measure.center = CenterSetting::general(centerMHz);
    measure.span = span;
    return {ConvertNthPointToMHz(0, measure), mhzPerPoint(span)};
}

double ConvertNthPointToMHz(int nthPoint, const MeasureSetting& measure) {
    if (nthPoint < 0 || nthPoint > kLastShownPoint) return 0;
    if (measure.span.zero) return 0;
    return (nthPoint - kCenterPoint) * mhzPerPoint(measure.span) + measure.center.mhz;
}

std::int16_t ConvertMHzToNthPoint(double MHz, const MeasureSetting& measure) {
    const double perPoint = mhzPerPoint(measure.span);
    if (perPoint == 0) return 0;
    // Held in single precision on purpose: 80.02 MHz at 0.02 MHz per point
    // comes out as 251.9999999999998 in double and must land on point 252.
    const float p = toSingle((MHz - measure.center.mhz) / perPoint + kCenterPoint);
    // Written as a negation so that NaN is refused too. The test comes before the floor, so 498.4
    // gives 0, not 498.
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
    // run counts the equal points after the first: a top on points 100..103 has run 3 and gives
    // 101.
    return static_cast<std::int16_t>(index + run / 2);
}

}  // namespace rva::panel
