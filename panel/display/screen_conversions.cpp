/*
 * Converts levels and frequencies to display positions, and trace points back to levels. The free
 * functions take the centre frequency and reference level afresh from the setting texts on each
 * call. LimiterMapping reads them once in its constructor, and LimiterX and LimiterY go through a
 * temporary one, so both ways share one formula.
 */
#include "screen_conversions.h"

#include "text_rules.h"

#include <cmath>

namespace rva::panel {

namespace {

constexpr double kDbOverScreen = 80;
constexpr double kLimitDbPerCount = 0.0782013685239492;

double centerMHz(const ScreenTexts& texts) { return leadingNumber(texts.centerFreq); }
double refLevelDbm(const ScreenTexts& texts) { return leadingNumber(texts.refLevel); }

}  // namespace

double dBmToPointHeight(double dBm, const ScreenTexts& texts) {
    const double ref = refLevelDbm(texts);
    // Written as a negated range test so that NaN is also off the scale. With Ref -20, a level of
    // -60 gives 40 / (80 / 1023) = 511.5.
    if (!(dBm >= ref - kDbOverScreen && dBm <= ref)) return kOffScale;
    return (dBm - ref + kDbOverScreen) / (kDbOverScreen / kCountsTop);
}

double ConvertNthPointHeightTodBm(int nthPoint, const ScreenTexts& texts, const Trace& trace) {
    if (nthPoint < 0 || nthPoint > kLastShownPoint) return kOffScale;
    return countToDbm(trace[static_cast<std::size_t>(nthPoint)], refLevelDbm(texts));
}

DisplayPoint PlaceMarker(double x, double y, float markerHalfWidth, float markerHeight) {
    return {x - markerHalfWidth, y + markerHeight};
}

double MarkRdg(double MHz, const ScreenTexts& texts, const Trace& trace) {
    return ConvertNthPointHeightTodBm(ConvertMHzToNthPoint(MHz, texts), texts, trace);
}

double LimiterX(double MHz, const ScreenTexts& texts) { return LimiterMapping(texts).x(MHz); }

double LimiterY(double dBm, const ScreenTexts& texts) { return LimiterMapping(texts).y(dBm); }

LimiterMapping::LimiterMapping(const ScreenTexts& texts)
    : perPoint_(mhzPerPoint(texts)),
      centreMHz_(centerMHz(texts)),
      refLevelDbm_(refLevelDbm(texts)) {}

double LimiterMapping::x(double MHz) const {
    if (perPoint_ == 0) return 0;
    return (MHz - centreMHz_) / perPoint_ + kCenterPoint;
}

double LimiterMapping::y(double dBm) const { return (dBm - refLevelDbm_ + kDbOverScreen) / kLimitDbPerCount; }

}  // namespace rva::panel
