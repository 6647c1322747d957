/*
 * Paints the measurement screen on one surface in two passes and turns the printed texts back into
 * a summary in words. The grid pass runs base, clock and annotations in that order, because the
 * base fills the areas on which the texts stand. The trace pass then draws channel edges, traces,
 * limit verdict and marker readouts, writes the marker values into the state and returns the
 * marker pictures without painting them. The layer key is built with the same helpers as the grid
 * pass, so that both decide alike what is shown. The summary recognises texts by position, through
 * the constants the drawing uses.
 */
#include "measurement_screen.h"

#include "limit_clipping.h"
#include "screen_conversions.h"
#include "text_rules.h"

#include <string>
#include <vector>

namespace rva::panel {

namespace {

constexpr Color kPaperWhite = rgb(255, 255, 255);
constexpr double kGraticuleRight = kLastShownPoint;
constexpr double kGraticuleTop = 1023;

// Where the banner, the level scale and the marker table stand.
constexpr double kBannerY = 1070;
// summarizeScreen tells the texts apart by exact equality with these positions. Printing and
// reading must therefore share the constants, and another text placed on one of them would be
// taken for the wrong thing.
constexpr double kBannerNameX = 10;
constexpr double kTimeStampX = 320;
constexpr double kLevelScaleX = -35;
// The labels start 12 units above the graticule's top of 1023, so each text, which hangs down from
// its top-left corner, stands beside its grid line.
constexpr double kLevelScaleTopY = 1035;
constexpr DisplayPoint kLevelUnitAt {-46, -60};
constexpr double kRowNumberX = 10;

// The columns hold the left edges of the values, which differ from the heading positions for the
// delta columns. summarizeScreen sorts the cells of a row by these same numbers.
constexpr double kTableHeaderY = kMarkerTableHeaderY;
constexpr double kTableRowPitch = 50;
constexpr double kFreqColumnX = 55;
constexpr double kLevelColumnX = 155;
constexpr double kDeltaRefColumnX = 250;
constexpr double kDeltaFreqColumnX = 315;
constexpr double kDeltaLevelColumnX = 415;

// Any unit other than "dBm" after trimming, an empty one included, is treated as dBu.
bool levelInDbm(const MeasurementState& state) { return state.Settings.LevelUnit.trimmed() == "dBm"; }

// Rows hang below the header: marker index 0 stands at -128 - 50 = -178 and index 4 at -128 - 250
// = -378, still inside the lower annotation area, which ends at -430.
double tableRowY(int markerIndex) { return kTableHeaderY - kTableRowPitch * (markerIndex + 1); }

// Writes text in the annotation font.
void print(DrawSurface& surface, double x, double y, std::string_view text, Color color) {
    surface.text({x, y}, text, color, kScreenFontPoints);
}

// The background is filled first, since it would hide a frame or grid drawn before it. A printer
// page gets no fill here.
void drawGraticule(DrawSurface& surface, const MeasurementState& state) {
    const Color grid = state.Settings.GridColor;
    if (!surface.isPrinterPage()) {
        surface.fillRect({0, 0}, {kGraticuleRight, kGraticuleTop}, state.Settings.BackgroundColor);
    }
    surface.outlineRect({0, 0}, {kGraticuleRight, kGraticuleTop}, grid);

    // A step below one (graticule constants not set yet) would never end.
    const auto xStep = roundHalfEven(state.PointsPerDiv);
    if (xStep >= 1) {
        // The frame already draws the right edge, which the steps need not meet: a step of 50
        // gives lines at 0 to 450, and 500 lies past the last shown point, 498.
        for (std::int64_t x = 0; x <= kLastShownPoint; x += xStep) {
            surface.line({double(x), 0}, {double(x), kGraticuleTop}, grid);
        }
    }
    const auto yStep = roundHalfEven(state.CountsPerDiv);
    if (yStep >= 1) {
        // Likewise at the top: a step of 128 ends at 896, because 1024 exceeds 1023, and the frame
        // closes the graticule.
        for (std::int64_t y = 0; y <= kGraticuleTop; y += yStep) {
            surface.line({0, double(y)}, {kGraticuleRight, double(y)}, grid);
        }
    }
}

// Shared by drawLimitLines and gridLayerKey, so that the key counts a slot as drawn exactly when
// its line is painted.
bool limitDrawn(const LimitSlot& slot) { return slot.checked && slot.selection != "NONE"; }

// The line style belongs to the surface and outlasts the call, so it is set back to solid at the
// end; otherwise the traces drawn later would come out dotted.
void drawLimitLines(DrawSurface& surface, const DrawInputs& inputs) {
    surface.setLineStyle(LineStyle::Dotted);
    for (const LimitSlot& slot : inputs.limits) {
        if (!limitDrawn(slot)) continue;
        for (const DisplaySegment& s : limitLineSegments(slot.points, inputs.measure)) {
            surface.line(s.from, s.to, slot.color);
        }
    }
    surface.setLineStyle(LineStyle::Solid);
}

// Hides the parts of limit lines above and below the graticule, which are clipped only at the left
// and right. It must run after the limit lines and before any text in these areas. The bounds 1027
// and -5 stay a few units clear of the frame at 1023 and 0, so the frame is not painted over.
void coverAnnotationAreas(DrawSurface& surface, const MeasurementState& state) {
    if (surface.isPrinterPage()) {
        surface.fillRect({-1, 2000}, {500, 1027}, kPaperWhite);
        surface.fillRect({-1, -5}, {500, -1000}, kPaperWhite);
    } else {
        surface.fillRect({-1, 1100}, {500, 1027}, state.Settings.BaseColor);
        surface.fillRect({-1, -5}, {500, -430}, state.Settings.BaseColor);
    }
}

double traceTime(const DrawInputs& inputs, const MeasurementState& state, const DateClock& now) {
    // Playback with acquisition stopped comes first, because the record's own time then applies
    // whatever sweep the state holds.
    if (inputs.playback.playing && !state.TraceRunning) return inputs.playback.indexTimeStamp;
    // The sweep on screen carries its own time: a live one while acquiring,
    // a record picked for a look while stopped.
    if (const SweepRef& shown = state.sweeps.shown()) {
        if (state.TraceRunning ? shown->live() : shown->origin == SweepOrigin::Picked) return shown->timeStamp;
    }
    // Reached when no sweep is shown, when the shown one is not live while acquiring, or when it
    // was not picked while stopped.
    return now();
}

void drawLevelScale(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state) {
    const Color color = state.Settings.TextColor;
    const double ref = inputs.measure.refLevel.dBm;
    const bool dBm = levelInDbm(state);
    // Nine labels, 10 dB apart, span the 80 dB of the graticule: with a reference of -30 dBm they
    // read -30 down to -110. In dBu each is shifted by kDbuOffset.
    for (int k = 0; k <= 8; ++k) {
        const double label = ref - 10 * k + (dBm ? 0 : kDbuOffset);
        // For k = 0 this is exactly kLevelScaleTopY, by which summarizeScreen finds the reference
        // level.
        const double y = kLevelScaleTopY - k * double(state.CountsPerDiv);
        print(surface, kLevelScaleX, y, rightAligned(formatGeneral(label), 4), color);
    }
    print(surface, kLevelUnitAt.x, kLevelUnitAt.y, dBm ? "[ dBm ]" : "[ dBu ]", color);
}

// The averaging count the screen shows, or -1 when it shows none: the
// count the average really uses (at least 1), whatever the settings record
// holds.
int averageShown(const MeasurementState& state) {
    // The count is shown only while averaging is on and sweeps are being acquired; a stopped trace
    // shows none.
    if (!state.AverageOn || !state.TraceRunning) return -1;
    const RunningAverage& avg = state.Average;
    // Until the average is filled the running index is shown, after that the full count, so the
    // text then stays the same from sweep to sweep.
    return avg.AvgFilled() < avg.count() ? avg.AvgIndex() : avg.count();
}

void drawSettingTexts(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state) {
    const Color color = state.Settings.TextColor;
    // The -1 of averageShown means no text at all, whereas 0 would still be printed.
    if (const int shown = averageShown(state); shown >= 0)
        print(surface, 400, -37, "Avg = " + std::to_string(shown), color);
    const MeasureSetting& m = inputs.measure;
    print(surface, 230, -3, "CF = " + trimmed(m.center.shown) + "MHZ", color);
    print(surface, 230, -37, rightAligned("SPAN = " + trimmed(m.span.shown), 13), color);
    print(surface, 230, -72, "RBW = " + trimmed(m.rbw.shown), color);
    // The frequencies of the points drawn at the graticule's left and right
    // edges, 0 and 498, as a marker there reads them and a saved trace
    // lists them; the centre lies at point 251, so they are not the centre
    // -/+ 5 divisions.
    print(surface, 0, -3, "Start:  " + formatFixed(ConvertNthPointToMHz(0, m), 3) + "MHz", color);
    print(surface, 400, -3, "Stop:  " + formatFixed(ConvertNthPointToMHz(kLastShownPoint, m), 3) + "MHz", color);
}

void drawMarkerTableFrame(DrawSurface& surface, const MeasurementState& state) {
    const Color color = state.Settings.TextColor;
    for (const MarkerTableHeading& heading : kMarkerTableHeadings)
        print(surface, heading.x, kMarkerTableHeaderY, heading.text, color);
    // The numbers appear for all five rows, whether or not a marker is on; the readouts are filled
    // in later by DrawTrace.
    for (int i = 0; i < 5; ++i) print(surface, kRowNumberX, tableRowY(i), formatPrintedNumber(i + 1), color);
}

// Point 0 at (0, T(0)), then one vertex per shown point.
void drawTracePolyline(DrawSurface& surface, const Trace& trace, Color color) {
    // One vertex for each of the points 0 to 498, so the trace must hold at least 499 counts.
    // Counts serve directly as display heights, without scaling.
    std::array<DisplayPoint, kLastShownPoint + 1> points;
    for (std::size_t n = 0; n < points.size(); ++n) points[n] = {double(n), double(trace[n])};
    surface.polyline(points.data(), points.size(), color);
}

void drawPlayedRecordAnnotation(DrawSurface& surface, const PlaybackInputs& record, Color color) {
    print(surface, 0, -37, "2nd Trace ->", color);
    print(surface, 105, -37, "RefLvl:" + std::to_string(record.shownRefLevelDbm) + "dBm", color);
    print(surface, 0, -72, "CF :" + formatGeneral(record.shownCenterFreqMHz) + "MHz", color);
    print(surface, 105, -72, "Span   :" + trimmed(record.shownSpan), color);
}

// Later lines cover earlier ones, so the order of the calls decides which trace stays visible
// where they cross.
void drawTraces(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state) {
    // Until the first sweep arrives there is no trace to draw: a line of
    // zeros would lie on the graticule's bottom edge like a dead input.
    if (!state.TraceShown) return;
    const SettingsRecord& s = state.Settings;
    // The held traces lie under the live one.
    if (state.Hold.showsMax()) drawTracePolyline(surface, state.Hold.max(), kHoldMaxColor);
    if (state.Hold.showsMin()) drawTracePolyline(surface, state.Hold.min(), kHoldMinColor);
    const PlaybackInputs& playback = inputs.playback;
    // An overlay needs running acquisition: only then is there a current sweep to show beside the
    // record. With acquisition stopped, a picked record that is not being played takes the first
    // branch below, in CurrentTraceColor.
    const bool overlay = state.TraceRunning && (playback.playing || playback.picked);
    if (!playback.playing && !overlay) {
        drawTracePolyline(surface, state.DisplayTrace, state.CurrentTraceColor);
    } else if (!overlay) {
        drawTracePolyline(surface, state.DisplayTrace, s.PlayColor);
    } else {
        // A picked record takes precedence over the playback trace when both are present. The
        // acquired sweep is drawn after it and so lies on top.
        drawTracePolyline(surface, playback.picked ? playback.picked->points : state.PlayTrace, s.PlayColor);
        drawTracePolyline(surface, state.DisplayTrace, s.TraceColor);
        drawPlayedRecordAnnotation(surface, inputs.playback, s.PlayColor);
        // A picked record says when it was taken, in the banner where a
        // trace that is not live is marked (that mark comes first).
        if (playback.picked && inputs.traceLive)
            print(surface, kNotLiveX, kBannerY, "RECORD " + formatRecordDate(playback.picked->timeStamp), s.PlayColor);
    }
}

}  // namespace

// The order matters: the annotation areas must cover the limit lines, and the name must follow
// because it stands inside the upper area, between 1027 and 1100.
void DrawGridBase(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state) {
    drawGraticule(surface, state);
    drawLimitLines(surface, inputs);
    coverAnnotationAreas(surface, state);
    print(surface, kBannerNameX, kBannerY, "HALVORN RVA-236", state.Settings.TextColor);
}

// Works out the time without storing it. A caller that draws the parts separately has to set
// state.TraceTime itself, as DrawGrid does.
double gridTraceTime(const DrawInputs& inputs, const MeasurementState& state, const DateClock& now) {
    return traceTime(inputs, state, now);
}

// Must follow DrawGridBase, whose fill of the upper area would otherwise hide the time stamp.
void DrawGridClock(DrawSurface& surface, const MeasurementState& state, double traceTime) {
    print(surface, kTimeStampX, kBannerY, formatBannerDate(traceTime), state.Settings.TextColor);
}

void DrawGridAnnotations(DrawSurface& surface, const DrawInputs& inputs, const MeasurementState& state) {
    if (!inputs.traceLive) print(surface, kNotLiveX, kBannerY, kNotLiveText, kNotLiveColor);
    drawLevelScale(surface, inputs, state);
    drawSettingTexts(surface, inputs, state);
    drawMarkerTableFrame(surface, state);
}

void DrawGrid(DrawSurface& surface, const DrawInputs& inputs, MeasurementState& state, const DateClock& now) {
    DrawGridBase(surface, inputs, state);
    // Stored before the clock is drawn, so the time kept in the state is the one printed on the
    // screen.
    state.TraceTime = gridTraceTime(inputs, state, now);
    DrawGridClock(surface, state, state.TraceTime);
    DrawGridAnnotations(surface, inputs, state);
}

// The time stamp is left out on purpose, since the clock is drawn apart from the kept layers. The
// average enters as the number printed, so the key changes only when that text does.
GridLayerKey gridLayerKey(const DrawInputs& inputs, const MeasurementState& state) {
    const SettingsRecord& s = state.Settings;
    GridLayerKey key {
        .backgroundColor = s.BackgroundColor,
        .gridColor = s.GridColor,
        .baseColor = s.BaseColor,
        .textColor = s.TextColor,
        .pointsPerDiv = state.PointsPerDiv,
        .countsPerDiv = state.CountsPerDiv,
        .levelInDbm = levelInDbm(state),
        .centerFreq = inputs.measure.center.shown,
        .span = inputs.measure.span.shown,
        .rbw = inputs.measure.rbw.shown,
        .refLevel = inputs.measure.refLevel.shown,
        .traceLive = inputs.traceLive,
        .averageShown = averageShown(state),
    };
    // A slot that is not drawn keeps the default entry, so editing its colour or points leaves the
    // key equal. The points are copied, which lets the key outlive the inputs. Slots are matched
    // by index, so there may be no more of them than key.limits has entries.
    for (std::size_t i = 0; i < inputs.limits.size(); ++i) {
        const LimitSlot& slot = inputs.limits[i];
        if (!limitDrawn(slot)) continue;
        key.limits[i] = {true, slot.color, slot.points};
    }
    return key;
}

LimitVerdict limitVerdict(const DrawInputs& inputs, const MeasurementState& state) {
    LimitVerdict overall;
    const MeasureSetting& measure = inputs.measure;
    std::vector<double> freqs, levels;
    for (const LimitSlot& slot : inputs.limits) {
        // A slot with the role Line is still drawn by drawLimitLines but takes no part in the
        // verdict.
        if (!slot.checked || slot.selection == "NONE" || slot.role == LimitRole::Line) continue;
        // Frequencies and levels are the same for both slots, so they are filled once, at the
        // first slot that needs them, and not at all when none does.
        if (freqs.empty()) {
            // In zero span every point looks at the centre frequency.
            const double centre = measure.center.mhz;
            const double perPoint = mhzPerPoint(measure.span);
            const double ref = measure.refLevel.dBm;
            freqs.reserve(kLastShownPoint + 1);
            levels.reserve(kLastShownPoint + 1);
            for (int n = 0; n <= kLastShownPoint; ++n) {
                // With a centre of 80 MHz and 0.02 MHz per point, point 0 stands at 80 - 251 x
                // 0.02 = 74.98 MHz and point 498 at 84.94 MHz.
                freqs.push_back((n - kCenterPoint) * perPoint + centre);
                levels.push_back(countToDbm(state.DisplayTrace[static_cast<std::size_t>(n)], ref));
            }
        }
        const LimitVerdict v = judgeTrace(slot.points, slot.role, freqs, levels);
        if (!v.judged) continue;
        // The worst margin is followed across passing and failing slots alike, apart from the
        // failure itself; equal margins go to the lower frequency.
        const bool nearer = !overall.judged || v.worstMarginDb > overall.worstMarginDb ||
                            (v.worstMarginDb == overall.worstMarginDb && v.worstMHz < overall.worstMHz);
        // Picked out before the assignment below, which replaces the whole verdict and would lose
        // the worst margin gathered so far. Both values are put back afterwards.
        const double worstMHz = nearer ? v.worstMHz : overall.worstMHz;
        const double worstMarginDb = nearer ? v.worstMarginDb : overall.worstMarginDb;
        overall.judged = true;
        // The slot crossed farthest names the failure; of equal margins the
        // lower frequency.
        if (!v.pass && (overall.pass || v.excessDb > overall.excessDb ||
                        (v.excessDb == overall.excessDb && v.failMHz < overall.failMHz)))
            overall = {true, false, v.failMHz, v.excessDb};
        overall.worstMHz = worstMHz;
        overall.worstMarginDb = worstMarginDb;
    }
    return overall;
}

namespace {

// The Measure window's channel edges across the graticule, at the
// unrounded point of each frequency; an edge off the trace is left out.
// Screen only: the printed page shows the measurement, not the tool.
void drawChannelEdges(DrawSurface& surface, const DrawInputs& inputs) {
    // measureChannel is empty when there are no edges to show, so this test must come before it is
    // dereferenced.
    if (!inputs.measureChannel || surface.isPrinterPage()) return;
    const double perPoint = mhzPerPoint(inputs.measure.span);
    // Without a positive width per point a frequency has no place on the axis, and the division
    // below would not give a usable x. The negated form stops NaN too.
    if (!(perPoint > 0)) return;
    surface.setLineStyle(LineStyle::Dotted);
    for (const double mhz : {inputs.measureChannel->lowerMHz, inputs.measureChannel->upperMHz}) {
        // With a centre of 80 MHz and 0.02 MHz per point, an edge at 81 MHz lands at 50 + 251 =
        // 301.
        const double x = (mhz - inputs.measure.center.mhz) / perPoint + kCenterPoint;
        if (!(x >= 0 && x <= kGraticuleRight)) continue;
        surface.line({x, 0}, {x, kGraticuleTop}, kChannelEdgeColor);
    }
    surface.setLineStyle(LineStyle::Solid);
}

}  // namespace

// Runs after DrawGrid on the same surface. The channel edges go first so that the traces lie over
// them.
std::array<MarkerPicture, 5> DrawTrace(DrawSurface& surface, const DrawInputs& inputs, MeasurementState& state) {
    drawChannelEdges(surface, inputs);
    drawTraces(surface, inputs, state);
    if (state.TraceShown) {
        const LimitVerdict verdict = limitVerdict(inputs, state);
        if (verdict.judged)
            print(surface, kVerdictX, kVerdictY, verdictText(verdict), verdict.pass ? kPassColor : kFailColor);
    }

    const MeasureSetting& measure = inputs.measure;
    const Color color = state.Settings.TextColor;
    const bool dBm = levelInDbm(state);
    std::array<MarkerPicture, 5> pictures {};

    // This loop completes all values and pictures before the deltas are worked out, because a
    // marker may refer to one with a higher number.
    for (int i = 0; i < 5; ++i) {
        const MarkerSetting& marker = inputs.markers[std::size_t(i)];
        if (!marker.on) continue;
        MarkerValue& value = state.MarkerData[std::size_t(i)];
        // Values are stored before the position is checked, so a marker that is on but off the
        // trace still gets its frequency and the level read at point 0.
        value.Freq = marker.freq.value;
        const double levelDbm = MarkRdg(value.Freq, measure, state.DisplayTrace);
        value.Level = dBm ? levelDbm : levelDbm + kDbuOffset;
        // The stored level may be in dBu, so it is taken back to dBm, the unit dBmToPointHeight
        // expects.
        const double y = dBmToPointHeight(dBm ? value.Level : value.Level - kDbuOffset, measure);

        // Point 0 counts as outside: it is also what a frequency off the trace converts to.
        const int n = ConvertMHzToNthPoint(value.Freq, measure);
        if (n <= 0 || n >= kLastShownPoint + 1) continue;
        // A level off the scale yields the height 99999, yet the picture still counts as visible,
        // so readouts and deltas are printed for it.
        pictures[std::size_t(i)] = {true, PlaceMarker(n, y, state.MarkerHalfWidth, state.MarkerHeight)};

        // A frequency of zero or below leaves the row blank but keeps the picture set above.
        if (value.Freq > 0) {
            print(surface, kFreqColumnX, tableRowY(i), formatPrintedNumber(value.Freq), color);
            print(surface, kLevelColumnX, tableRowY(i), formatFixed(value.Level, 1), color);
        }
    }

    for (int i = 0; i < 5; ++i) {
        const int r = inputs.markers[std::size_t(i)].reference;
        // References are numbered from 1, and any number outside 1 to 5 means no delta. A marker
        // that names itself gets differences of zero.
        if (r < 1 || r > 5) continue;
        const std::size_t ref = std::size_t(r - 1);
        if (!pictures[std::size_t(i)].visible || !pictures[ref].visible) continue;
        const MarkerValue& a = state.MarkerData[std::size_t(i)];
        const MarkerValue& b = state.MarkerData[ref];
        print(surface, kDeltaRefColumnX, tableRowY(i), std::to_string(r), color);
        print(surface, kDeltaFreqColumnX, tableRowY(i), formatFixed(a.Freq - b.Freq, 3), color);
        // Both levels carry the same unit, so the dBu offset cancels and the difference is in dB
        // either way.
        print(surface, kDeltaLevelColumnX, tableRowY(i), formatFixed(a.Level - b.Level, 1), color);
    }
    return pictures;
}

namespace {

// The marker table row a text at height y stands in, or -1.
int markerRow(double y) {
    // Exact comparison works because the texts were placed with the same function, and the heights
    // are whole numbers such as -178.
    for (int i = 0; i < 5; ++i)
        if (y == tableRowY(i)) return i;
    return -1;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string all;
    for (const std::string& part : parts) {
        // Empty parts are skipped, so no separator is doubled or left at an end: "a", "" and "b"
        // give "a; b".
        if (part.empty()) continue;
        if (!all.empty()) all += separator;
        all += part;
    }
    return all;
}

}  // namespace

// Goes through the texts twice, first for the unit and then to sort each text by its position.
// Marker cells are collected per row and put into words only at the end.
ScreenSummary summarizeScreen(const std::vector<ScreenText>& texts) {
    // The unit of the level scale, "[ dBm ]" under it, is drawn after the
    // scale's labels.
    std::string unit;
    for (const ScreenText& t : texts)
        if (t.topLeft == kLevelUnitAt) {
            unit = t.text;
            // "[ dBm ]" loses its brackets here and its spaces in the next step, leaving "dBm".
            std::erase_if(unit, [](char c) { return c == '[' || c == ']'; });
            unit = trimmed(unit);
        }
    // The leading space belongs to the unit, so a screen without one leaves no trailing space
    // after a level.
    const std::string withUnit = unit.empty() ? std::string() : " " + unit;

    struct MarkerRow {
        std::string freq, level, reference, deltaFreq, deltaLevel;
    };
    std::array<MarkerRow, 5> rows;
    ScreenSummary summary;
    std::vector<std::string> parts;
    for (const ScreenText& t : texts) {
        const std::string text = trimmed(t.text);
        const double x = t.topLeft.x;
        const double y = t.topLeft.y;
        if (text.empty() || t.topLeft == kLevelUnitAt || y == kTableHeaderY) continue;
        if (y == kBannerY) {
            if (x == kTimeStampX) {
                summary.timeStamp = text;
            } else if (x != kBannerNameX) {
                // What remains in the banner is the "TRACE NOT LIVE" mark or the date of a picked
                // record.
                parts.push_back(text);
            }
            continue;
        }
        // Of the level scale only its top, the reference level, says something
        // the rest does not.
        if (x == kLevelScaleX) {
            if (y == kLevelScaleTopY) parts.push_back("REF LVL = " + text + withUnit);
            continue;
        }
        // The cells of one row do not arrive together, since DrawTrace prints all readings first
        // and the deltas in a second loop.
        if (const int row = markerRow(y); row >= 0) {
            MarkerRow& r = rows[std::size_t(row)];
            if (x == kFreqColumnX) {
                r.freq = text;
            } else if (x == kLevelColumnX) {
                r.level = text;
            } else if (x == kDeltaRefColumnX) {
                r.reference = text;
            } else if (x == kDeltaFreqColumnX) {
                r.deltaFreq = text;
            } else if (x == kDeltaLevelColumnX) {
                r.deltaLevel = text;
            } else if (x != kRowNumberX) {
                parts.push_back(text);
            }
            continue;
        }
        // Setting texts, the played record's annotation and the limit verdict arrive here and keep
        // their printing order.
        parts.push_back(text);
    }

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MarkerRow& r = rows[i];
        std::vector<std::string> readout;
        if (!r.freq.empty()) readout.push_back(r.freq + " MHz");
        if (!r.level.empty()) readout.push_back(r.level + withUnit);
        if (!r.reference.empty() || !r.deltaFreq.empty() || !r.deltaLevel.empty()) {
            std::vector<std::string> delta;
            if (!r.deltaFreq.empty()) delta.push_back(r.deltaFreq + " MHz");
            if (!r.deltaLevel.empty()) delta.push_back(r.deltaLevel + " dB");
            // The parts of the delta are joined by a space and the readout by commas, so 2.000 and
            // -10.0 against marker 1 read "delta to marker 1: 2.000 MHz -10.0 dB".
            readout.push_back("delta to marker " + r.reference + ": " + joined(delta, " "));
        }
        // A row without any cell is passed over, so markers that are off are not mentioned.
        if (!readout.empty()) parts.push_back("Marker " + std::to_string(i + 1) + ": " + joined(readout, ", "));
    }
    summary.text = joined(parts, "; ");
    return summary;
}

}  // namespace rva::panel
