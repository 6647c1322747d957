// The sweep as the setting texts describe it: span per division, start and
// stop frequency, the frequency of each trace point and back, and the peak
// of a trace. Pure functions of the texts the controls show.
//
// Point n of a trace lies at CF + (n - 251) x SpanPerDiv / 50: the centre
// frequency sits at point 251 and a division holds 50 points.
#pragma once

#include "sweep_settings.h"
#include "trace.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rva::panel {

// The span text of zero span.
inline constexpr const char* kZeroSpan = "0HZ/DIV";
// A step of the centre's or a marker's arrows keeps the frequency inside
// 0 < f < 1100 MHz.
inline constexpr double kStepCeilingMHz = 1100;

inline constexpr int kCenterPoint = 251;
inline constexpr int kPointsPerSpanDiv = 50;

// The setting texts as the controls show them (UTF-8, untrimmed): the
// centre frequency `txtCenterFreq` in MHz ("80.000"), the span per division
// `cboSpan` ("1MHZ/DIV", "0HZ/DIV" for zero span), the resolution bandwidth
// `cboRBW` ("220KHZ") and the reference level `cboRefLevel` in dBm ("-30").
// Only the leading number of a text counts; a text without one reads 0.
struct ScreenTexts {
    std::string centerFreq;
    std::string span;
    std::string rbw;
    std::string refLevel;
};

// The unit letter of a span text: its blanks trimmed, the first of its last
// seven characters, upper-cased ("1MHZ/DIV" -> 'M', "2KHZ/DIV" -> 'K',
// "0HZ/DIV" -> '0'). '\0' for an empty text.
char spanUnitLetter(std::string_view spanText);
// True when the span text names zero span (unit letter '0').
bool isZeroSpan(std::string_view spanText);

// MHz per graticule division, single precision: 0 for zero span, the
// leading number x 0.001 for 'K', the leading number for 'M', 0 for any
// other letter. A number beyond the float range gives the largest float.
float SpanPerDiv(std::string_view spanText);

// Start and stop of the sweep in MHz, single precision: centre -/+ 5
// divisions; both 0 in zero span (not the centre).
float StartFreq(const ScreenTexts& texts);
float StopFreq(const ScreenTexts& texts);

// Frequency in MHz of point `nthPoint`: CF + (n - 251) x SpanPerDiv / 50,
// unrounded; 0 for a point outside 0..498 and in zero span.
double ConvertNthPointToMHz(int nthPoint, const ScreenTexts& texts);

// Point of a frequency: (MHz - CF) / (SpanPerDiv / 50) + 251 held in single
// precision and truncated (250.9 -> 250); 0 when that lies outside 0..498,
// in zero span, and when the span per division is 0.
std::int16_t ConvertMHzToNthPoint(double MHz, const ScreenTexts& texts);

// The frequency axis of a sweep taken under `settings`: StartFreq and
// StopFreq of its settings as the controls would show them.
SweepAxis sweepAxis(const SweepSettings& settings);

// MHz per trace point: SpanPerDiv / 50; 0 in zero span.
double mhzPerPoint(const ScreenTexts& texts);

// Index of the highest point of `trace` among 0..498: the first occurrence
// of the maximum, moved to the middle of its flat top (the left of the two
// middle points for an even run). A trace of equal points gives 249.
std::int16_t PeakPoint(const Trace& trace);

}  // namespace rva::panel
