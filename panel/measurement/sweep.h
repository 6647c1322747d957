// The sweep as the panel's settings describe it: start and stop frequency,
// the frequency of each trace point and back, and the peak of a trace. Pure
// functions of the setting values, which were read from their texts once.
//
// Point n of a trace lies at CF + (n - 251) x SpanPerDiv / 50: the centre
// frequency sits at point 251 and a division holds 50 points.
#pragma once

#include "measure_setting.h"
#include "sweep_settings.h"
#include "trace.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rva::panel {

// A step of the centre's or a marker's arrows keeps the frequency inside
// 0 < f < 1100 MHz.
inline constexpr double kStepCeilingMHz = 1100;

inline constexpr int kCenterPoint = 251;
inline constexpr int kPointsPerSpanDiv = 50;

// Start and stop of the sweep in MHz, single precision: centre -/+ 5
// divisions; both 0 in zero span (not the centre).
float StartFreq(const MeasureSetting& measure);
float StopFreq(const MeasureSetting& measure);

// Frequency in MHz of point `nthPoint`: CF + (n - 251) x SpanPerDiv / 50,
// unrounded; 0 for a point outside 0..498 and in zero span.
double ConvertNthPointToMHz(int nthPoint, const MeasureSetting& measure);

// Point of a frequency: (MHz - CF) / (SpanPerDiv / 50) + 251 held in single
// precision and truncated (250.9 -> 250); 0 when that lies outside 0..498,
// in zero span, and when the span per division is 0.
std::int16_t ConvertMHzToNthPoint(double MHz, const MeasureSetting& measure);

// MHz per trace point: SpanPerDiv / 50; 0 in zero span.
double mhzPerPoint(const SpanSetting& span);

// The points' frequencies as the measurements read them: point 0 at
// `firstMHz` (ConvertNthPointToMHz(0); the centre in zero span), then one
// `stepMHz` (mhzPerPoint) apart. Point n comes out at the frequency the
// display gives it, to the hertz; the single-precision start frequency
// (StartFreq) would put it up to 30 Hz off at 433 MHz.
struct PointAxis {
    double firstMHz = 0;
    double stepMHz = 0;
};
PointAxis pointAxisOf(double centerMHz, const SpanSetting& span);

// Index of the highest point of `trace` among 0..498: the first occurrence
// of the maximum, moved to the middle of its flat top (the left of the two
// middle points for an even run). A trace of equal points gives 249.
std::int16_t PeakPoint(const Trace& trace);

}  // namespace rva::panel
