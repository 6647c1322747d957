// The screen in words: what DrawGrid and DrawTrace print, read back by
// summarizeScreen as a screen reader hears it.
#include "measurement_screen.h"
#include "recording_surface.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace rva::panel;
using namespace rvatest;

namespace {

// Each summary is made from recorded drawing calls, so a changed wording or drawing order in
// DrawGrid or DrawTrace fails these tests just as a change in summarizeScreen does.
class ScreenSummaryTest : public ::testing::Test {
protected:
    ScreenSummaryTest() {
        // Count n at point n: point 251 (80 MHz) reads -90.3 dBm.
        for (std::size_t n = 0; n < kTracePoints; ++n) state_.DisplayTrace[n] = std::int16_t(n);
    }
    ScreenSummary summarize() {
        RecordingSurface surface;
        // The fixed clock makes the time stamp the same on every run. The grid is drawn before the
        // trace, and the expected texts list the settings ahead of the markers for that reason.
        DrawGrid(surface, inputs_, state_, [] { return kDec1st2026; });
        DrawTrace(surface, inputs_, state_);
        std::vector<ScreenText> texts;
        // Only text calls count; lines and fills are left out. The first point of a call is passed
        // on as the text's position.
        for (const RecordedCall& c : surface.callsOf(RecordedCall::Kind::Text))
            texts.push_back({c.points.front(), c.text});
        return summarizeScreen(texts);
    }

    // Initialised before the constructor body runs, so the ramp written there is not overwritten.
    MeasurementState state_ = screenState();
    DrawInputs inputs_ = screenInputs();
};

TEST_F(ScreenSummaryTest, SaysWhatTheScreenShowsInTheOrderItIsDrawn) {
    struct Case {
        const char* what;
        std::function<void(MeasurementState&, DrawInputs&)> set;
        // Compared character for character, double blanks included. The time stamp is not part of
        // it and is checked on its own.
        const char* summary;
    };
    const std::vector<Case> cases {
        {"the settings", [](MeasurementState&, DrawInputs&) {},
         "REF LVL = -30 dBm; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  84.940MHz"},
        {"a silent analyzer, levels in dBu",
         [](MeasurementState& s, DrawInputs& in) {
             in.traceLive = false;
             s.Settings.LevelUnit = "dBu";
         },
         "TRACE NOT LIVE; REF LVL = 77 dBu; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; "
         "Stop:  84.940MHz"},
        {"two markers, the second against the first",
         [](MeasurementState& s, DrawInputs& in) {
             // With the reference at -30 dBm a count reads (count + 1) x 80 / 1024 - 110: 896 x
             // 0.078125 = 70 gives -40, and 768 gives -50.
             s.DisplayTrace[251] = 895;  // 80 MHz: -40 dBm
             s.DisplayTrace[351] = 767;  // 82 MHz: -50 dBm
             in.markers[0] = {true, TypedNumber::typed("80"), 0};
             // The last value names the marker to measure against, 0 for none: 82 - 80 = 2.000 MHz
             // and -50 - -40 = -10.0 dB.
             in.markers[1] = {true, TypedNumber::typed("82"), 1};
         },
         "REF LVL = -30 dBm; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  84.940MHz; "
         "Marker 1: 80 MHz, -40.0 dBm; Marker 2: 82 MHz, -50.0 dBm, delta to marker 1: 2.000 MHz -10.0 dB"},
        {"a marker in dBu",
         [](MeasurementState& s, DrawInputs& in) {
             s.DisplayTrace[251] = 895;
             // dBu lies 107 above dBm here: the reference -30 becomes 77 and the marker's -40
             // becomes 67.
             s.Settings.LevelUnit = "dBu";
             in.markers[2] = {true, TypedNumber::typed("80"), 0};
         },
         "REF LVL = 77 dBu; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  84.940MHz; "
         "Marker 3: 80 MHz, 67.0 dBu"},
        {"an upper limit crossed",
         [](MeasurementState&, DrawInputs& in) {
             in.limits[0].checked = true;
             in.limits[0].selection = "mask";
             // The ramp rises with frequency, so it is furthest over the flat limit at the last
             // point shown, 498: 499 x 0.078125 - 110 = -71.0 dBm at 84.940 MHz, 9.0 dB above -80.
             in.limits[0].points = {{80, -80}, {85, -80}};
             in.limits[0].role = LimitRole::Upper;
         },
         "REF LVL = -30 dBm; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  84.940MHz; "
         "FAIL 84.940MHZ +9.0dB"},
        {"a record played over the live trace",
         [](MeasurementState& s, DrawInputs& in) {
             in.playback = {true, 0, 80, "1MHZ/DIV    ", -30, std::nullopt};
             // With acquisition running the time stamp comes from the clock; playback alone would
             // show the record's own, here 0, and the check below would fail.
             s.TraceRunning = true;
         },
         "REF LVL = -30 dBm; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  84.940MHz; "
         "2nd Trace ->; RefLvl:-30dBm; CF :80MHz; Span   :1MHZ/DIV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh state and inputs for each case, or the markers, limits and units of one would show
        // up in the next.
        state_ = screenState();
        // The new state has lost the ramp. It must be refilled before the case's own changes,
        // which overwrite single points of it.
        for (std::size_t n = 0; n < kTracePoints; ++n) state_.DisplayTrace[n] = std::int16_t(n);
        inputs_ = screenInputs();
        c.set(state_, inputs_);
        const ScreenSummary summary = summarize();
        EXPECT_EQ(summary.text, c.summary);
        EXPECT_EQ(summary.timeStamp, "Dec. 01 / 2026  08:30:00");
    }
}

}  // namespace
