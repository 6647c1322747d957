// What the operator's gestures on the display ask of the sweep: a band
// dragged or typed, a span step around the pointer, a marker put in the
// centre, the next peak beside a marker, and the reading under the
// pointer. Pure functions of the setting values and the displayed trace;
// the panel's logic sends what they give.
//
// A view is a centre and a span code of kSpanNames. Every view they give
// keeps the sweep inside the analyzer's range, centre -/+ 5 divisions
// within 0..1150 MHz, as the panel's own corrections check it (in single
// precision), so that sending it needs no further correction.
#pragma once

#include "levels.h"
#include "measure_setting.h"
#include "trace.h"

#include <optional>
#include <string>

namespace rva::panel {

struct SweepView {
    double centerMHz = 0;  // three decimals, as txtCenterFreq shows it
    int spanCode = 0;      // 1..15 (never zero span)
    bool operator==(const SweepView&) const = default;
};

// Frequency in MHz at display x: CF + (x - 251) x SpanPerDiv / 50, for any
// x, unrounded; 0 in zero span.
double frequencyAtX(double x, const MeasureSetting& measure);

// The band from `aMHz` to `bMHz` (either order; each first kept inside
// 0..1150 MHz): the centre in its middle and the narrowest span per
// division whose 10 divisions hold the whole band, 2KHZ/DIV for a band
// narrower than 20 kHz, 100MHZ/DIV for one wider than 1000 MHz.
SweepView bandView(double aMHz, double bMHz);

// The span `steps` entries narrower (steps > 0) or wider (steps < 0),
// within 2KHZ/DIV..100MHZ/DIV, with the frequency under display x (0..498)
// staying under x as far as the sweep's range allows. None in zero span,
// for a span text outside the table, and where the span is at its end of
// the table already.
std::optional<SweepView> spanStepView(const MeasureSetting& measure, double x, int steps);

// `centerMHz` in the centre at span code `spanCode`: the centre kept
// inside 0..1150 MHz, and the span narrowed entry by entry, as Enter in
// CENTER narrows it, until the sweep fits (at least 2KHZ/DIV).
SweepView centredView(double centerMHz, int spanCode);

// The nearest local maximum of `trace` strictly beyond point `from` in
// `direction` (+1 right, -1 left): a point, or a flat run of equal
// points, higher than both its neighbours; a flat run gives its middle
// point, the left one of two middles (as PeakPoint). The points 0 and
// 498 are never one (their outer neighbour is not shown), nor is the run
// that holds `from`. `from` may lie outside 0..498 (a search from an
// edge). None when there is none.
std::optional<int> nextPeakPoint(const Trace& trace, int from, int direction);

// The point a marker at `MHz` stands on (the point DrawTrace places it
// over), or -1 left of the trace and 499 right of it. -1 in zero span.
int markerPoint(double MHz, const MeasureSetting& measure);

// The reading under the pointer at display (x, y): the frequency of the
// nearest point with three decimals and the level of the height y, on the
// scale of the level labels, with one decimal and its unit:
// "81.000 MHz  -45.3 dBm". Empty off the graticule (x outside 0..498, y
// outside 0..1023); in zero span only the level.
std::string pointerReading(double x, double y, const MeasureSetting& measure, LevelUnit unit);

}  // namespace rva::panel
