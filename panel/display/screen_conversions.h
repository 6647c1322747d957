// Conversions between trace point index, frequency, level and display
// position, and the readings built on them (marker level, peak search,
// limit-line mapping). All are pure functions of the setting texts and the
// displayed trace; none draws.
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
#include "measurement_state.h"

#include <cstdint>
#include <string_view>

namespace rva::panel {

inline constexpr double kOffScale = 99999;
inline constexpr int kCenterPoint = 251;
inline constexpr int kPointsPerSpanDiv = 50;

// The unit letter of a span text: its blanks trimmed, the first of its last
// seven characters, upper-cased ("1MHZ/DIV" -> 'M', "2KHZ/DIV" -> 'K',
// "0HZ/DIV" -> '0'). '\0' for an empty text.
char spanUnitLetter(std::string_view spanText);
// True when the span text names zero span (unit letter '0').
bool isZeroSpan(std::string_view spanText);

// MHz per graticule division, single precision: 0 for zero span, the
// leading number x 0.001 for 'K', the leading number for 'M', 0 for any
// other letter.
float SpanPerDiv(std::string_view spanText);

// Start and stop of the sweep in MHz, single precision: centre -/+ 5
// divisions; both 0 in zero span (not the centre).
float StartFreq(const ScreenTexts& texts);
float StopFreq(const ScreenTexts& texts);

// Display height of a level in dBm: 1023/80 counts per dB from Ref - 80
// (height 0) to Ref (height 1023), both inclusive; 99999 outside.
double dBmToPointHeight(double dBm, const ScreenTexts& texts);

// Level in dBm of `trace` at point `nthPoint`: Ref - (1023 - count) x
// 0.078125; 99999 for a point outside 0..498. Not the exact inverse of
// dBmToPointHeight (the scales differ by one part in 1024).
double ConvertNthPointHeightTodBm(int nthPoint, const ScreenTexts& texts, const Trace& trace);

// Frequency in MHz of point `nthPoint`: CF + (n - 251) x SpanPerDiv / 50,
// unrounded; 0 for a point outside 0..498 and in zero span.
double ConvertNthPointToMHz(int nthPoint, const ScreenTexts& texts);

// Point of a frequency: (MHz - CF) / (SpanPerDiv / 50) + 251 held in single
// precision and truncated (250.9 -> 250); 0 when that lies outside 0..498,
// in zero span, and when the span per division is 0.
std::int16_t ConvertMHzToNthPoint(double MHz, const ScreenTexts& texts);

// Top-left corner of a marker picture that stands centred over (x, y) with
// its lower edge on y: (x - halfWidth, y + height), sizes in display units.
// A y of 99999 puts the picture far above the visible area.
DisplayPoint PlaceMarker(double x, double y, float markerHalfWidth, float markerHeight);

// Marker reading: the level in dBm of `trace` at the point of a frequency.
// A frequency outside the trace reads point 0.
double MarkRdg(double MHz, const ScreenTexts& texts, const Trace& trace);

// Index of the highest point of `trace` among 0..498: the first occurrence
// of the maximum, moved to the middle of its flat top (the left of the two
// middle points for an even run). A trace of equal points gives 249.
std::int16_t PeakPoint(const Trace& trace);

// Display x of a limit-line frequency: (MHz - CF) / (SpanPerDiv / 50) + 251,
// unrounded and not limited to the screen. 0 in zero span, and also when
// the span per division is 0, so that no point maps to an infinite x.
double LimiterX(double MHz, const ScreenTexts& texts);
// Display y of a limit-line level: (dBm - Ref + 80) / 0.0782013685239492
// (80/1023 to 15 digits), not limited to the screen.
double LimiterY(double dBm, const ScreenTexts& texts);

}  // namespace rva::panel
