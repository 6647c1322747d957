// DrawTrace on a recording surface: the traces by playback state, the
// played record's annotation, the marker pictures, readouts and deltas.
#include "comma_locale.h"
#include "measurement_screen.h"
#include "recording_surface.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace rva::panel;
using namespace rvatest;
using Kind = RecordedCall::Kind;

namespace {

constexpr std::int16_t kNeverShown = 777;

class DrawTraceTest : public ::testing::Test {
protected:
    DrawTraceTest() {
        for (std::size_t n = 0; n < kTracePoints; ++n) {
            state_.DisplayTrace[n] = std::int16_t(n);
            state_.PlayTrace[n] = std::int16_t(1000 - n);
        }
        state_.DisplayTrace[499] = state_.PlayTrace[499] = kNeverShown;
    }
    std::array<MarkerPicture, 5> draw() {
        surface_.forget();
        return DrawTrace(surface_, inputs_, state_);
    }
    // The text drawn at (x, y), or "<none>".
    std::string textAt(double x, double y) const {
        const RecordedCall* c = surface_.textAt(x, y);
        return c ? c->text : "<none>";
    }
    void setMarker(int number, std::string freq) {
        inputs_.markers[std::size_t(number - 1)] = {true, TypedNumber::typed(std::move(freq)), 0};
    }

    MeasurementState state_ = screenState();
    DrawInputs inputs_ = screenInputs();
    RecordingSurface surface_;
};

// The rows of the marker table: header at y = -128, a row every 50 below.
constexpr double kRow1Y = -178;
constexpr double kRow2Y = -228;
constexpr double kRow3Y = -278;

TEST_F(DrawTraceTest, TracesByPlaybackState) {
    struct Case {
        const char* name;
        bool playing;
        bool picked;
        bool running;
        std::vector<Color> colors;  // one polyline each, in order
        bool annotation;
    } cases[] = {
        {"no playback, stopped", false, false, false, {kCurrentTrace}, false},
        {"no playback, running", false, false, true, {kCurrentTrace}, false},
        {"playback, stopped", true, false, false, {kPlay}, false},
        {"playback, running", true, false, true, {kPlay, kTrace}, true},
        {"a picked record, running", false, true, true, {kPlay, kTrace}, true},
        {"a picked record and playback, running", true, true, true, {kPlay, kTrace}, true},
    };
    // 5 March 2001, 14:03:09.
    PickedRecord picked {{}, 36955.585520833335};
    picked.points.fill(700);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inputs_.playback.playing = c.playing;
        inputs_.playback.picked.reset();
        if (c.picked) inputs_.playback.picked = picked;
        state_.TraceRunning = c.running;
        draw();
        const auto polylines = surface_.callsOf(Kind::Polyline);
        ASSERT_EQ(polylines.size(), c.colors.size());
        for (std::size_t k = 0; k < polylines.size(); ++k) {
            EXPECT_EQ(polylines[k].color, c.colors[k]);
            EXPECT_EQ(polylines[k].style, LineStyle::Solid);
        }
        // The live trace is the last polyline, the recorded one the first of two.
        const Trace& last = state_.DisplayTrace;
        const auto& points = polylines.back().points;
        ASSERT_EQ(points.size(), 499u) << "points 0..498, point 499 never";
        for (std::size_t n = 0; n < points.size(); ++n) {
            ASSERT_EQ(points[n], (DisplayPoint {double(n), double(last[n])})) << n;
        }
        if (polylines.size() == 2 && c.picked) {
            EXPECT_EQ(polylines[0].points.front(), (DisplayPoint {0, 700}));
            EXPECT_EQ(polylines[0].points.back(), (DisplayPoint {498, 700}));
        } else if (polylines.size() == 2) {
            EXPECT_EQ(polylines[0].points.front(), (DisplayPoint {0, 1000}));
            EXPECT_EQ(polylines[0].points.back(), (DisplayPoint {498, 502}));
        }
        EXPECT_EQ(surface_.findText("2nd Trace ->") != nullptr, c.annotation);
        const RecordedCall* when = surface_.findText("RECORD 2001/03/05 14:03:09");
        EXPECT_EQ(when != nullptr, c.picked && c.running) << "a picked record says when it was taken";
        if (when) {
            EXPECT_EQ(when->points.front(), (DisplayPoint {170, 1070}));
            EXPECT_EQ(when->color, kPlay);
        }
    }
}

TEST_F(DrawTraceTest, HeldTracesLieUnderTheLiveOne) {
    Trace low {}, high {};
    low.fill(100);
    high.fill(800);
    const SweepSettings setting = SweepSettings::of(80.0, "1MHZ/DIV", -30, "220KHZ");
    struct Case {
        HoldMode mode;
        std::vector<Color> colors;  // one polyline each, in order
    } cases[] = {
        {HoldMode::Off, {kCurrentTrace}},
        {HoldMode::Max, {rgb(255, 176, 0), kCurrentTrace}},
        {HoldMode::Min, {rgb(0, 150, 255), kCurrentTrace}},
        {HoldMode::MaxAndMin, {rgb(255, 176, 0), rgb(0, 150, 255), kCurrentTrace}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        state_.Hold.setMode(c.mode);
        state_.Hold.add(low, setting);
        state_.Hold.add(high, setting);
        draw();
        const auto polylines = surface_.callsOf(Kind::Polyline);
        ASSERT_EQ(polylines.size(), c.colors.size());
        for (std::size_t k = 0; k < polylines.size(); ++k) EXPECT_EQ(polylines[k].color, c.colors[k]) << k;
        if (c.mode == HoldMode::MaxAndMin) {
            EXPECT_EQ(polylines[0].points[250], (DisplayPoint {250, 800}));
            EXPECT_EQ(polylines[1].points[250], (DisplayPoint {250, 100}));
        }
    }
}

TEST_F(DrawTraceTest, ALimitWithARoleGivesAVerdict) {
    // The screen: centre 80 MHz, 1 MHz per division, reference -30 dBm.
    // DisplayTrace holds count n at point n: point 251 (80 MHz) is at
    // -30 - (1023 - 251) x 0.078125 = -90.3125 dBm, point 498 (84.94 MHz)
    // at -71.015625 dBm.
    LimitSlot& slot = inputs_.limits[0];
    slot.checked = true;
    slot.selection = "mask";
    slot.points = {{80, -80}, {85, -80}};
    struct Case {
        LimitRole role;
        std::string text;  // "" for none
        Color color;
    } cases[] = {
        {LimitRole::Line, "", 0},
        // The line covers points 251..498. Above -80 dBm are the points
        // whose count exceeds 383, from 82.66 MHz on; the worst is point
        // 498 at 80 + 247 x 0.02 = 84.94 MHz, at -30 - 525 x 0.078125 =
        // -71.015625 dBm, 8.984375 dB over the line.
        {LimitRole::Upper, "FAIL 84.940MHZ +9.0dB", rgb(255, 48, 48)},
        // As a lower limit it fails at 80 MHz already: -90.3125 dBm is
        // 10.3125 dB under it.
        {LimitRole::Lower, "FAIL 80.000MHZ +10.3dB", rgb(255, 48, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        slot.role = c.role;
        draw();
        const RecordedCall* verdict = surface_.textAt(400, -72);
        if (c.text.empty()) {
            EXPECT_EQ(verdict, nullptr);
            continue;
        }
        ASSERT_NE(verdict, nullptr);
        EXPECT_EQ(verdict->text, c.text);
        EXPECT_EQ(verdict->color, c.color);
    }
    // A lower limit the whole trace clears passes.
    slot.points = {{80, -95}, {85, -95}};
    slot.role = LimitRole::Lower;
    draw();
    ASSERT_NE(surface_.textAt(400, -72), nullptr);
    EXPECT_EQ(surface_.textAt(400, -72)->text, "PASS");
    EXPECT_EQ(surface_.textAt(400, -72)->color, rgb(0, 200, 0));
    // Switched off: no verdict.
    slot.checked = false;
    draw();
    EXPECT_EQ(surface_.textAt(400, -72), nullptr);
}

// The Measure window's channel: its edges as dotted vertical lines across
// the graticule at the points of their frequencies (80 MHz at point 251,
// 20 kHz a point), under the traces; an edge off the trace is left out, and
// the printed page shows none.
TEST_F(DrawTraceTest, TheMeasureChannelsEdgesAreDottedVerticalLines) {
    struct Case {
        const char* name;
        double lowerMHz, upperMHz;
        std::vector<double> xs;
    } cases[] = {
        {"one division around the centre", 79.5, 80.5, {226, 276}},
        {"between two points", 79.99, 80.03, {250.5, 252.5}},
        {"the lower edge below the span", 70, 80.1, {256}},
        {"both beyond the span", 60, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputs_.measureChannel = ChannelEdges {c.lowerMHz, c.upperMHz};
        draw();
        std::vector<RecordedCall> edges;
        for (const RecordedCall& call : surface_.callsOf(Kind::Line))
            if (call.color == kChannelEdgeColor) edges.push_back(call);
        ASSERT_EQ(edges.size(), c.xs.size());
        for (std::size_t k = 0; k < edges.size(); ++k) {
            EXPECT_NEAR(edges[k].points[0].x, c.xs[k], 1e-6);
            EXPECT_NEAR(edges[k].points[1].x, c.xs[k], 1e-6);
            EXPECT_EQ(edges[k].points[0].y, 0);
            EXPECT_EQ(edges[k].points[1].y, 1023);
            EXPECT_EQ(edges[k].style, LineStyle::Dotted);
        }
        // The traces come after the edges, drawn solid.
        const auto& calls = surface_.calls();
        const auto firstPolyline = std::find_if(calls.begin(), calls.end(),
                                                [](const RecordedCall& call) { return call.kind == Kind::Polyline; });
        ASSERT_NE(firstPolyline, calls.end());
        EXPECT_EQ(firstPolyline->style, LineStyle::Solid);
        for (auto it = firstPolyline; it != calls.end(); ++it) EXPECT_NE(it->color, kChannelEdgeColor);
    }

    RecordingSurface page(true);
    inputs_.measureChannel = ChannelEdges {79.5, 80.5};
    DrawTrace(page, inputs_, state_);
    for (const RecordedCall& call : page.calls()) EXPECT_NE(call.color, kChannelEdgeColor) << "not on paper";

    inputs_.measureChannel.reset();
    draw();
    for (const RecordedCall& call : surface_.calls()) EXPECT_NE(call.color, kChannelEdgeColor) << "window closed";
}

TEST_F(DrawTraceTest, TheVerdictNamesTheWorstPointOfBothLimits) {
    // DisplayTrace holds count n at point n. Limit 1, an upper line at
    // -80 dBm over 80..85 MHz, is crossed from 82.66 MHz on and worst at
    // point 498: 84.94 MHz, -71.015625 dBm, 8.984375 dB over. Limit 2, a
    // lower line at -105 dBm over 75..76 MHz, is crossed at lower
    // frequencies but by less: 4.84375 dB at 75 MHz (point 1).
    LimitSlot& upper = inputs_.limits[0];
    upper.checked = true;
    upper.selection = "mask";
    upper.points = {{80, -80}, {85, -80}};
    upper.role = LimitRole::Upper;
    LimitSlot& lower = inputs_.limits[1];
    lower.checked = true;
    lower.selection = "floor";
    lower.points = {{75, -105}, {76, -105}};
    lower.role = LimitRole::Lower;
    draw();
    EXPECT_EQ(textAt(400, -72), "FAIL 84.940MHZ +9.0dB");
    const LimitVerdict verdict = limitVerdict(inputs_, state_);
    EXPECT_DOUBLE_EQ(verdict.failMHz, 84.94);
    EXPECT_DOUBLE_EQ(verdict.excessDb, 8.984375);
    // Limit 2 alone: its worst point is its first.
    upper.checked = false;
    draw();
    EXPECT_EQ(textAt(400, -72), "FAIL 75.000MHZ +4.8dB");
}

TEST_F(DrawTraceTest, NoTraceBeforeTheFirstSweep) {
    // Before the first sweep DisplayTrace holds zeros: drawn, they would lie
    // on the graticule's bottom edge like a dead input.
    state_.TraceShown = false;
    inputs_.markers[0] = {true, TypedNumber::typed("80"), 0};
    draw();
    EXPECT_TRUE(surface_.callsOf(Kind::Polyline).empty());
    state_.TraceShown = true;
    draw();
    EXPECT_EQ(surface_.callsOf(Kind::Polyline).size(), 1u);
}

TEST_F(DrawTraceTest, PlayedRecordAnnotation) {
    inputs_.playback = {true, 0, 80, "1MHZ/DIV    ", -30, std::nullopt};
    state_.TraceRunning = true;
    draw();
    struct Expected {
        double x, y;
        const char* text;
    } expected[] = {
        {0, -37, "2nd Trace ->"},
        {105, -37, "RefLvl:-30dBm"},
        {0, -72, "CF :80MHz"},
        {105, -72, "Span   :1MHZ/DIV"},
    };
    for (const auto& e : expected) {
        const RecordedCall* c = surface_.textAt(e.x, e.y);
        ASSERT_NE(c, nullptr) << e.text;
        EXPECT_EQ(c->text, e.text);
        EXPECT_EQ(c->color, kPlay);
        EXPECT_EQ(c->pointSize, 9);
    }
    inputs_.playback.shownCenterFreqMHz = 80.0125;
    inputs_.playback.shownRefLevelDbm = 20;
    draw();
    EXPECT_EQ(textAt(0, -72), "CF :80.0125MHz");
    EXPECT_EQ(textAt(105, -37), "RefLvl:20dBm");
}

// On a German desktop the C library's locale has a decimal comma; the
// display's texts keep their points: the played record's centre, the
// marker table and the limit verdict.
TEST_F(DrawTraceTest, TextsKeepTheirPointsUnderADecimalCommaLocale) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    inputs_.playback = {true, 0, 80.0125, "1MHZ/DIV    ", -30, std::nullopt};
    state_.TraceRunning = true;
    // Point 252 holds count 252: -30 - 771 x 0.078125 = -90.234375 dBm.
    setMarker(3, "80.02");
    // As in ALimitWithARoleGivesAVerdict: the worst point over -80 dBm lies
    // at 84.94 MHz, 8.984375 dB over.
    LimitSlot& slot = inputs_.limits[0];
    slot.checked = true;
    slot.selection = "mask";
    slot.points = {{80, -80}, {85, -80}};
    slot.role = LimitRole::Upper;
    draw();
    EXPECT_EQ(textAt(0, -72), "CF :80.0125MHz");
    EXPECT_EQ(textAt(55, kRow3Y), " 80.02");
    EXPECT_EQ(textAt(155, kRow3Y), "-90.2");
    EXPECT_DOUBLE_EQ(state_.MarkerData[2].Freq, 80.02);
    EXPECT_EQ(textAt(400, -72), "FAIL 84.940MHZ +9.0dB");
}

TEST_F(DrawTraceTest, MarkerPictureReadoutAndMarkerData) {
    // Centre 80 MHz, 1 MHz per division: 0.02 MHz per point, 80 MHz at point 251.
    state_.DisplayTrace[251] = 895;   // 10 dB below the reference: -40 dBm
    state_.DisplayTrace[252] = 1100;  // above the reference: off the scale
    state_.DisplayTrace[0] = 1023;
    struct Case {
        const char* freq;
        bool visible;
        const char* freqText;   // at x 55, nullptr: none
        const char* levelText;  // at x 155
        double freq_MHz, level;
        DisplayPoint topLeft;  // of a visible picture
    } cases[] = {
        // Count 895 at reference -30: 895.125 counts high ((-40 + 30 + 80) x
        // 12.7875); the picture 5.5 left of point 251 and 40 above that.
        {"80", true, " 80", "-40.0", 80, -40, {245.5, 935.125}},
        // Count 1100 reads -30 + 77 x 0.078125, above the reference: the
        // height of a level off the scale is 99999, and the picture, 5.5 left
        // of point 252 and 40 above that, is out of sight but still visible.
        {"80.02", true, " 80.02", "-24.0", 80.02, -23.984375, {246.5, 100039}},
        {"74.98", false, nullptr, nullptr, 74.98, -30, {}},  // point 0 counts as outside
        {"85", false, nullptr, nullptr, 85, -30, {}},        // off the trace: reads point 0
        {"0", false, nullptr, nullptr, 0, -30, {}},
        {"", false, nullptr, nullptr, 0, -30, {}},
        {"-5", false, nullptr, nullptr, -5, -30, {}},
        {"abc", false, nullptr, nullptr, 0, -30, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("marker at \"") + c.freq + '"');
        setMarker(3, c.freq);
        const auto pictures = draw();
        EXPECT_EQ(pictures[2].visible, c.visible);
        EXPECT_DOUBLE_EQ(state_.MarkerData[2].Freq, c.freq_MHz);
        EXPECT_DOUBLE_EQ(state_.MarkerData[2].Level, c.level);
        EXPECT_EQ(textAt(55, kRow3Y), c.freqText ? c.freqText : "<none>");
        EXPECT_EQ(textAt(155, kRow3Y), c.levelText ? c.levelText : "<none>");
        if (c.visible) {
            EXPECT_EQ(pictures[2].topLeft.x, c.topLeft.x);
            EXPECT_NEAR(pictures[2].topLeft.y, c.topLeft.y, 1e-9);
            EXPECT_EQ(surface_.textAt(55, kRow3Y)->color, kText);
        }
        for (int other : {0, 1, 3, 4}) EXPECT_FALSE(pictures[std::size_t(other)].visible);
    }
}

TEST_F(DrawTraceTest, NoReadoutForAFrequencyOfZeroOrBelowInsideTheTrace) {
    inputs_.measure.center = CenterSetting::typed("1.000");  // the trace runs from -4.02 to 5.94 MHz
    for (const char* freq : {"0", "-1"}) {
        SCOPED_TRACE(freq);
        setMarker(1, freq);
        EXPECT_TRUE(draw()[0].visible);
        EXPECT_EQ(textAt(55, kRow1Y), "<none>");
        EXPECT_EQ(textAt(155, kRow1Y), "<none>");
    }
}

TEST_F(DrawTraceTest, MarkerOffKeepsItsValues) {
    state_.MarkerData[1] = {123.5, -55.5};
    inputs_.markers[1] = {false, TypedNumber::typed("80"), 0};
    const auto pictures = draw();
    EXPECT_FALSE(pictures[1].visible);
    EXPECT_EQ(state_.MarkerData[1].Freq, 123.5);
    EXPECT_EQ(state_.MarkerData[1].Level, -55.5);
    EXPECT_EQ(textAt(55, kRow2Y), "<none>");
}

TEST_F(DrawTraceTest, DbuReadsLevel107HigherAtTheSameHeight) {
    state_.DisplayTrace[251] = 895;
    setMarker(1, "80");
    // Both stand over point 251 at -40 dBm: 895.125 counts, the picture
    // 5.5 to the left and 40 above.
    const MarkerPicture inDbm = draw()[0];
    EXPECT_EQ(textAt(155, kRow1Y), "-40.0");
    ASSERT_TRUE(inDbm.visible);
    EXPECT_EQ(inDbm.topLeft.x, 245.5);
    EXPECT_NEAR(inDbm.topLeft.y, 935.125, 1e-9);

    state_.Settings.LevelUnit = "dBu";
    const MarkerPicture inDbu = draw()[0];
    EXPECT_EQ(textAt(155, kRow1Y), "67.0");
    EXPECT_DOUBLE_EQ(state_.MarkerData[0].Level, 67);
    ASSERT_TRUE(inDbu.visible);
    EXPECT_EQ(inDbu.topLeft.x, 245.5);
    EXPECT_NEAR(inDbu.topLeft.y, 935.125, 1e-9);
}

TEST_F(DrawTraceTest, DeltaReadoutsAgainstTheReferenceMarker) {
    state_.DisplayTrace[251] = 895;  // 80 MHz: -40 dBm
    state_.DisplayTrace[351] = 767;  // 82 MHz: -50 dBm
    struct Case {
        const char* name;
        std::array<MarkerSetting, 5> markers;
        double rowY;                     // the row of the marker whose delta readouts are checked
        std::vector<std::string> texts;  // at x 250, 315, 415; empty: none
    } cases[] = {
        {"marker 2 against marker 1",
         {{{true, TypedNumber::typed("80"), 0}, {true, TypedNumber::typed("82"), 1}}},
         kRow2Y,
         {"1", "2.000", "-10.0"}},
        {"marker 1 against marker 2",
         {{{true, TypedNumber::typed("80"), 2}, {true, TypedNumber::typed("82"), 0}}},
         kRow1Y,
         {"2", "-2.000", "10.0"}},
        {"itself", {{{true, TypedNumber::typed("80"), 1}}}, kRow1Y, {"1", "0.000", "0.0"}},
        {"reference off", {{{false, TypedNumber::typed("80"), 0}, {true, TypedNumber::typed("82"), 1}}}, kRow2Y, {}},
        {"reference outside the trace",
         {{{true, TypedNumber::typed("90"), 0}, {true, TypedNumber::typed("82"), 1}}},
         kRow2Y,
         {}},
        {"marker itself outside",
         {{{true, TypedNumber::typed("80"), 0}, {true, TypedNumber::typed("90"), 1}}},
         kRow2Y,
         {}},
        {"NONE", {{{true, TypedNumber::typed("80"), 0}, {true, TypedNumber::typed("82"), 0}}}, kRow2Y, {}},
        {"no marker 6", {{{true, TypedNumber::typed("80"), 0}, {true, TypedNumber::typed("82"), 6}}}, kRow2Y, {}},
        {"marker 5 as reference",
         {{{true, TypedNumber::typed("80"), 5}, {}, {}, {}, {true, TypedNumber::typed("82"), 0}}},
         kRow1Y,
         {"5", "-2.000", "10.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inputs_.markers = c.markers;
        draw();
        const double y = c.rowY;
        const std::vector<std::string> drawn {textAt(250, y), textAt(315, y), textAt(415, y)};
        if (c.texts.empty()) {
            EXPECT_EQ(drawn, (std::vector<std::string> {"<none>", "<none>", "<none>"}));
        } else {
            EXPECT_EQ(drawn, c.texts);
        }
    }
}

}  // namespace
