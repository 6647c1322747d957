// Working on the display without a window: what a click, a band, a span
// step, the menu's actions and "Set band..." change in the controls, and
// what reaches the library (the fake librva236.so) while acquiring and
// while stopped. The sweep is centre 80.000 MHz at "1MHZ/DIV": point n at
// 74.98 + n x 0.02 MHz.
#include "frame_bytes.h"
#include "panel_logic_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace rvatest;

std::vector<std::uint8_t> daFrame(const char* centerKHz6, int spanCode, int level) {
    return FrameBytes().header(centerKHz6, static_cast<std::uint8_t>(spanCode), 3, "220KHZ ").allPoints(level).bytes;
}

const std::string kNotAFrequency =
    " is not a frequency.\nType a number in MHz, or with its unit: 433.92, 433.92M, 433920k, 433920 kHz or "
    "0.43392G (a point before the decimals).";

class DisplayLogic : public PanelLogicFixture {
protected:
    void SetUp() override {
        PanelLogicFixture::SetUp();
        startUp();
        showSweep();
    }
    // Centre 80 MHz at 1 MHz/div, as the controls show it.
    void showSweep() {
        typeCentre("80.000");
        putArrows(Spin::Span, 9);
    }
    // Start pressed against an analyzer reporting 80 MHz at 1 MHz/div,
    // the log then cleared.
    void startAcquiring() {
        fake_.queueFrame(daFrame("080000", 9, 100));
        fake_.queueFrame(daFrame("080000", 9, 101));
        logic_->acquisition().cmdStart_Click();
        settle();
        ASSERT_TRUE(state_.TraceRunning);
        fake_.reset();
    }
    DisplayActions& display() { return logic_->display(); }
    void markerAt(int i, const std::string& text) {
        logic_->markers().setText(i, text);
        logic_->markers().setOn(i, true);
    }
};

TEST_F(DisplayLogic, WhileStoppedAGestureChangesOnlyTheTexts) {
    struct Case {
        const char* gesture;
        std::function<void(DisplayActions&)> act;
        const char* center;
        const char* span;
    };
    const Case cases[] = {
        {"band from 80 to 81 MHz", [](DisplayActions& d) { d.bandDragged(251, 301); }, "80.500", "100KHZ/DIV"},
        {"band dragged leftward", [](DisplayActions& d) { d.bandDragged(301, 251); }, "80.500", "100KHZ/DIV"},
        {"band past the left edge", [](DisplayActions& d) { d.bandDragged(-30, 1); }, "74.990", "2KHZ/DIV"},
        {"wheel up at 81 MHz", [](DisplayActions& d) { d.spanStepped(301, +1); }, "80.500", "500KHZ/DIV"},
        {"wheel down at 81 MHz", [](DisplayActions& d) { d.spanStepped(301, -1); }, "79.000", "2MHZ/DIV"},
        {"two notches up", [](DisplayActions& d) { d.spanStepped(251, +2); }, "80.000", "200KHZ/DIV"},
        {"marker 1 to centre", [](DisplayActions& d) { d.markerToCenter(); }, "81.500", "1MHZ/DIV"},
        {"set band", [](DisplayActions& d) { EXPECT_TRUE(d.setBand("433.92M", "434.92 MHz")); }, "434.420",
         "100KHZ/DIV"},
        {"set band in other units", [](DisplayActions& d) { EXPECT_TRUE(d.setBand("433920k", "0.43492G")); }, "434.420",
         "100KHZ/DIV"},
        {"set band near 0 MHz", [](DisplayActions& d) { EXPECT_TRUE(d.setBand("0", "4")); }, "2.500", "500KHZ/DIV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        showSweep();
        markerAt(0, "81.5");
        fake_.reset();
        c.act(display());
        settle(2000);
        EXPECT_EQ(view_.center, c.center);
        EXPECT_EQ(view_.shown[Selector::Span], c.span);
        EXPECT_EQ(fake_.calls(), "") << "nothing is sent while stopped";
        EXPECT_FALSE(state_.EditPending);
        EXPECT_TRUE(presenter_.messages.empty());
    }
}

TEST_F(DisplayLogic, WhileAcquiringTheCentreIsSentFirstThenTheSpanEachConfirmed) {
    startAcquiring();
    fake_.queueFrame(daFrame("080500", 9, 1));  // the centre confirmed
    fake_.queueFrame(daFrame("080500", 6, 2));  // then the span
    display().bandDragged(251, 301);
    EXPECT_EQ(view_.center, "80.500");
    EXPECT_EQ(view_.shown[Selector::Span], "100KHZ/DIV");
    EXPECT_TRUE(state_.EditPending) << "no refresh may show the old settings meanwhile";
    EXPECT_EQ(view_.interval, 0);
    settle(1000);
    EXPECT_EQ(fake_.calls(), "SETFREQ(80500)\n" + kFetch + "SETSPAN(6)\n" + kFetch);
    EXPECT_EQ(view_.interval, 100) << "acquisition goes on";
    EXPECT_FALSE(state_.EditPending);
    EXPECT_EQ(logic_->settings().pending(), 0u);

    // Only what differs from the analyzer's report is sent: a span step at
    // the centre point leaves the centre, a marker put in the centre the span.
    fake_.reset();
    fake_.queueFrame(daFrame("080500", 5, 3));
    display().spanStepped(251, +1);
    settle(1000);
    EXPECT_EQ(fake_.calls(), "SETSPAN(5)\n" + kFetch);
    fake_.reset();
    markerAt(2, "80.52");
    display().chooseMarker(2);
    fake_.queueFrame(daFrame("080520", 5, 4));
    display().markerToCenter();
    settle(1000);
    EXPECT_EQ(view_.center, "80.520");
    EXPECT_EQ(fake_.calls(), "SETFREQ(80520)\n" + kFetch);
}

TEST_F(DisplayLogic, AViewChosenWhileOneIsSentIsSentAfterIt) {
    startAcquiring();
    link_.held = true;
    display().spanStepped(251, +1);  // 500KHZ/DIV on its way
    display().spanStepped(251, +1);  // 200KHZ/DIV meanwhile
    EXPECT_EQ(view_.shown[Selector::Span], "200KHZ/DIV");
    EXPECT_EQ(logic_->settings().pending(), 1u) << "one sender at a time";
    fake_.queueFrame(daFrame("080000", 8, 1));
    fake_.queueFrame(daFrame("080000", 7, 2));
    link_.held = false;
    drain();
    settle(1000);
    drain();
    EXPECT_EQ(fake_.calls(), "SETSPAN(8)\n" + kFetch + "SETSPAN(7)\n" + kFetch);
    EXPECT_EQ(view_.interval, 100);
    EXPECT_FALSE(state_.EditPending);
}

TEST_F(DisplayLogic, SetBandRefusesWhatIsNotABand) {
    struct Case {
        const char* start;
        const char* stop;
        std::string message;
    };
    const Case cases[] = {
        {"433,92", "434", "\"433,92\"" + kNotAFrequency},
        {"433.92", "5 dBm", "\"5 dBm\"" + kNotAFrequency},
        {"", "434", "\"\"" + kNotAFrequency},
        {"434", "433", "The start frequency must be below the stop frequency."},
        {"434", "434M", "The start frequency must be below the stop frequency."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " .. " << c.stop);
        presenter_.messages.clear();
        EXPECT_FALSE(display().setBand(c.start, c.stop));
        ASSERT_EQ(presenter_.messages.size(), 1u);
        EXPECT_EQ(presenter_.messages[0].text, c.message);
        EXPECT_EQ(presenter_.messages[0].title, "Set band");
        EXPECT_EQ(view_.center, "80.000");
        EXPECT_EQ(view_.shown[Selector::Span], "1MHZ/DIV");
    }
    presenter_.messages.clear();
}

TEST_F(DisplayLogic, TheMarkerGesturesMoveTheChosenMarker) {
    std::vector<int> chosen;
    display().setOnChosen([&](int i) { chosen.push_back(i); });
    // Marker 1 until another is chosen.
    display().clicked(301);
    EXPECT_EQ(view_.markers[0], "81.000");
    EXPECT_TRUE(view_.on[0]);
    display().chooseMarker(2);
    EXPECT_EQ(chosen, std::vector<int> {2});
    display().clicked(351.4);
    EXPECT_EQ(view_.markers[2], "82.000");
    EXPECT_TRUE(view_.on[2]);

    // Peaks at points 100 (76.980 MHz) and 300 (80.980 MHz).
    state_.DisplayTrace.fill(10);
    state_.DisplayTrace[100] = 500;
    state_.DisplayTrace[300] = 700;
    display().nextPeak(-1);
    EXPECT_EQ(view_.markers[2], "80.980");
    display().nextPeak(-1);
    EXPECT_EQ(view_.markers[2], "76.980");
    display().nextPeak(-1);
    EXPECT_EQ(view_.markers[2], "76.980") << "no peak further left";
    display().nextPeak(+1);
    EXPECT_EQ(view_.markers[2], "80.980");
    // A marker that is off searches from the edge.
    logic_->markers().setOn(3, false);
    display().chooseMarker(3);
    display().nextPeak(-1);
    EXPECT_EQ(view_.markers[3], "80.980");
    EXPECT_TRUE(view_.on[3]);

    // Peak is cmdPeak's: marker 1 on the highest point.
    display().peak();
    EXPECT_EQ(view_.markers[0], "80.9800");
    EXPECT_EQ(view_.markers[3], "80.980");

    // A marker that is off is not put in the centre.
    logic_->markers().setOn(4, false);
    display().chooseMarker(4);
    display().markerToCenter();
    EXPECT_EQ(view_.center, "80.000");
}

TEST_F(DisplayLogic, ZeroSpanAndTrackingGeneratorModeLeaveWhatTheyCannotShow) {
    // Zero span has no frequency axis: no marker from a click, no band.
    putArrows(Spin::Span, 0);
    display().clicked(301);
    display().bandDragged(251, 301);
    EXPECT_EQ(view_.markers[0], "");
    EXPECT_EQ(view_.shown[Selector::Span], "0HZ/DIV");
    // In TG mode the settings' controls are off; a marker still moves.
    putArrows(Spin::Span, 9);
    state_.TGModeOn = true;
    display().bandDragged(251, 301);
    display().spanStepped(301, +1);
    EXPECT_TRUE(display().setBand("70", "90"));
    EXPECT_EQ(view_.center, "80.000");
    EXPECT_EQ(view_.shown[Selector::Span], "1MHZ/DIV");
    display().clicked(301);
    EXPECT_EQ(view_.markers[0], "81.000");
    state_.TGModeOn = false;
}

}  // namespace
