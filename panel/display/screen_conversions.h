// Conversions between level and display position, and the readings built
// on them (marker level, limit-line mapping); the frequency of a point and
// the sweep's edges are in sweep.h, the level of a count in levels.h. All are pure functions of the setting
// values and the displayed trace; none draws.
//
// Display coordinates: point n at x = n (0..498 shown), level count c at
// y = c, 0 at the bottom of the graticule and 1023 (the reference level) at
// the top, 80 dB over the height. The centre frequency sits at point 251
// and the axis assumes 50 points per division.
//
// Reserved results: 99999 for the height of a level off the scale and the
// level of a point outside 0..498; 0 for the point of a frequency outside
// the trace and the frequency of a point outside 0..498.
#pragma once

#include "display_inputs.h"
#include "draw_surface.h"
#include "levels.h"
#include "measurement_state.h"
#include "sweep.h"

#include <cstdint>
#include <string_view>

namespace rva::panel {

inline constexpr double kOffScale = 99999;

// Display height of a level in dBm: 1023/80 counts per dB from Ref - 80
// (height 0) to Ref (height 1023), both inclusive; 99999 outside.
double dBmToPointHeight(double dBm, const MeasureSetting& measure);

// Level in dBm of `trace` at point `nthPoint`: Ref - (1023 - count) x
// 0.078125; 99999 for a point outside 0..498. Not the exact inverse of
// dBmToPointHeight (the scales differ by one part in 1024).
double ConvertNthPointHeightTodBm(int nthPoint, const MeasureSetting& measure, const Trace& trace);

// Top-left corner of a marker picture that stands centred over (x, y) with
// its lower edge on y: (x - halfWidth, y + height), sizes in display units.
// A y of 99999 puts the picture far above the visible area.
DisplayPoint PlaceMarker(double x, double y, float markerHalfWidth, float markerHeight);

// Marker reading: the level in dBm of `trace` at the point of a frequency.
// A frequency outside the trace reads point 0.
double MarkRdg(double MHz, const MeasureSetting& measure, const Trace& trace);

// Display x of a limit-line frequency: (MHz - CF) / (SpanPerDiv / 50) + 251,
// unrounded and not limited to the screen. 0 in zero span, and also when
// the span per division is 0, so that no point maps to an infinite x.
double LimiterX(double MHz, const MeasureSetting& measure);
// Display y of a limit-line level: (dBm - Ref + 80) / 0.0782013685239492
// (80/1023 to 15 digits), not limited to the screen.
double LimiterY(double dBm, const MeasureSetting& measure);

// LimiterX and LimiterY with the settings looked up once, for the many
// points of a limit line; the same numbers as the two functions give.
class LimiterMapping {
public:
    explicit LimiterMapping(const MeasureSetting& measure);
    double x(double MHz) const;
    double y(double dBm) const;

private:
    double perPoint_;
    double centreMHz_;
    double refLevelDbm_;
};

}  // namespace rva::panel
