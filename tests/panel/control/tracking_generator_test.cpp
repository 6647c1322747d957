// Tracking-generator mode without a window: what each press sends to the
// library and in which order, what the TG boxes show after Enter and the
// spin controls, which controls each mode enables, and how TG commands
// share the link with acquisition. The library is the fake librva236.so;
// the test lets its calls through one by one where the order matters.
#include "frame_bytes.h"
#include "panel_logic_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace rvatest;

// Each point of the sweep carries the same level, so a test can tell from DisplayTrace[0] alone
// which queued frame was drawn. frame("080000", 9, 200), for example, shows up there as 200.
std::vector<std::uint8_t> frame(const char* centerKHz6, int spanCode, int level) {
    return FrameBytes().header(centerKHz6, static_cast<std::uint8_t>(spanCode), 3, "220KHZ ").allPoints(level).bytes;
}

// The controls the mode switches, by group.
constexpr TGControl kTGFrame[] = {TGControl::Normal,     TGControl::OnOff,    TGControl::LevelSpin,
                                  TGControl::OffsetSpin, TGControl::LevelBox, TGControl::OffsetBox};
// The RBW is not in this list: the view keeps it in a flag of its own, rbwEnabled, so tests that
// loop over these controls check it separately.
constexpr TGControl kMeasurement[] = {TGControl::CenterFreq,     TGControl::Span,     TGControl::RefLevel,
                                      TGControl::CenterFreqSpin, TGControl::SpanSpin, TGControl::RefLevelSpin};

// Adds the starting points the tests share: a rebuilt panel, a running acquisition, and TG mode
// with the output off or on. The last two clear the library's log, so a test then compares just
// the calls of its own presses.
class TGLogic : public PanelLogicFixture {
protected:
    // A panel as after start-up, with nothing logged: the state of a
    // previous table row gone.
    void freshPanel() {
        // The old logic goes first and drain() finishes what it left behind. Only then are the
        // view and the state replaced, so nothing of the previous row can write into the new ones.
        logic_.reset();
        drain();
        view_ = FakePanelView {};
        state_ = MeasurementState {};
        build();
        startUp();
    }
    // Call startUp() first. The ASSERTs end this helper but not the calling test, so a failed
    // start is reported here and the test still runs on.
    void startAcquiring() {
        fake_.queueFrame(frame("080000", 9, 100));
        fake_.queueFrame(frame("080000", 9, 101));
        logic_->acquisition().cmdStart_Click();
        drain();
        ASSERT_TRUE(state_.TraceRunning);
        ASSERT_EQ(view_.interval, 100);
        fake_.reset();
    }
    // TG mode on (and the output on when `outputOn`), everything sent, the
    // log cleared.
    void enterTGMode(bool outputOn) {
        // Both buttons are toggles, so this helper expects SA mode. Called in TG mode, the first
        // click would leave the mode instead.
        tg().cmdTGMode_Click();
        if (outputOn) tg().cmdTGON_Click();
        drain();
        fake_.reset();
    }
    bool enabled(TGControl c) const {
        // A control the view was never told about counts as enabled. EXPECT_FALSE(enabled(c))
        // therefore proves an explicit switch-off, while EXPECT_TRUE also passes for a control
        // nobody touched.
        const auto it = view_.enabled.find(c);
        return it == view_.enabled.end() || it->second;  // untouched: as the window builds it
    }
    // Fetched from logic_ at each call because freshPanel() builds a new logic; a reference kept
    // across that call would dangle.
    TrackingGenerator& tg() { return logic_->trackingGenerator(); }
};

// --- What each press sends ------------------------------------------------------

TEST_F(TGLogic, EachPressSendsItsCommandsAndShowsTheNextAction) {
    enum class From { SAMode, OutputOff, OutputOn };
    struct Case {
        const char* what;
        From from;
        std::function<void(TrackingGenerator&)> press;
        std::string sent;
        // Both captions name what the next press does, not the present state: "SA  Mode" (two
        // spaces) stands while TG mode is on, and "ON" stands while the output is off.
        const char* modeCaption;
        const char* outputCaption;
        bool tgModeAfter;
        bool outputOnAfter;
    };
    const auto mode = [](TrackingGenerator& t) { t.cmdTGMode_Click(); };
    const auto output = [](TrackingGenerator& t) { t.cmdTGON_Click(); };
    const auto normal = [](TrackingGenerator& t) { t.cmdNormal_Click(); };
    const auto levelEnter = [](TrackingGenerator& t) { t.boxEnter(TGBox::Level); };
    const auto offsetEnter = [](TrackingGenerator& t) { t.boxEnter(TGBox::Offset); };
    const auto levelRelease = [](TrackingGenerator& t) { t.spinReleased(TGBox::Level); };
    const auto offsetRelease = [](TrackingGenerator& t) { t.spinReleased(TGBox::Offset); };
    // The level box reads -23 and the offset box -7 throughout.
    const std::string settingsOff = "STARTTG()\nTGLEVEL(-23)\nTGOFFSET(-7)\n";
    // Level and offset go out as a pair whichever box caused the sending. TGONOFF(1) is part of
    // the group only while the output is on; with the output off it is left out rather than sent
    // as 0.
    const std::string settingsOn = "STARTTG()\nTGONOFF(1)\nTGLEVEL(-23)\nTGOFFSET(-7)\n";
    // Three rules show in the rows: boxes and spins send nothing in SA mode, Normalize needs the
    // output on, and leaving TG mode sends TGONOFF(0) before EXITTG even when the output is
    // already off.
    const Case cases[] = {
        {"mode button in SA mode", From::SAMode, mode, "STARTTG()\n", "SA  Mode", "ON", true, false},
        {"Enter in the level box in SA mode", From::SAMode, levelEnter, "", "TG Mode", "ON", false, false},
        {"Enter in the offset box in SA mode", From::SAMode, offsetEnter, "", "TG Mode", "ON", false, false},
        {"level spin released in SA mode", From::SAMode, levelRelease, "", "TG Mode", "ON", false, false},
        {"offset spin released in SA mode", From::SAMode, offsetRelease, "", "TG Mode", "ON", false, false},
        {"output button, output off", From::OutputOff, output, settingsOn, "SA  Mode", "OFF", true, true},
        {"output button, output on", From::OutputOn, output, "TGONOFF(0)\n", "SA  Mode", "ON", true, false},
        {"Enter in the level box, output off", From::OutputOff, levelEnter, settingsOff, "SA  Mode", "ON", true, false},
        {"Enter in the offset box, output on", From::OutputOn, offsetEnter, settingsOn, "SA  Mode", "OFF", true, true},
        {"level spin released, output on", From::OutputOn, levelRelease, settingsOn, "SA  Mode", "OFF", true, true},
        {"offset spin released, output off", From::OutputOff, offsetRelease, settingsOff, "SA  Mode", "ON", true,
         false},
        {"Normalize, output on", From::OutputOn, normal, "NORMALIZETG()\n", "SA  Mode", "OFF", true, true},
        {"Normalize, output off", From::OutputOff, normal, "", "SA  Mode", "ON", true, false},
        {"mode button, output on", From::OutputOn, mode, "TGONOFF(0)\nEXITTG()\n", "TG Mode", "ON", false, false},
        {"mode button, output off", From::OutputOff, mode, "TGONOFF(0)\nEXITTG()\n", "TG Mode", "ON", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshPanel();
        // The boxes are filled after freshPanel(), because start-up puts -50 and 0 back into them.
        typeTG(TGBox::Level, "-23");
        typeTG(TGBox::Offset, "-7");
        // enterTGMode() clears the log after its own commands, so c.sent holds just what the press
        // under test adds.
        if (c.from != From::SAMode) enterTGMode(c.from == From::OutputOn);
        c.press(tg());
        drain();
        EXPECT_EQ(fake_.calls(), c.sent);
        EXPECT_EQ(view_.tgModeCaption, c.modeCaption);
        EXPECT_EQ(view_.tgOutputCaption, c.outputCaption);
        EXPECT_EQ(state_.TGModeOn, c.tgModeAfter);
        EXPECT_EQ(state_.TGOutputOn, c.outputOnAfter);
        EXPECT_EQ(view_.busy, 0) << "the busy pointer is released";
        EXPECT_EQ(tg().pending(), 0u);
    }
}

TEST_F(TGLogic, LeavingWithTheOutputOnStartsTheNextEntryWithItOff) {
    startUp();
    enterTGMode(true);
    // Neither press waits for the other's commands. The second must see the mode and output as the
    // first left them at the press, not as the link has got to so far.
    tg().cmdTGMode_Click();  // back to SA mode
    tg().cmdTGMode_Click();  // and into TG mode again
    drain();
    EXPECT_EQ(fake_.calls(), "TGONOFF(0)\nEXITTG()\nSTARTTG()\n");
    EXPECT_EQ(view_.tgModeCaption, "SA  Mode");
    EXPECT_EQ(view_.tgOutputCaption, "ON");

    // The output is off: Normalize sends nothing, the output button switches on.
    fake_.reset();
    // Had the output state survived leaving the mode, Normalize would log NORMALIZETG and the
    // output button, a toggle, would send TGONOFF(0) instead of the whole group with TGONOFF(1).
    tg().cmdNormal_Click();
    tg().cmdTGON_Click();
    drain();
    EXPECT_EQ(fake_.calls(), "STARTTG()\nTGONOFF(1)\nTGLEVEL(-50)\nTGOFFSET(0)\n");
    EXPECT_EQ(view_.tgOutputCaption, "OFF");
}

// --- The boxes and their spin controls -------------------------------------------

TEST_F(TGLogic, EnterRewritesTheBoxAsAWholeNumberInItsRangeAndSendsIt) {
    struct Case {
        TGBox box;
        const char* typed;
        const char* shown;
        std::string sent;  // between STARTTG and the end; the other box keeps -50 or 0
    };
    // The level ends within -59 to 0 and the offset within -99 to 99. Halves go to the even
    // neighbour and the limits hold after that: 99.5 would round to 100 and shows 99. A number too
    // large for a double still ends at the limit of its sign, trailing text after a number is
    // ignored, and text without a number counts as 0.
    const Case cases[] = {
        {TGBox::Level, "5", "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},
        {TGBox::Level, "0.5", "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-75", "-59", "TGLEVEL(-59)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-59.5", "-59", "TGLEVEL(-59)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-1e400", "-59", "TGLEVEL(-59)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-12.5", "-12", "TGLEVEL(-12)\nTGOFFSET(0)\n"},  // halves to the even neighbour
        {TGBox::Level, "-13.5", "-14", "TGLEVEL(-14)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-58.5", "-58", "TGLEVEL(-58)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-0.4", "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},  // no "-0"
        {TGBox::Level, "-30dBm", "-30", "TGLEVEL(-30)\nTGOFFSET(0)\n"},
        {TGBox::Level, "abc", "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},
        {TGBox::Level, "", "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},
        {TGBox::Offset, "150", "99", "TGLEVEL(-50)\nTGOFFSET(99)\n"},
        {TGBox::Offset, "99.5", "99", "TGLEVEL(-50)\nTGOFFSET(99)\n"},
        {TGBox::Offset, "1e400", "99", "TGLEVEL(-50)\nTGOFFSET(99)\n"},
        {TGBox::Offset, "-100", "-99", "TGLEVEL(-50)\nTGOFFSET(-99)\n"},
        {TGBox::Offset, "7.5", "8", "TGLEVEL(-50)\nTGOFFSET(8)\n"},
        {TGBox::Offset, "6.5", "6", "TGLEVEL(-50)\nTGOFFSET(6)\n"},
        {TGBox::Offset, "-98.5", "-98", "TGLEVEL(-50)\nTGOFFSET(-98)\n"},
        {TGBox::Offset, "+42", "42", "TGLEVEL(-50)\nTGOFFSET(42)\n"},
        {TGBox::Offset, "-0.5", "0", "TGLEVEL(-50)\nTGOFFSET(0)\n"},
        {TGBox::Offset, "kHz", "0", "TGLEVEL(-50)\nTGOFFSET(0)\n"},
    };
    startUp();
    // One entry serves all rows, since Enter does not change the mode. The output stays off, so no
    // TGONOFF(1) appears between STARTTG and the values.
    enterTGMode(false);
    for (const auto& c : cases) {
        const bool level = c.box == TGBox::Level;
        SCOPED_TRACE(std::string(level ? "level " : "offset ") + c.typed);
        // Both boxes go back to their base values before the tested one is overwritten; otherwise
        // the value of an earlier row would be sent along as the other half of the pair.
        typeTG(TGBox::Level, "-50");
        typeTG(TGBox::Offset, "0");
        typeTG(c.box, c.typed);
        fake_.reset();
        tg().boxEnter(c.box);
        // Checked before drain(): the box is rewritten within the press itself and does not wait
        // for the library.
        EXPECT_EQ(level ? view_.tgLevel : view_.tgOffset, c.shown);
        EXPECT_EQ(level ? view_.tgOffset : view_.tgLevel, level ? "0" : "-50") << "the other box is left alone";
        drain();
        EXPECT_EQ(fake_.calls(), "STARTTG()\n" + c.sent);
    }
}

TEST_F(TGLogic, SpinClicksMoveTheBoxWithinItsRangeAndOnlyTheReleaseSends) {
    struct Case {
        TGBox box;
        const char* from;
        // One entry per click, +1 for up and -1 for down, applied in order before the single
        // release.
        std::vector<int> clicks;
        const char* to;
        std::string sent;  // at the release, after STARTTG and TGONOFF(1)
    };
    // Each click is limited by itself, so clicks beyond the end are not saved up. From -99, the
    // clicks +1, +1, -1 pass through -98 and -97 and end at -98; from 98, two clicks up give 99
    // and stay there.
    const Case cases[] = {
        {TGBox::Level, "-50", {+1}, "-49", "TGLEVEL(-49)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-50", {-1, -1, -1}, "-53", "TGLEVEL(-53)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-1", {+1, +1}, "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},
        {TGBox::Level, "0", {+1}, "0", "TGLEVEL(0)\nTGOFFSET(0)\n"},  // no wrap to -59
        {TGBox::Level, "-58", {-1, -1}, "-59", "TGLEVEL(-59)\nTGOFFSET(0)\n"},
        {TGBox::Level, "-59", {-1}, "-59", "TGLEVEL(-59)\nTGOFFSET(0)\n"},  // no wrap to 0
        {TGBox::Level, "-59", {+1}, "-58", "TGLEVEL(-58)\nTGOFFSET(0)\n"},
        {TGBox::Offset, "0", {-1}, "-1", "TGLEVEL(-50)\nTGOFFSET(-1)\n"},
        {TGBox::Offset, "98", {+1, +1}, "99", "TGLEVEL(-50)\nTGOFFSET(99)\n"},
        {TGBox::Offset, "99", {+1}, "99", "TGLEVEL(-50)\nTGOFFSET(99)\n"},
        {TGBox::Offset, "-99", {-1}, "-99", "TGLEVEL(-50)\nTGOFFSET(-99)\n"},
        {TGBox::Offset, "-99", {+1, +1, -1}, "-98", "TGLEVEL(-50)\nTGOFFSET(-98)\n"},
    };
    startUp();
    // With the output on, each release sends TGONOFF(1) as well, which the expected text below
    // adds in front of the row's values.
    enterTGMode(true);
    for (const auto& c : cases) {
        const bool level = c.box == TGBox::Level;
        SCOPED_TRACE(std::string(level ? "level " : "offset ") + c.from);
        typeTG(TGBox::Level, "-50");
        typeTG(TGBox::Offset, "0");
        typeTG(c.box, c.from);
        fake_.reset();
        for (const int direction : c.clicks) tg().spinClicked(c.box, direction);
        EXPECT_EQ(level ? view_.tgLevel : view_.tgOffset, c.to);
        // Drained before the release, so a command queued by a click would appear in the log here
        // and not be mistaken for one of the release.
        drain();
        EXPECT_EQ(fake_.calls(), "") << "a click alone sends nothing";
        tg().spinReleased(c.box);
        drain();
        EXPECT_EQ(fake_.calls(), "STARTTG()\nTGONOFF(1)\n" + c.sent);
    }
}

// --- Which controls work in each mode --------------------------------------------

TEST_F(TGLogic, LoadShowsTheInitialTGControlsDisabled) {
    // The captions, boxes, enable flags and output state are first set to values start-up must
    // replace. Without this, the checks could pass on defaults that start-up had not touched.
    view_.tgModeCaption = "x";
    view_.tgOutputCaption = "x";
    typeTG(TGBox::Level, "-7");
    typeTG(TGBox::Offset, "12");
    for (const TGControl c : kTGFrame) view_.enabled[c] = true;
    state_.TGOutputOn = true;
    startUp();
    EXPECT_EQ(view_.tgModeCaption, "TG Mode");
    EXPECT_EQ(view_.tgOutputCaption, "ON");
    EXPECT_EQ(view_.tgLevel, "-50");
    EXPECT_EQ(view_.tgOffset, "0");
    EXPECT_FALSE(state_.TGOutputOn);
    for (const TGControl c : kTGFrame) EXPECT_FALSE(enabled(c)) << int(c);
    for (const TGControl c : kMeasurement) EXPECT_TRUE(enabled(c)) << int(c);
    EXPECT_EQ(fake_.calls(), "") << "nothing of TG mode is sent at start-up";
}

// TG mode takes every measurement control away; leaving it gives them all
// back, the RBW whatever the span (the zero-span rule holds again from the
// next change of the span).
TEST_F(TGLogic, TheModeDecidesWhichControlsWork) {
    struct Case {
        const char* span;
        bool rbwBefore;
    };
    // The rows start with the RBW selectable in zero span and not selectable otherwise. The last
    // two show that leaving TG mode does not restore the earlier setting but turns the RBW on.
    const Case cases[] = {{"0HZ/DIV", true}, {"1MHZ/DIV", false}, {"Combo1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        freshPanel();
        showText(Selector::Span, c.span);
        showRbwSelectable(view_, state_, c.rbwBefore);

        // No drain() before the checks: the controls must change at the press, whether or not
        // STARTTG has been sent yet.
        tg().cmdTGMode_Click();
        for (const TGControl t : kTGFrame) EXPECT_TRUE(enabled(t)) << "TG mode: " << int(t);
        for (const TGControl t : kMeasurement) EXPECT_FALSE(enabled(t)) << "TG mode: " << int(t);
        EXPECT_FALSE(view_.rbwEnabled) << "TG mode, also in zero span";

        tg().cmdTGMode_Click();
        for (const TGControl t : kTGFrame) EXPECT_FALSE(enabled(t)) << "SA mode: " << int(t);
        for (const TGControl t : kMeasurement) EXPECT_TRUE(enabled(t)) << "SA mode: " << int(t);
        EXPECT_TRUE(view_.rbwEnabled) << "SA mode";
        drain();
    }
}

TEST_F(TGLogic, AfterTGModeTheNextSpanChangeAppliesTheZeroSpanRule) {
    startUp();
    showText(Selector::Span, "1MHZ/DIV");
    tg().cmdTGMode_Click();
    tg().cmdTGMode_Click();
    drain();
    // The RBW being on at a span other than zero is the starting point. Without it, the switch-off
    // expected after the next span change would prove nothing.
    ASSERT_TRUE(view_.rbwEnabled);
    // Position 8 is a span other than zero, so the rule takes the RBW away; position 0 below is
    // zero span and gives it back.
    logic_->settings().positionChanged(Spin::Span, 8);
    EXPECT_NE(view_.shown[Selector::Span], "0HZ/DIV");
    EXPECT_FALSE(view_.rbwEnabled);
    logic_->settings().positionChanged(Spin::Span, 0);
    EXPECT_EQ(view_.shown[Selector::Span], "0HZ/DIV");
    EXPECT_TRUE(view_.rbwEnabled);
}

// Two rules meet here: zero span makes the RBW selectable, TG mode forbids it. TG mode must win
// even when the span changes through a received frame and not through the user.
TEST_F(TGLogic, AReportedZeroSpanDoesNotGiveTheRbwBackInTGMode) {
    startUp();
    startAcquiring();
    enterTGMode(true);
    ASSERT_FALSE(view_.rbwEnabled);
    // The analyzer reports zero span: the selector follows, the RBW stays off.
    fake_.queueFrame(frame("100000", 0, 300));
    // The tick is called by hand. It fetches the frame with span code 0, where the frames before
    // had code 9, so the selector has to move.
    logic_->acquisition().Timer1_Timer();
    drain();
    EXPECT_EQ(view_.shown[Selector::Span], "0HZ/DIV");
    EXPECT_FALSE(view_.rbwEnabled);
    for (const TGControl t : kMeasurement) EXPECT_FALSE(enabled(t)) << int(t);

    tg().cmdTGMode_Click();
    // Read straight after the press, before the exit commands are drained.
    EXPECT_TRUE(view_.rbwEnabled) << "back in SA mode with zero span";
    drain();
}

// --- Presses on a busy link, and acquisition -------------------------------------

TEST_F(TGLogic, PressesOnAHeldLinkKeepTheirOrderTheirTextsAndTheirCommandsTogether) {
    startUp();
    enterTGMode(false);
    // From here a call waits on the link until release() lets it through, so the state between two
    // calls can be checked.
    link_.held = true;

    tg().cmdTGON_Click();
    ASSERT_EQ(link_.waiting(), 1u) << "one call at a time on the link";
    EXPECT_EQ(view_.tgOutputCaption, "OFF") << "the caption changes at the press";
    // Pressed while the first press's calls still wait.
    typeTG(TGBox::Level, "-20.5");
    tg().boxEnter(TGBox::Level);
    EXPECT_EQ(view_.tgLevel, "-20");
    typeTG(TGBox::Level, "-33");  // typed, not entered: no press sends it
    // Accepted although TGONOFF(1) has not reached the library yet: the output state changes at
    // the press, and Normalize goes by that state.
    tg().cmdNormal_Click();
    tg().cmdTGMode_Click();
    EXPECT_EQ(view_.tgModeCaption, "TG Mode");
    // Counts presses, not library calls: output, Enter, Normalize and mode. Together they make 4 +
    // 4 + 1 + 2 = 11 calls.
    EXPECT_EQ(tg().pending(), 4u);
    // One busy request covers the whole queue; four pending presses do not raise it to four.
    EXPECT_EQ(view_.busy, 1) << "the busy pointer shows while commands are pending";
    EXPECT_EQ(fake_.calls(), "");

    // The calls go one by one; each leaves exactly one behind it until the last.
    for (int sent = 1; sent < 11; ++sent) {
        // Ten of the eleven calls go here, the last one after the loop. settle() lets the logic
        // take note of a finished call and hand over the next without releasing it, which drain()
        // would do.
        SCOPED_TRACE(sent);
        ASSERT_TRUE(link_.release());
        settle();
        ASSERT_EQ(link_.waiting(), 1u);
        EXPECT_EQ(view_.busy, 1);
    }
    ASSERT_TRUE(link_.release());
    settle();
    EXPECT_EQ(link_.waiting(), 0u);
    EXPECT_EQ(fake_.calls(),
              "STARTTG()\nTGONOFF(1)\nTGLEVEL(-50)\nTGOFFSET(0)\n"  // the level the box read at the press
              "STARTTG()\nTGONOFF(1)\nTGLEVEL(-20)\nTGOFFSET(0)\n"
              "NORMALIZETG()\n"
              "TGONOFF(0)\nEXITTG()\n");
    EXPECT_EQ(view_.busy, 0);
    EXPECT_EQ(tg().pending(), 0u);

    // The next press after the queue ran empty is sent as well.
    fake_.reset();
    link_.held = false;
    // The queue ended with the exit from TG mode, so this press enters it again and sends STARTTG
    // alone.
    tg().cmdTGMode_Click();
    drain();
    EXPECT_EQ(fake_.calls(), "STARTTG()\n");
}

TEST_F(TGLogic, TheAcquisitionTimerPausesWhileTGCommandsAreSent) {
    startUp();
    startAcquiring();
    // Meant for the tick at the end of the test. If a tick between the commands fetched, it would
    // use up this frame and add a fetch to the log.
    fake_.queueFrame(frame("080000", 9, 200));
    link_.held = true;

    tg().cmdTGMode_Click();
    tg().cmdTGON_Click();
    EXPECT_EQ(view_.interval, 0) << "no tick between the commands";
    EXPECT_GE(view_.busy, 1);
    // The mode button makes one call and the output button four. Four go here and the fifth after
    // the loop, because the timer may restart only once the last is done.
    for (int sent = 1; sent <= 4; ++sent) {
        SCOPED_TRACE(sent);
        logic_->acquisition().Timer1_Timer();  // a tick that was already due does nothing
        ASSERT_TRUE(link_.release());
        settle();
        EXPECT_EQ(view_.interval, 0);
    }
    ASSERT_TRUE(link_.release());
    settle();
    EXPECT_EQ(link_.waiting(), 0u);
    EXPECT_EQ(fake_.calls(), "STARTTG()\nSTARTTG()\nTGONOFF(1)\nTGLEVEL(-50)\nTGOFFSET(0)\n");
    EXPECT_EQ(view_.interval, 100) << "acquisition goes on";
    EXPECT_EQ(view_.busy, 0);

    // The next tick fetches and draws again.
    link_.held = false;
    logic_->acquisition().Timer1_Timer();
    drain();
    // The log was not cleared, so the expected text is the five commands followed by exactly one
    // fetch.
    EXPECT_EQ(fake_.calls(), "STARTTG()\nSTARTTG()\nTGONOFF(1)\nTGLEVEL(-50)\nTGOFFSET(0)\n" + kFetch);
    EXPECT_EQ(state_.DisplayTrace[0], 200);
}

TEST_F(TGLogic, APressWithdrawsTheSweepQueuedAheadAndTheLateSweepIsNotDrawn) {
    startUp();
    startAcquiring();
    enterTGMode(false);
    ASSERT_EQ(view_.interval, 100);
    // A missed tick: the next sweeps come back to back, one queued ahead.
    link_.held = true;
    // The first tick puts a sweep on the link. The second arrives while that one is still held,
    // which makes acquisition run its next sweeps back to back.
    logic_->acquisition().Timer1_Timer();
    logic_->acquisition().Timer1_Timer();
    fake_.queueFrame(frame("080000", 9, 300));
    link_.release();
    settle();
    ASSERT_EQ(state_.DisplayTrace[0], 300);
    // One sweep is under way and one is queued behind it. The press can take back just the second;
    // the first has to run to its end.
    ASSERT_EQ(link_.waiting(), 2u);

    tg().cmdTGON_Click();
    EXPECT_EQ(link_.withdrawn, 1) << "the sweep queued ahead never reaches the line";
    EXPECT_EQ(view_.interval, 0);
    // Level 301 is for the sweep under way. 302 would be used only if the withdrawn sweep ran
    // after all, and either level in DisplayTrace would show that a late sweep was drawn.
    fake_.queueFrame(frame("080000", 9, 301));
    fake_.queueFrame(frame("080000", 9, 302));
    drain();
    // The sweep under way, then the press: no fetch among its commands.
    EXPECT_EQ(fake_.calls(), kFetch + kFetch + "STARTTG()\nTGONOFF(1)\nTGLEVEL(-50)\nTGOFFSET(0)\n");
    EXPECT_EQ(state_.DisplayTrace[0], 300) << "the sweep taken across the press is not shown as live";
    EXPECT_EQ(view_.interval, 100);
    // The discarded sweep must still count as finished, or acquisition would go on waiting for it.
    EXPECT_FALSE(logic_->acquisition().tickInFlight());
}

TEST_F(TGLogic, WhileStoppedTheTimerStaysStopped) {
    startUp();
    ASSERT_EQ(view_.interval, 0);
    // Held so that the check after the press runs while the command is still pending; drain() then
    // lets it through.
    link_.held = true;
    tg().cmdTGMode_Click();
    EXPECT_EQ(view_.interval, 0);
    drain();
    EXPECT_EQ(view_.interval, 0) << "the end of the commands does not start acquisition";
    EXPECT_FALSE(state_.TraceRunning);
}

TEST_F(TGLogic, AbandonedCommandsReleaseTheBusyPointerAndLaterPressesStillGo) {
    startUp();
    enterTGMode(true);
    link_.held = true;
    // Two presses are pending after this, but just the NORMALIZETG call is on the link. That is
    // why abandon() withdraws one call and not two.
    tg().cmdNormal_Click();
    tg().cmdTGON_Click();
    ASSERT_EQ(view_.busy, 1);
    tg().abandon();
    // Checked without settle() or drain(): abandon() itself gives the pointer back, since a
    // withdrawn call brings no completion that could do it.
    EXPECT_EQ(view_.busy, 0);
    EXPECT_EQ(tg().pending(), 0u);
    EXPECT_EQ(link_.withdrawn, 1) << "the waiting call is taken back";

    link_.held = false;
    tg().cmdTGON_Click();  // the output was switched off at the abandoned press: on again
    drain();
    // Neither NORMALIZETG nor TGONOFF(0) appears: the abandoned presses leave no call behind, and
    // the new press sends its whole group, so the library gets the full settings again.
    EXPECT_EQ(fake_.calls(), "STARTTG()\nTGONOFF(1)\nTGLEVEL(-50)\nTGOFFSET(0)\n");
    EXPECT_EQ(view_.busy, 0);
}

}  // namespace
