// DrawGrid on a recording surface: what it draws, where, in which colour
// and in which order, on a window and on the printer page.
#include "measurement_screen.h"
#include "recording_surface.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace rva::panel;
using namespace rvatest;
using Kind = RecordedCall::Kind;

namespace {

// Date values count days since 30 December 1899; 1 January 2000 is day
// 36526 (2 days to 1 January 1900, then 100 years with 24 leap days).
// 5 March 2001 14:03:09: 36526 + 366 + 31 + 28 + 4 = 36955 days, and
// 50589 of 86400 seconds.
constexpr double kMar5th2001 = 36955.58552083333;
// A fixed clock for DrawGrid, which takes the current time as a callable. With it the banner text
// does not depend on when the test runs.
double dec1st2026() { return kDec1st2026; }

// An expected text with the point it is drawn at. Colour and size are not in it, because
// expectTexts holds all its texts to the same text colour and size.
struct PlacedText {
    std::string text;
    double x, y;
};

// Shared setup for the DrawGrid tests: a test changes inputs_ or state_, draws, then looks into
// surface_. Both inputs and state persist from one draw to the next within a test, so table cases
// build on each other unless they set everything they depend on.
class DrawGridTest : public ::testing::Test {
protected:
    // Starts from a new surface each time, so a call recorded by an earlier draw cannot satisfy a
    // later check. The state is not reset, and DrawGrid itself writes to it.
    void draw(bool printerPage = false) {
        surface_ = RecordingSurface(printerPage);
        DrawGrid(surface_, inputs_, state_, dec1st2026);
    }
    void expectTexts(const std::vector<PlacedText>& expected) {
        for (const PlacedText& e : expected) {
            const RecordedCall* call = surface_.findText(e.text);
            // ASSERT in a helper function returns from the helper, not from the test. The
            // remaining texts of this list are skipped, but the calling test goes on.
            ASSERT_NE(call, nullptr) << "missing text \"" << e.text << '"';
            // Exact comparison without tolerance: a text has to stand precisely at the given
            // coordinates.
            EXPECT_EQ(call->points.front(), (DisplayPoint {e.x, e.y})) << e.text;
            EXPECT_EQ(call->color, kText) << e.text;
            EXPECT_EQ(call->pointSize, 9) << e.text;
        }
    }
    bool anyTextStartingWith(const std::string& prefix) const {
        // Held in a local so that begin and end below belong to the same container.
        const auto texts = surface_.callsOf(Kind::Text);
        // rfind with start position 0 can match nowhere but at the beginning, so a prefix further
        // along in a text does not count.
        return std::any_of(texts.begin(), texts.end(),
                           [&](const RecordedCall& c) { return c.text.rfind(prefix, 0) == 0; });
    }
    // The labels at x = -35, one per division from the top: 1035 less
    // 127.875 (1023 / 8) counts each.
    std::vector<std::string> levelLabels() const {
        std::vector<std::string> labels;
        // Multiples of 127.875 are exact in binary floating point, so these heights can be looked
        // up without tolerance. The last is 1035 - 1023 = 12.
        for (double y : {1035.0, 907.125, 779.25, 651.375, 523.5, 395.625, 267.75, 139.875, 12.0}) {
            const RecordedCall* c = surface_.textAt(-35, y);
            // A label that was not drawn leaves a marker in its place. The others keep their
            // positions in the list, and the failure message shows which division lacks its label.
            labels.push_back(c ? c->text : "<none>");
        }
        return labels;
    }

    // Not const, because drawing changes it: DrawGrid stores the time in TraceTime.
    MeasurementState state_ = screenState();
    DrawInputs inputs_ = screenInputs();
    RecordingSurface surface_;
};

TEST_F(DrawGridTest, AnnotationTextsAtTheirPlaces) {
    // Centre, span and RBW are given with blanks around them, which must be gone from the drawn
    // texts: " 80.000 " becomes "CF = 80.000MHZ".
    inputs_.measure = MeasureSetting::fromTexts({" 80.000 ", " 1MHZ/DIV ", " 220KHZ ", "-30"});
    draw();
    // The start and stop frequencies are not symmetric about the centre. The centre is point 251
    // and a division has 50 points, so at 1 MHz per division point 0 is 80 - 251 x 0.02 = 74.98
    // MHz and point 498 is 80 + 247 x 0.02 = 84.94 MHz.
    expectTexts({
        {"HALVORN RVA-236", 10, 1070},
        {"Dec. 01 / 2026  08:30:00", 320, 1070},
        {"[ dBm ]", -46, -60},
        {"CF = 80.000MHZ", 230, -3},
        {"SPAN = 1MHZ/DIV", 230, -37},
        {"RBW = 220KHZ", 230, -72},
        {"Start:  74.980MHz", 0, -3},
        {"Stop:  84.940MHz", 400, -3},
        {"MKR", 5, -128},
        {"Freq. (MHz)", 55, -128},
        {"Level", 155, -128},
        {"Delta MKR", 230, -128},
        {"Delta Freq.(MHz)", 305, -128},
        {"Delta Level", 405, -128},
        {" 1", 10, -178},
        {" 2", 10, -228},
        {" 3", 10, -278},
        {" 4", 10, -328},
        {" 5", 10, -378},
    });
    // With no sweep published the banner shows the clock's time, and that same value is left in
    // the state.
    EXPECT_EQ(state_.TraceTime, kDec1st2026);
}

TEST_F(DrawGridTest, StartAndStopFollowTheSpan) {
    // At 2 kHz per division a point is 0.00004 MHz: 80 - 251 x 0.00004 = 79.98996, shown as
    // 79.990. At 100 MHz per division it is 2 MHz: 80 - 502 = -422, so a start below zero is shown
    // as it comes, not clamped. A span of zero shows 0.000 at both ends instead of the centre.
    struct Case {
        const char* span;
        const char* start;
        const char* stop;
        const char* spanText;
    } cases[] = {
        {"2KHZ/DIV", "Start:  79.990MHz", "Stop:  80.010MHz", "SPAN = 2KHZ/DIV"},
        {"0HZ/DIV", "Start:  0.000MHz", "Stop:  0.000MHz", "SPAN = 0HZ/DIV"},
        {"100MHZ/DIV", "Start:  -422.000MHz", "Stop:  574.000MHz", "SPAN = 100MHZ/DIV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        // Replaces just the span; the centre stays at 80 MHz for all cases.
        inputs_.measure.span = SpanSetting::fromText(c.span);
        draw();
        expectTexts({{c.start, 0, -3}, {c.stop, 400, -3}, {c.spanText, 230, -37}});
    }
}

TEST_F(DrawGridTest, LevelScaleInDbmAndDbu) {
    // Nine labels cover eight divisions of 10 dB down from the reference, each right-aligned to
    // four characters. In dBu each label is 107 higher: reference 20 gives 127 at the top, and
    // reference -30 gives -110 + 107 = -3 at the bottom.
    struct Case {
        const char* ref;
        const char* unit;
        std::vector<std::string> labels;
        const char* unitLabel;
    } cases[] = {
        {"20", "dBm", {"  20", "  10", "   0", " -10", " -20", " -30", " -40", " -50", " -60"}, "[ dBm ]"},
        {"20", "dBu", {" 127", " 117", " 107", "  97", "  87", "  77", "  67", "  57", "  47"}, "[ dBu ]"},
        {"-30", "dBm", {" -30", " -40", " -50", " -60", " -70", " -80", " -90", "-100", "-110"}, "[ dBm ]"},
        {"-30", "dBu", {"  77", "  67", "  57", "  47", "  37", "  27", "  17", "   7", "  -3"}, "[ dBu ]"},
        {"0", "  dBm  ", {"   0", " -10", " -20", " -30", " -40", " -50", " -60", " -70", " -80"}, "[ dBm ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + c.unit);
        // The reference level is in dBm in all cases, also when the scale is labelled in dBu.
        inputs_.measure.refLevel = RefLevelSetting::fromText(c.ref);
        state_.Settings.LevelUnit = c.unit;  // stored padded to 20 characters
        draw();
        EXPECT_EQ(levelLabels(), c.labels);
        // The unit label is drawn without the blanks around the stored unit, as the last case
        // shows with blanks on both sides.
        expectTexts({{c.unitLabel, -46, -60}});
    }
}

TEST_F(DrawGridTest, WindowFillsTheGraticuleAndThePrinterPageLeavesItWhite) {
    draw(false);
    auto fills = surface_.callsOf(Kind::FillRect);
    // The count is asserted because the lines below index into the list.
    ASSERT_EQ(fills.size(), 3u);
    // The graticule is filled first and the two annotation areas after it. Those areas begin a few
    // counts outside the graticule, at 1027 and -5, so they do not cover its frame at 1023 and 0.
    EXPECT_EQ(fills[0].points, (std::vector<DisplayPoint> {{0, 0}, {498, 1023}}));
    EXPECT_EQ(fills[0].color, kBackground);
    EXPECT_EQ(fills[1].points, (std::vector<DisplayPoint> {{-1, 1100}, {500, 1027}}));
    EXPECT_EQ(fills[2].points, (std::vector<DisplayPoint> {{-1, -5}, {500, -430}}));
    EXPECT_EQ(fills[1].color, kBase);
    EXPECT_EQ(fills[2].color, kBase);

    // On the page the two areas are white and reach further out, to 2000 and -1000 instead of 1100
    // and -430. Their inner edges stay the same.
    draw(true);
    fills = surface_.callsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u) << "no graticule fill on paper";
    EXPECT_EQ(fills[0].points, (std::vector<DisplayPoint> {{-1, 2000}, {500, 1027}}));
    EXPECT_EQ(fills[1].points, (std::vector<DisplayPoint> {{-1, -5}, {500, -1000}}));
    EXPECT_EQ(fills[0].color, rgb(255, 255, 255));
    EXPECT_EQ(fills[1].color, rgb(255, 255, 255));

    // The frame does not depend on the target: same rectangle and same colour on window and page.
    for (bool page : {false, true}) {
        draw(page);
        const auto frames = surface_.callsOf(Kind::OutlineRect);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].points, (std::vector<DisplayPoint> {{0, 0}, {498, 1023}}));
        EXPECT_EQ(frames[0].color, kGrid);
        EXPECT_NE(surface_.findText("Delta Level"), nullptr) << "the page gets the table header too";
    }
}

TEST_F(DrawGridTest, GridLinesEveryFiftyPointsAndEvery128Counts) {
    draw();
    // 49.8 points and 127.875 counts per division, rounded to 50 and 128;
    // no line at x = 500 or y = 1024, outside the graticule.
    const std::vector<std::pair<DisplayPoint, DisplayPoint>> expected {
        {{0, 0}, {0, 1023}},     {{50, 0}, {50, 1023}},   {{100, 0}, {100, 1023}}, {{150, 0}, {150, 1023}},
        {{200, 0}, {200, 1023}}, {{250, 0}, {250, 1023}}, {{300, 0}, {300, 1023}}, {{350, 0}, {350, 1023}},
        {{400, 0}, {400, 1023}}, {{450, 0}, {450, 1023}}, {{0, 0}, {498, 0}},      {{0, 128}, {498, 128}},
        {{0, 256}, {498, 256}},  {{0, 384}, {498, 384}},  {{0, 512}, {498, 512}},  {{0, 640}, {498, 640}},
        {{0, 768}, {498, 768}},  {{0, 896}, {498, 896}},
    };

    // Collected in drawing order and compared as a whole: first the ten vertical lines from left
    // to right, then the eight horizontal ones from the bottom up. An extra line, or the same
    // lines in another order, fails.
    std::vector<std::pair<DisplayPoint, DisplayPoint>> drawn;
    for (const RecordedCall& c : surface_.callsOf(Kind::Line)) {
        // No limit line is drawn in this setup, so each recorded line has to be a solid one in the
        // grid colour.
        EXPECT_EQ(c.color, kGrid);
        EXPECT_EQ(c.style, LineStyle::Solid);
        drawn.push_back({c.points[0], c.points[1]});
    }
    EXPECT_EQ(drawn, expected);
}

// Limit lines are drawn before the annotation areas are filled, so whatever part of a line runs
// into those areas is painted over. Moving this step after the fills would let limits cross the
// texts.
TEST_F(DrawGridTest, LimitLinesDottedSlotOneThenSlotTwoBeforeTheAreasAreCovered) {
    // Three points give two segments, so the two slots together produce four lines.
    const std::vector<LimitPoint> mask {{76, -60}, {80, -40}, {84, -60}};
    inputs_.limits[0] = {true, "mask", mask, kLimit1Color};
    inputs_.limits[1] = {true, "mask", mask, kLimit2Color};
    draw();

    const auto& calls = surface_.calls();
    // The first switch to dotted marks the start of the limit step; what comes before it is the
    // background and the grid.
    const auto dotted = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& c) {
        return c.kind == Kind::SetLineStyle && c.style == LineStyle::Dotted;
    });
    ASSERT_NE(dotted, calls.end());
    // Looks for the next style change of any kind and checks its style afterwards, so a change to
    // something other than solid is reported instead of skipped.
    const auto solid =
        std::find_if(dotted + 1, calls.end(), [](const RecordedCall& c) { return c.kind == Kind::SetLineStyle; });
    ASSERT_NE(solid, calls.end());
    EXPECT_EQ(solid->style, LineStyle::Solid);

    std::vector<Color> colors;
    for (auto it = dotted + 1; it != solid; ++it) {
        // Between the two style changes nothing but lines may be recorded; a fill or text there
        // would mean another step has moved in between.
        ASSERT_EQ(it->kind, Kind::Line);
        EXPECT_EQ(it->style, LineStyle::Dotted);
        colors.push_back(it->color);
    }
    // Both slots hold the same points, so the colour is what tells them apart and proves that slot
    // one is drawn first.
    EXPECT_EQ(colors, (std::vector<Color> {kLimit1Color, kLimit1Color, kLimit2Color, kLimit2Color}));
    // 76 MHz is point 51 at centre 80 and 1 MHz per division; -60 dBm is 50 dB over the bottom (-110 dBm).
    EXPECT_NEAR((dotted + 1)->points[0].x, 51, 1e-9);
    EXPECT_NEAR((dotted + 1)->points[0].y, 639.375, 1e-9);  // 50 dB x 12.7875 counts per dB

    // Grid lines come before the limit lines, the annotation areas after them.
    EXPECT_TRUE(std::none_of(calls.begin(), dotted, [](const RecordedCall& c) { return c.kind == Kind::Text; }));
    // The search starts after the limit step. The graticule's own fill lies before it and must not
    // be mistaken for an annotation area.
    const auto firstCover =
        std::find_if(solid, calls.end(), [](const RecordedCall& c) { return c.kind == Kind::FillRect; });
    ASSERT_NE(firstCover, calls.end());
    EXPECT_EQ(firstCover->color, kBase);
    // Ending on a text means that no fill comes after the annotations to hide them.
    EXPECT_EQ(calls.back().kind, Kind::Text);
}

TEST_F(DrawGridTest, LimitSlotDrawsOnlyWhenCheckedWithAFileAndAPair) {
    // Three conditions have to hold together: the slot is checked, its selection is not NONE, and
    // it has at least two points. Each case after the first breaks one of them.
    struct Case {
        const char* name;
        bool checked;
        const char* selection;
        std::vector<LimitPoint> points;
        std::size_t lines;
    } cases[] = {
        {"checked with a file", true, "mask", {{76, -60}, {84, -60}}, 1},
        {"selector shows NONE", true, "NONE", {{76, -60}, {84, -60}}, 0},
        {"not checked", false, "mask", {{76, -60}, {84, -60}}, 0},
        {"a single point", true, "mask", {{76, -60}}, 0},
        {"no points", true, "mask", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns the whole slot, so nothing is left over from the case before.
        inputs_.limits[0] = {c.checked, c.selection, c.points, kLimit1Color};
        draw();
        std::size_t limitLines = 0;
        // The grid is solid, so the dotted style identifies limit segments; each comparison adds 0
        // or 1.
        for (const RecordedCall& l : surface_.callsOf(Kind::Line)) limitLines += l.style == LineStyle::Dotted;
        EXPECT_EQ(limitLines, c.lines);
        EXPECT_NE(surface_.findText(" 5"), nullptr) << "drawing goes on after the limit step";
        // The last style set has to be solid, also when no segment was drawn, or what is drawn
        // next would come out dotted. Calling back() relies on each case recording at least one
        // style change.
        EXPECT_EQ(surface_.callsOf(Kind::SetLineStyle).back().style, LineStyle::Solid);
    }
}

TEST_F(DrawGridTest, AveragingCountWhileFillingThenTheFullCount) {
    // The settings and the running average each hold a count, and both are set to 8 so that they
    // agree here.
    state_.Settings.AverageCount = 8;
    state_.Average.restart(8);
    const RunningAverage::Sweep sweep {};
    // Adds empty sweeps to the average; the sweep's content does not matter for the count.
    auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) state_.Average.add(sweep, state_.DisplayTrace);
    };
    // The ticks are added to those of earlier cases: 3, then 3 + 5 = 8, then 10. The order of the
    // cases therefore matters, and the last two still have a full average when the text has to be
    // absent.
    struct Case {
        int ticks;
        bool averageOn, running;
        const char* text;  // nullptr: no averaging text
    } cases[] = {
        {3, true, true, "Avg = 3"}, {5, true, true, "Avg = 8"},  // 8 sweeps: full, although AvgIndex is back at 0
        {2, true, true, "Avg = 8"},                              // 10 sweeps
        {0, true, false, nullptr},                               // averaging while acquisition is stopped
        {0, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        tick(c.ticks);
        state_.AverageOn = c.averageOn;
        state_.TraceRunning = c.running;
        draw();
        if (c.text) {
            expectTexts({{c.text, 400, -37}});
        } else {
            EXPECT_FALSE(anyTextStartingWith("Avg"));
        }
    }
}

TEST_F(DrawGridTest, AveragingCountIsTheCountInUseWhateverTheRecordHolds) {
    // A state file can hold any count: the average uses at least 1 (and at
    // most 32767), and the screen shows what it uses.
    const std::pair<std::int16_t, const char*> cases[] = {{0, "Avg = 1"}, {-5, "Avg = 1"}, {1, "Avg = 1"}};
    // The count is shown when averaging and acquisition are both on, so both are needed for any
    // text to appear.
    state_.AverageOn = true;
    state_.TraceRunning = true;
    for (const auto& [stored, text] : cases) {
        SCOPED_TRACE(stored);
        // The record keeps the raw value, such as -5, while the average limits its own copy.
        // Drawing the stored number would show "Avg = -5".
        state_.Settings.AverageCount = stored;
        state_.Average.restart(stored);
        state_.Average.add(RunningAverage::Sweep {}, state_.DisplayTrace);
        // A second sweep goes past a count of 1, so the text has to stay at 1 instead of counting
        // on to 2.
        state_.Average.add(RunningAverage::Sweep {}, state_.DisplayTrace);
        draw();
        expectTexts({{text, 400, -37}});
    }
}

TEST_F(DrawGridTest, TraceNotLiveIsMarkedInRedAboveTheGraticule) {
    // The fixture's inputs describe a live trace, which must not carry the mark.
    draw();
    EXPECT_EQ(surface_.findText("TRACE NOT LIVE"), nullptr);
    inputs_.traceLive = false;
    draw();
    const RecordedCall* mark = surface_.findText("TRACE NOT LIVE");
    ASSERT_NE(mark, nullptr);
    // The mark stands in the banner row between the model name at x = 10 and the time stamp at x =
    // 320.
    EXPECT_EQ(mark->points.front(), (DisplayPoint {170, 1070}));
    EXPECT_EQ(mark->color, rgb(255, 48, 48));
    // The time stamp keeps its place beside it.
    EXPECT_NE(surface_.findText("Dec. 01 / 2026  08:30:00"), nullptr);
}

TEST_F(DrawGridTest, TimeStampIsTheShownSweepsOrNowUnlessPlaybackShowsARecordWhileStopped) {
    // Set for all cases, so those without playback also show that this time is ignored unless
    // playback is on.
    inputs_.playback.indexTimeStamp = kMar5th2001;
    // 5 March 2001, 14:05:00 and 14:07:00.
    const double liveAt = kMar5th2001 + 111.0 / 86400;
    const double pickedAt = kMar5th2001 + 231.0 / 86400;
    // Playback while stopped takes the playback index's time. Otherwise a live sweep gives its
    // time while running and a picked record gives its time while stopped; the remaining
    // combinations fall back to the clock.
    struct Case {
        const char* name;
        bool playing;
        bool running;
        std::optional<SweepOrigin> shown;
        const char* banner;
    } cases[] = {
        {"nothing shown, stopped", false, false, std::nullopt, "Dec. 01 / 2026  08:30:00"},
        {"nothing shown, running", false, true, std::nullopt, "Dec. 01 / 2026  08:30:00"},
        {"a live sweep, running", false, true, SweepOrigin::Live, "Mar. 05 / 2001  14:05:00"},
        {"a live sweep, stopped", false, false, SweepOrigin::Live, "Dec. 01 / 2026  08:30:00"},
        {"a picked record, stopped", false, false, SweepOrigin::Picked, "Mar. 05 / 2001  14:07:00"},
        {"a picked record, running", false, true, SweepOrigin::Picked, "Dec. 01 / 2026  08:30:00"},
        {"playback, stopped", true, false, SweepOrigin::Replayed, "Mar. 05 / 2001  14:03:09"},
        {"playback, running", true, true, SweepOrigin::Live, "Mar. 05 / 2001  14:05:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, because a sweep published in one case would otherwise still
        // be shown in the next.
        MeasurementState state = screenState();
        if (c.shown) {
            // Three different times tell the sources apart. The replayed sweep carries 14:07:00,
            // so the 14:03:09 expected for stopped playback can come from nowhere but the playback
            // index.
            const double at = *c.shown == SweepOrigin::Live ? liveAt : pickedAt;
            state.sweeps.publish(std::make_shared<const SweepValue>(SweepValue {{}, {}, at, *c.shown}));
        }
        state.TraceRunning = c.running;
        inputs_.playback.playing = c.playing;
        surface_ = RecordingSurface(false);
        // Called directly because draw() would use the fixture's state_ instead of this case's
        // own.
        DrawGrid(surface_, inputs_, state, [] { return kDec1st2026; });
        expectTexts({{c.banner, 320, 1070}});
    }
}

// The two parts of DrawGrid other than the clock draw the same calls whenever gridLayerKey is the same: for each
// change, the key changes exactly when those calls do (a key that misses an
// input would keep a stale picture; one that holds a per-sweep input would
// draw it again every sweep).
TEST_F(DrawGridTest, TheLayerKeyChangesExactlyWhenTheLayersCallsDo) {
    // Turns each recorded call into one string so that two drawings can be compared with a plain
    // !=. Coordinates enter with the six decimals that std::to_string writes.
    auto layerCalls = [this] {
        RecordingSurface layer;
        DrawGridBase(layer, inputs_, state_);
        DrawGridAnnotations(layer, inputs_, state_);
        std::vector<std::string> calls;
        for (const RecordedCall& c : layer.calls()) {
            std::string call = std::to_string(int(c.kind)) + " " + std::to_string(c.color) + " " +
                               std::to_string(int(c.style)) + " " + c.text;
            for (const DisplayPoint& p : c.points) call += " " + std::to_string(p.x) + "," + std::to_string(p.y);
            calls.push_back(call);
        }
        return calls;
    };
    // Both slots get points up front but stay switched off, so the steps below can test checking,
    // file, points and colour one at a time.
    inputs_.limits[0].points = {{70, -60}, {80, -40}, {90, -60}};
    inputs_.limits[1].points = {{75, -50}, {85, -50}};
    // A count of 4 leaves room for the step that adds a sweep. With the average already full,
    // another sweep would not change the shown number.
    state_.Average.restart(4);

    // One step of a sequence: what it does to inputs and state, and whether the two layer parts
    // should then draw something different.
    struct Change {
        const char* what;
        std::function<void(DrawInputs&, MeasurementState&)> apply;
        bool layerChanges;
    };
    // The steps build on each other and are never undone, so their order is part of the test.
    // Choosing limit 1's file changes the picture because the step before checked the slot, and
    // the extra sweep shows because averaging and acquisition are on by then. A new entry has to
    // fit the state reached at its place.
    const std::vector<Change> changes {
        {"a new trace", [](DrawInputs&, MeasurementState& s) { s.DisplayTrace.fill(700); }, false},
        {"the trace colour", [](DrawInputs&, MeasurementState& s) { s.CurrentTraceColor = rgb(1, 2, 3); }, false},
        {"the time stamp's clock", [](DrawInputs& in, MeasurementState&) { in.playback.indexTimeStamp = 1; }, false},
        {"a marker",
         [](DrawInputs& in, MeasurementState&) {
             // Markers are drawn by DrawTrace, so switching one on must leave both the layer and
             // its key alone.
             in.markers[0] = {true, TypedNumber::typed("80"), 0};
         },
         false},
        {"the centre text",
         [](DrawInputs& in, MeasurementState&) { in.measure.center = CenterSetting::typed("90.000"); }, true},
        {"the span text",
         [](DrawInputs& in, MeasurementState&) { in.measure.span = SpanSetting::fromText("2MHZ/DIV"); }, true},
        {"the RBW text", [](DrawInputs& in, MeasurementState&) { in.measure.rbw = RbwSetting::fromText("3KHZ"); },
         true},
        {"the reference level",
         [](DrawInputs& in, MeasurementState&) { in.measure.refLevel = RefLevelSetting::fromText("0"); }, true},
        {"level unit dBu", [](DrawInputs&, MeasurementState& s) { s.Settings.LevelUnit = "dBu"; }, true},
        {"level unit dBu with trailing blanks",
         [](DrawInputs&, MeasurementState& s) { s.Settings.LevelUnit = "dBu  "; }, false},
        {"limit 1 on without a file", [](DrawInputs& in, MeasurementState&) { in.limits[0].checked = true; }, false},
        {"limit 1's file chosen", [](DrawInputs& in, MeasurementState&) { in.limits[0].selection = "mask"; }, true},
        {"another file with the same points",
         [](DrawInputs& in, MeasurementState&) { in.limits[0].selection = "copy"; }, false},
        {"limit 1 judged as upper", [](DrawInputs& in, MeasurementState&) { in.limits[0].role = LimitRole::Upper; },
         false},
        {"limit 1's points", [](DrawInputs& in, MeasurementState&) { in.limits[0].points[1].Level = -35; }, true},
        {"limit 2 points while it is off",
         [](DrawInputs& in, MeasurementState&) { in.limits[1].points[0].Level = -55; }, false},
        {"limit 2 on with a file",
         [](DrawInputs& in, MeasurementState&) {
             // Slot 2 was off until here, so this step also brings in the points changed while it
             // was off.
             in.limits[1].checked = true;
             in.limits[1].selection = "line";
         },
         true},
        {"limit 2's colour", [](DrawInputs& in, MeasurementState&) { in.limits[1].color = rgb(9, 9, 9); }, true},
        {"averaging on while stopped", [](DrawInputs&, MeasurementState& s) { s.AverageOn = true; }, false},
        {"acquisition runs: the count shows", [](DrawInputs&, MeasurementState& s) { s.TraceRunning = true; }, true},
        {"one more sweep in the average",
         [](DrawInputs&, MeasurementState& s) {
             // The average writes its result to the second argument. A scratch array takes it, so
             // that DisplayTrace is not input and output at once.
             RunningAverage::Sweep display {};
             s.Average.add(s.DisplayTrace, display);
         },
         true},
        {"not live", [](DrawInputs& in, MeasurementState&) { in.traceLive = false; }, true},
        {"the text colour", [](DrawInputs&, MeasurementState& s) { s.Settings.TextColor = rgb(7, 7, 7); }, true},
        {"the grid colour", [](DrawInputs&, MeasurementState& s) { s.Settings.GridColor = rgb(7, 7, 8); }, true},
        {"the background colour", [](DrawInputs&, MeasurementState& s) { s.Settings.BackgroundColor = rgb(7, 8, 8); },
         true},
        {"the annotation areas' colour", [](DrawInputs&, MeasurementState& s) { s.Settings.BaseColor = rgb(8, 8, 8); },
         true},
        {"the grid step", [](DrawInputs&, MeasurementState& s) { s.PointsPerDiv = 60; }, true},
        {"the level step", [](DrawInputs&, MeasurementState& s) { s.CountsPerDiv = 100; }, true},
        {"playback over the live trace", [](DrawInputs& in, MeasurementState&) { in.playback.playing = true; }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Calls and key are taken just before the change, so each step is judged against the state
        // the previous one left, not against the start.
        const std::vector<std::string> callsBefore = layerCalls();
        const GridLayerKey keyBefore = gridLayerKey(inputs_, state_);
        c.apply(inputs_, state_);
        // Checks the table's expectation against what is really drawn. If this fails alone, the
        // drawing or the table is off; if the next check fails alone, the key is.
        EXPECT_EQ(layerCalls() != callsBefore, c.layerChanges);
        EXPECT_EQ(gridLayerKey(inputs_, state_) != keyBefore, c.layerChanges);
    }
}

}  // namespace
