// The measurement screen: DrawGrid paints the graticule, the limit lines and
// the annotations; DrawTrace paints the traces, the marker readouts and
// works out where the marker pictures stand. Every redraw is DrawGrid
// followed by DrawTrace on the same surface, which may be the display
// window, an image of it or the printer page (DrawSurface::isPrinterPage).
// Neither function stops half-way: a step without anything to draw (a
// limit slot without a pair of points) is passed over.
#pragma once

#include "display_inputs.h"
#include "draw_surface.h"
#include "measurement_state.h"
#include "text_rules.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace rva::panel {

inline constexpr double kScreenFontPoints = 9;
inline constexpr double kNotLiveX = 170;
inline constexpr const char* kNotLiveText = "TRACE NOT LIVE";
inline constexpr Color kNotLiveColor = rgb(255, 48, 48);
// The limit verdict under the settings: "PASS" in green, or "FAIL" with the
// frequency and margin of the worst failing point in red.
inline constexpr double kVerdictX = 400;
inline constexpr double kVerdictY = -72;
inline constexpr Color kPassColor = rgb(0, 200, 0);
inline constexpr Color kFailColor = rgb(255, 48, 48);
// The held maximum and minimum traces: amber and sky blue, which stand out
// from the trace colours on the black screen and on white paper.
inline constexpr Color kHoldMaxColor = rgb(255, 176, 0);
inline constexpr Color kHoldMinColor = rgb(0, 150, 255);

// The marker table's header row, each heading with its left edge; the
// rows below it stand 50 apart.
inline constexpr double kMarkerTableHeaderY = -128;
struct MarkerTableHeading {
    double x;
    const char* text;
};
inline constexpr MarkerTableHeading kMarkerTableHeadings[] = {
    {5, "MKR"},         {55, "Freq. (MHz)"},       {155, "Level"},
    {230, "Delta MKR"}, {305, "Delta Freq.(MHz)"}, {405, "Delta Level"},
};

// The wall clock as a date value (days since 30 December 1899).
using DateClock = std::function<double()>;

// Paints, in this order: the graticule (filled with BackgroundColor on a
// window, paper white on the printer page) and its frame and grid in
// GridColor; the limit lines of slot 0 and slot 1, dotted; the annotation
// areas in BaseColor (on the page: white, reaching y = 2000 and y = -1000);
// then, in TextColor at 9 points, the banner with the time stamp, the level
// scale, the averaging count, the setting texts, start and stop, and the
// marker table header with its row numbers. Leaves the line style solid.
//
// While the analyzer does not answer (inputs.traceLive false) the banner
// also reads "TRACE NOT LIVE" at (170, 1070) in red: the trace on screen is
// the last one received, whatever the time stamp says.
//
// Sets state.TraceTime: while playback runs with acquisition stopped,
// playback.indexTimeStamp; else the time stamp of the sweep on screen
// (state.sweeps.shown()) when it is a live one while acquiring or a picked
// record while stopped; else `now()`.
void DrawGrid(DrawSurface& surface, const DrawInputs& inputs, MeasurementState& state,
              const DateClock& now = dateValueNow);

// DrawGrid in its three parts, in its drawing order. DrawGridBase: the
// graticule, the limit lines, the annotation areas and the banner's name.
// DrawGridClock: the time stamp `traceTime` (gridTraceTime, the value
// DrawGrid stores in state.TraceTime). DrawGridAnnotations: "TRACE NOT
// LIVE", the level scale, the averaging count, the setting texts and the
// marker table header. Only the clock part changes from sweep to sweep; the
// other two depend on nothing but gridLayerKey, so that a picture of them
// can be kept and drawn again while the key stays the same.
void DrawGridBase(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state);
double gridTraceTime(const DrawInputs& inputs, const MeasurementState& state, const DateClock& now);
void DrawGridClock(DrawSurface& surface, const MeasurementState& state, double traceTime);
void DrawGridAnnotations(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state);

// Everything DrawGridBase and DrawGridAnnotations read (apart from the
// surface's isPrinterPage): equal keys give the same calls.
struct GridLayerKey {
    // A limit slot as its line is drawn: off, or on with its colour and points.
    struct Limit {
        bool drawn = false;
        Color color = 0;
        std::vector<LimitPoint> points {};
        bool operator==(const Limit&) const = default;
    };
    Color backgroundColor = 0;
    Color gridColor = 0;
    Color baseColor = 0;
    Color textColor = 0;
    float pointsPerDiv = 0;
    float countsPerDiv = 0;
    bool levelInDbm = true;
    std::string centerFreq, span, rbw, refLevel;
    std::array<Limit, 2> limits {};
    bool traceLive = true;
    int averageShown = -1;  // the count after "Avg = ", -1 when none is shown
    bool operator==(const GridLayerKey&) const = default;
};
GridLayerKey gridLayerKey(const DrawInputs& inputs, const MeasurementState& state);

// Where a marker picture stands, in display coordinates. `topLeft` means
// something only when the picture is visible.
struct MarkerPicture {
    bool visible = false;
    DisplayPoint topLeft;
    bool operator==(const MarkerPicture&) const = default;
};

// Paints nothing of the traces before the first sweep (state.TraceShown).
// Paints the held maximum and minimum (state.Hold) when shown, then the
// trace (by playback and TraceRunning: DisplayTrace in CurrentTraceColor;
// during playback with acquisition stopped DisplayTrace in PlayColor;
// during playback while acquiring PlayTrace in PlayColor, DisplayTrace in
// TraceColor and the played record's annotation; a record picked while
// acquiring likewise, its points instead of PlayTrace, and while the trace
// is live its time in the banner, "RECORD 2001/03/05 14:03:09" at
// (170, 1070) in the play colour), then the
// readout row of each marker inside the trace and the delta readouts. A
// marker gets delta readouts when the leading number of its reference text,
// rounded, is 1..5 and both its picture and the reference's are visible.
//
// With a limit slot on whose role is Upper or Lower, the trace on screen is
// judged against its line where the line covers it (limitVerdict) and the
// verdict printed at (400, -72): "PASS", or "FAIL 81.240MHZ +3.2dB" (the
// frequency of the worst failing point and by how much it crosses the line).
//
// Writes state.MarkerData for every marker that is checked (Level in dBu
// when the level unit is not "dBm"); a marker that is off keeps its values.
// Returns the five marker pictures: a picture is visible when its marker is
// checked and falls on a point 1..498, and then stands over that point with
// its lower edge on the marker's level (far above the screen when the level
// is off the scale). Needs state.MarkerHalfWidth and state.MarkerHeight.
std::array<MarkerPicture, 5> DrawTrace(DrawSurface& surface, const DrawInputs& inputs, MeasurementState& state);

// A text the screen printed: its top-left corner and what it reads.
struct ScreenText {
    DisplayPoint topLeft;
    std::string text;
};

// The screen's annotations in words, for a reader who does not see the
// picture (the display window's accessible description).
struct ScreenSummary {
    // What the annotations say, in the order they are drawn, parts joined
    // by "; ": "TRACE NOT LIVE" while the analyzer does not answer, the
    // reference level as the top of the level scale with the scale's unit
    // ("REF LVL = -30 dBm"), the setting texts as printed ("CF = 80.000MHZ",
    // "SPAN = 1MHZ/DIV", ...), the played record's annotation and the limit
    // verdict where drawn, then one part per marker row that reads
    // something ("Marker 2: 82 MHz, -50.0 dBm, delta to marker 1: 2.000 MHz
    // -10.0 dB"). Leaves out the banner's name, the level scale's other
    // labels, the table's header and row numbers. Texts are trimmed.
    std::string text;
    // The banner's date and time: it changes every second while acquiring,
    // the rest only when the measurement does.
    std::string timeStamp;
};

// Reads the texts DrawGrid and DrawTrace printed on one surface, in the
// order they were printed, by where they stand.
ScreenSummary summarizeScreen(const std::vector<ScreenText>& texts);

// The verdict of the trace on screen against the limit slots that are on,
// have a file and a role other than Line: judged when any of them covers a
// point (in zero span every point stands at the centre frequency); failing
// when any fails, then with the worst point of the slot crossed farthest
// (the lower frequency of equal margins).
LimitVerdict limitVerdict(const DrawInputs& inputs, const MeasurementState& state);

}  // namespace rva::panel
