/*
 * Converts levels and frequencies to display positions and trace points back to levels, keeping no
 * state between calls; a marker reading chains the frequency-to-point step into the point-to-level
 * step, and both limit-line functions go through LimiterMapping.
 */
#include "screen_conversions.h"

#include <cmath>

namespace rva::panel {

namespace {

constexpr double kDbOverScreen = 80;
constexpr double kLimitDbPerCount = 0.0782013685239492;

}  // namespace

double dBmToPointHeight(double dBm, const MeasureSetting& measure) {
    const double ref = measure.refLevel.dBm;
    // The negated test sends NaN to kOffScale as well.
    if (!(dBm >= ref - kDbOverScreen && dBm <= ref)) return kOffScale;
    // With a reference of -30 dBm, a level of -70 dBm gives 40 / (80 / 1023) = 511.5.
    return (dBm - ref + kDbOverScreen) / (kDbOverScreen / kCountsTop);
}

double ConvertNthPointHeightTodBm(int nthPoint, const MeasureSetting& measure, const Trace& trace) {
    if (nthPoint < 0 || nthPoint > kLastShownPoint) return kOffScale;
    return countToDbm(trace[static_cast<std::size_t>(nthPoint)], measure.refLevel.dBm);
}

DisplayPoint PlaceMarker(double x, double y, float markerHalfWidth, float markerHeight) {
    return {x - markerHalfWidth, y + markerHeight};
}

double MarkRdg(double MHz, const MeasureSetting& measure, const Trace& trace) {
    return ConvertNthPointHeightTodBm(ConvertMHzToNthPoint(MHz, measure), measure, trace);
}

double LimiterX(double MHz, const MeasureSetting& measure) { return LimiterMapping(measure).x(MHz); }

double LimiterY(double dBm, const MeasureSetting& measure) { return LimiterMapping(measure).y(dBm); }

LimiterMapping::LimiterMapping(const MeasureSetting& measure)
    : perPoint_(mhzPerPoint(measure.span)),
      centreMHz_(measure.center.mhz),
      refLevelDbm_(measure.refLevel.dBm) {}

double LimiterMapping::x(double MHz) const {
    // Avoids dividing by zero; every frequency then maps to the left edge.
    if (perPoint_ == 0) return 0;
    return (MHz - centreMHz_) / perPoint_ + kCenterPoint;
}

double LimiterMapping::y(double dBm) const { return (dBm - refLevelDbm_ + kDbOverScreen) / kLimitDbPerCount; }

}  // namespace rva::panel
