// The control panel's logic without a window: what reaches the library and
// in which order, what the controls show, and how the handlers interleave
// while library calls are under way. The library is the fake librva236.so;
// the test lets its calls through one by one where the order matters.
#include "frame_bytes.h"
#include "panel_logic_fixture.h"
#include "state_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace rvatest;
namespace fs = std::filesystem;

// A frame reporting centre, span code, reference code and RBW, with every
// point at `level` (a different level makes a different frame).
std::vector<std::uint8_t> frame(const char* centerKHz6, int spanCode, int refCode, const char* rbw7, int level) {
    // The centre is given as six digits in kHz, so "080000" is 80 MHz, and the RBW text is padded
    // with blanks to seven characters. The codes match the list positions of the controls: span 9
    // is 1MHZ/DIV, and reference code 3 is 3 x 10 - 30 = 0 dBm.
    return FrameBytes()
        .header(centerKHz6, static_cast<std::uint8_t>(spanCode), static_cast<std::uint8_t>(refCode), rbw7)
        .allPoints(level)
        .bytes;
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int k = 0; k < times; ++k) all += text;
    return all;
}

// Drives the real logic against a fake view, a fake link and a fake clock. Unless link_.held is
// set the library calls go through as settle runs; with it set they wait until release lets the
// next one go or drain empties the queue.
class PanelLogic : public PanelLogicFixture {
protected:
    // Start pressed against an answering analyzer, the log then cleared.
    void startAcquiring() {
        // The start's link check fetches twice with the serial number in between, so two frames
        // are queued. Their levels differ because a repeated frame counts as no new sweep.
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 100));
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 101));
        acquisition().cmdStart_Click();
        settle();
        // A failing ASSERT leaves this helper but not the test that called it, so its later
        // failures may only follow from this one. The reset afterwards keeps the start's calls out
        // of the logs the tests compare.
        ASSERT_TRUE(state_.TraceRunning);
        fake_.reset();
    }
    Acquisition& acquisition() { return logic_->acquisition(); }
    SettingApply& settings() { return logic_->settings(); }
    // The order is that of a real arrow press: pressed, moved, clicked. At the end of the range
    // the position stays and positionChanged is left out, but the click is still reported; the
    // case "reference level down at the bottom" relies on that.
    void click(Spin spin, int direction) {
        settings().spinPressed();
        // The arrows move by their increment within their range, as the
        // widget does, and tell the logic.
        const int before = view_.positions.at(spin);
        view_.setPosition(spin, before + direction * (spin == Spin::CenterFreq ? 1000 : 1));
        if (view_.positions.at(spin) != before) settings().positionChanged(spin, view_.positions.at(spin));
        settings().spinClicked(spin);
    }
};

// --- Start, Stop and the tick ------------------------------------------------

TEST_F(PanelLogic, StartChecksTheLinkByTheSerialNumber) {
    struct Case {
        std::int32_t serial;
        bool starts;
    };
    // Up to five digits other than 99999 pass; the no-answer value fails.
    const Case cases[] = {{12345, true}, {123, true}, {0, true}, {99998, true}, {99999, false}, {999999, false}};
    int level = 100;  // every frame new, as from a live analyzer
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        // The fixture is taken down and set up by hand so that every serial number meets a panel
        // that has not started before. View and state are replaced between the two calls, before
        // the new logic works on them.
        TearDown();
        reports_.clear();
        presenter_.messages.clear();
        view_ = FakePanelView {};
        state_ = MeasurementState {};
        SetUp();
        startUp();
        fake_.setSerial(c.serial);
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", ++level));
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", ++level));
        acquisition().cmdStart_Click();
        settle();
        EXPECT_EQ(state_.TraceRunning, c.starts);
        EXPECT_EQ(view_.running, c.starts);
        EXPECT_EQ(view_.interval, c.starts ? 100 : 0);
        if (c.starts) {
            // A passing check makes three calls: a fetch, the serial number and a second fetch.
            // With a failing serial number it ends after the second call, so the second frame
            // queued above is not taken.
            EXPECT_EQ(fake_.calls(), kFetch + kSerial + kFetch);
            EXPECT_TRUE(presenter_.messages.empty());
            EXPECT_EQ(view_.shown[Selector::Span], "1MHZ/DIV") << "the start refreshed the settings";
        } else {
            EXPECT_EQ(fake_.calls(), kFetch + kSerial);
            ASSERT_EQ(presenter_.messages.size(), 1u);
            EXPECT_EQ(presenter_.messages[0].text, "Communication Error!");
            EXPECT_EQ(presenter_.messages[0].title, "Warring");
            EXPECT_EQ(view_.link, LinkState::NotAnswering);
        }
        EXPECT_EQ(view_.busy, 0) << "the busy pointer is released";
    }
}

TEST_F(PanelLogic, StopTakesEffectAtOnceWhileAFetchIsUnderWay) {
    startUp();
    startAcquiring();
    // The value 55 marks the trace on screen. None of the frames queued later has this level, so
    // any of them being drawn would show.
    state_.DisplayTrace.fill(55);
    link_.held = true;
    acquisition().Timer1_Timer();
    ASSERT_EQ(link_.waiting(), 1u) << "the tick's fetch is on its way";

    acquisition().cmdStart_Click();
    // On screen at once, before the library is free.
    EXPECT_FALSE(state_.TraceRunning);
    EXPECT_FALSE(view_.running);
    EXPECT_EQ(view_.interval, 0);
    EXPECT_EQ(link_.waiting(), 2u) << "the press's link check waits its turn";

    // The count is taken after the press, so redraws made by Stop itself do not matter; what must
    // not happen is one more when the late sweep arrives.
    const int redraws = view_.redraws;
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 700));
    link_.release();
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 55) << "the late sweep is not drawn as live";
    EXPECT_EQ(view_.redraws, redraws);

    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 701));
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 702));
    drain();
    // The first fetch belongs to the tick that was under way, the other three calls to the link
    // check made by the press. That accounts for the three frames queued: 700 for the tick, 701
    // and 702 for the check.
    EXPECT_EQ(fake_.calls(), kFetch + kFetch + kSerial + kFetch);
    EXPECT_FALSE(state_.TraceRunning) << "a good link check does not restart a stopped acquisition";
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(PanelLogic, EverySweepShownIsAnnouncedWithTheSettingsItCameUnder) {
    startUp();
    startAcquiring();
    EXPECT_TRUE(view_.sweeps.empty()) << "the start's link check shows no new sweep";

    // This frame differs from the start's in all four settings, so the announcement can match only
    // if it takes them from the sweep itself: span code 10 is 2MHZ/DIV and reference code 1 is 1 x
    // 10 - 30 = -20 dBm.
    fake_.queueFrame(frame("100000", 10, 1, "3KHZ   ", 300));
    acquisition().Timer1_Timer();
    drain();
    ASSERT_EQ(view_.sweeps.size(), 1u);
    const SweepValue& live = view_.sweeps.back();
    EXPECT_EQ(live.settings, (SweepSettings::of(100, "2MHZ/DIV", -20, "3KHZ")));
    EXPECT_EQ(live.levels, state_.DisplayTrace);
    EXPECT_TRUE(live.live());
    // 46372.5 is noon on 16 December 2026 in the day count used for dates, the time the announced
    // sweep is expected to carry.
    EXPECT_DOUBLE_EQ(live.timeStamp, 46372.5);

    // Stop: its link check's sweeps are not shown as new ones.
    fake_.queueFrame(frame("100000", 10, 1, "3KHZ   ", 301));
    fake_.queueFrame(frame("100000", 10, 1, "3KHZ   ", 302));
    acquisition().cmdStart_Click();
    drain();
    ASSERT_FALSE(state_.TraceRunning);
    EXPECT_EQ(view_.sweeps.size(), 1u);

    // Freeze shows one.
    fake_.queueFrame(frame("090000", 9, 3, "220KHZ ", 303));
    acquisition().cmdFreeze_Click();
    drain();
    ASSERT_EQ(view_.sweeps.size(), 2u);
    EXPECT_EQ(view_.sweeps.back().settings, (SweepSettings::of(90, "1MHZ/DIV", 0, "220KHZ")));
}

TEST_F(PanelLogic, ATickNeverRunsInsideAnotherAndTheNextFollowsAtOnce) {
    startUp();
    startAcquiring();
    link_.held = true;
    // With the link held the first tick stays in flight. The two that follow queue no fetch of
    // their own; they are remembered together as one missed tick, so the queue does not grow when
    // the analyzer is slower than the timer.
    acquisition().Timer1_Timer();
    acquisition().Timer1_Timer();  // the timer fires while the sweep is on its way
    acquisition().Timer1_Timer();
    EXPECT_EQ(link_.waiting(), 1u);

    // Ending the tick starts the missed one at once, and that one also queues a sweep ahead. Two
    // calls therefore wait: its own fetch and the fetch for the tick after it.
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 300));
    link_.release();
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 300);
    EXPECT_TRUE(acquisition().tickInFlight()) << "the skipped tick follows as soon as the last one ended";
    // Sweeps now come back to back: the next tick's sweep waits on the link
    // right behind this tick's, so that the line never waits for the GUI.
    EXPECT_EQ(link_.waiting(), 2u);

    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 301));
    link_.release();
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 301);
    EXPECT_FALSE(acquisition().tickInFlight()) << "no tick was missed this time: the timer brings the next";
    EXPECT_EQ(link_.waiting(), 1u) << "the sweep queued ahead stays for the next tick";

    // The sweep queued ahead arrives while no tick is running. It must be kept and not drawn until
    // the timer's next tick asks for it, which then needs no fetch of its own for that sweep; the
    // log shows three fetches for three sweeps drawn.
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 302));
    link_.release();
    settle();
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 302) << "the next tick takes the sweep queued ahead";
    EXPECT_EQ(fake_.calls(), repeated(kFetch, 3));
}

TEST_F(PanelLogic, AStopWithdrawsTheSweepQueuedAhead) {
    startUp();
    startAcquiring();
    link_.held = true;
    acquisition().Timer1_Timer();
    acquisition().Timer1_Timer();  // missed: the next sweeps come back to back
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 300));
    link_.release();
    settle();
    // One of the two waiting calls is the running tick's fetch, the other the one queued ahead.
    // Stop can withdraw only the latter, since the former is already under way.
    ASSERT_EQ(link_.waiting(), 2u);

    acquisition().cmdStart_Click();  // Stop
    EXPECT_EQ(link_.withdrawn, 1) << "the queued sweep never reaches the line";
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 301));
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 302));
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 303));
    drain();
    // The sweep under way, then the press's link check: nothing else.
    EXPECT_EQ(fake_.calls(), kFetch + kFetch + kFetch + kSerial + kFetch);
    EXPECT_EQ(state_.DisplayTrace[0], 300);
}

TEST_F(PanelLogic, StartStopsTheTimerBeforeItsCheckAndIgnoresASecondPress) {
    startUp();
    // The panel is stopped here, yet the view's timer runs. Start has to clear it on its own
    // account and must not rely on the stopped state, or a tick could put its fetch between the
    // calls of the check.
    view_.interval = 100;  // a timer left running
    link_.held = true;
    acquisition().cmdStart_Click();
    EXPECT_EQ(view_.interval, 0) << "no tick may run inside the check";
    acquisition().Timer1_Timer();
    acquisition().cmdStart_Click();
    // The whole check of three calls counts as one entry in the queue, so a value of 1 proves that
    // the early tick and the second press added nothing.
    EXPECT_EQ(link_.waiting(), 1u) << "neither a tick nor a second check was queued";
    EXPECT_TRUE(acquisition().startPending());
    EXPECT_GE(view_.busy, 1) << "the busy pointer shows while the check waits";

    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 100));
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 101));
    drain();
    EXPECT_EQ(fake_.calls(), kFetch + kSerial + kFetch);
    EXPECT_TRUE(state_.TraceRunning);
    EXPECT_EQ(view_.busy, 0);
}

TEST_F(PanelLogic, FreezeDuringAStartCheckWins) {
    startUp();
    link_.held = true;
    // Freeze comes while the start still waits for its check. Whatever that check finds when the
    // queue is drained, it must look at what happened since and not switch the acquisition on.
    acquisition().cmdStart_Click();
    acquisition().cmdFreeze_Click();
    drain();
    EXPECT_FALSE(state_.TraceRunning) << "Freeze pressed after Start is the operator's last word";
    EXPECT_EQ(view_.interval, 0);
}

TEST_F(PanelLogic, FreezeStopsAtOnceAndDrawsOneFreshUnaveragedSweep) {
    startUp();
    startAcquiring();
    // Averaging is turned on first so that Freeze has something to switch off: the sweep it draws
    // must be a plain one and not a mean with earlier sweeps.
    acquisition().cmdAVG_Click();
    ASSERT_TRUE(state_.AverageOn);
    link_.held = true;
    acquisition().Timer1_Timer();

    acquisition().cmdFreeze_Click();
    EXPECT_FALSE(state_.TraceRunning);
    EXPECT_FALSE(state_.AverageOn);
    EXPECT_FALSE(view_.averaging);
    EXPECT_EQ(view_.interval, 0);

    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 400));  // the tick's: dropped
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 401));  // the link check's
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 402));
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 403));  // Freeze's own sweep
    drain();
    // The calls are the dropped tick's fetch, the three of the link check and one for Freeze
    // itself. Its four fetches take the levels 400 to 403 in order, so 403 on screen proves that
    // the last sweep was drawn and none before it.
    EXPECT_EQ(fake_.calls(), kFetch + kFetch + kSerial + kFetch + kFetch);
    EXPECT_EQ(state_.DisplayTrace[0], 403);
    EXPECT_EQ(state_.CurrentTraceColor, state_.Settings.TraceColor);
}

TEST_F(PanelLogic, AveragingShowsTheMeanOfTheSweepsSoFar) {
    startUp();
    startAcquiring();
    acquisition().cmdAVG_Click();
    EXPECT_TRUE(view_.averaging);
    // Each sweep is settled before the next tick, since a tick during another would be skipped and
    // the mean would miss a value.
    for (const int level : {100, 200, 301}) {
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", level));
        acquisition().Timer1_Timer();
        settle();
    }
    EXPECT_EQ(state_.DisplayTrace[0], 200);  // (100 + 200 + 301) / 3 = 200.33
    acquisition().cmdAVG_Click();
    EXPECT_FALSE(view_.averaging);
    // After switching off, the next sweep stands alone. Were the earlier three still counted, the
    // trace would show (601 + 500) / 4 = 275 instead of 500.
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 500));
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(state_.DisplayTrace[0], 500);
}

TEST_F(PanelLogic, HoldKeepsTheExtremesOfTheShownSweepsUntilASettingChanges) {
    startUp();
    startAcquiring();
    logic_->holdChosen(3);  // "Max and min"
    EXPECT_EQ(state_.Hold.mode(), HoldMode::MaxAndMin);
    // The last level lies between the other two, so neither extreme can come from simply keeping
    // the latest sweep.
    for (int level : {300, 700, 500}) {
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", level));
        acquisition().Timer1_Timer();
        settle();
    }
    ASSERT_TRUE(state_.Hold.showsMax());
    EXPECT_EQ(state_.Hold.max()[10], 700);
    EXPECT_EQ(state_.Hold.min()[10], 300);
    EXPECT_EQ(state_.Hold.sweeps(), 3u);

    // The analyzer reports another span (changed at the analyzer or by the
    // operator): the hold starts afresh with that sweep.
    fake_.queueFrame(frame("080000", 10, 3, "220KHZ ", 200));
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(state_.Hold.sweeps(), 1u);
    EXPECT_EQ(state_.Hold.max()[10], 200);

    // Choosing the mode again starts afresh too, and redraws.
    const int redraws = view_.clearingRedraws;
    logic_->holdChosen(3);
    EXPECT_EQ(state_.Hold.sweeps(), 0u);
    EXPECT_GT(view_.clearingRedraws, redraws);
}

// --- Link status ---------------------------------------------------------------

TEST_F(PanelLogic, ASilentAnalyzerIsShownAsWaitingThenNotAnswering) {
    startUp();
    startAcquiring();
    // The start's link check is not a shown sweep, so the link stays Idle until the first tick
    // brings one.
    EXPECT_EQ(view_.link, LinkState::Idle);
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 200));
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(view_.link, LinkState::Live);
    EXPECT_EQ(view_.linkText, "Acquiring");

    // A fetch that takes long: overdue after two seconds.
    link_.held = true;
    acquisition().Timer1_Timer();
    settle(1900);
    EXPECT_EQ(view_.link, LinkState::Live);
    settle(600);
    EXPECT_EQ(view_.link, LinkState::Waiting);
    EXPECT_EQ(view_.linkText, "Waiting for the analyzer: no sweep for 2 s");

    // It ends with nothing new: the library handed back the last frame, and
    // the serial number finds no analyzer either.
    const int clearing = view_.clearingRedraws;
    fake_.setSerial(999999);
    link_.release();
    settle();
    EXPECT_EQ(view_.link, LinkState::NotAnswering);
    EXPECT_EQ(view_.linkText,
              "No answer from the analyzer since 12:00:00: the trace on screen is not live. Check that the analyzer "
              "is on and the cable is plugged in.");
    EXPECT_FALSE(logic_->traceLive());
    EXPECT_GT(view_.clearingRedraws, clearing) << "the display marks the trace";

    // A fresh frame: live again.
    link_.held = false;
    fake_.setSerial(12345);
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 201));
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(view_.link, LinkState::Live);
    EXPECT_TRUE(logic_->traceLive());
}

TEST_F(PanelLogic, NothingIsShownOrStartedAfterClosing) {
    startUp();
    // This serial number would bring up the error message of a failed start, so an empty message
    // list shows that closing suppresses the result of a check already queued.
    fake_.setSerial(999999);
    link_.held = true;
    acquisition().cmdStart_Click();
    logic_->close();
    drain();
    EXPECT_TRUE(presenter_.messages.empty()) << "no message box after the window closed";
    EXPECT_FALSE(state_.TraceRunning);
    // Pressing Start on a closed panel must not queue anything, because nobody is left to receive
    // the outcome.
    acquisition().cmdStart_Click();
    EXPECT_EQ(link_.waiting(), 0u);
}

// --- The setting controls --------------------------------------------------------

TEST_F(PanelLogic, AStepHoldsTheTimerUntilTheAnalyzerConfirms) {
    startUp();
    startAcquiring();
    putArrows(Spin::Span, 9);
    // The settle check goes on fetching until a frame reports the wanted span code. Two frames
    // with the old code 9 and one with code 10 therefore make exactly three fetches in the log.
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 1));  // still the old span
    fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", 2));
    fake_.queueFrame(frame("080000", 10, 3, "4MHZ   ", 3));  // confirmed
    link_.held = true;
    click(Spin::Span, +1);
    // The new span is shown and the timer stopped while the command still waits on the link.
    // Otherwise a tick in between would read the old span and put it back into the control.
    EXPECT_TRUE(state_.EditPending);
    EXPECT_EQ(view_.shown[Selector::Span], "2MHZ/DIV");
    EXPECT_EQ(view_.interval, 0);
    const std::uint64_t clickedAt = gui_.nowMs64();
    link_.release();  // SETSPAN
    settle();
    settle(199);
    EXPECT_EQ(link_.waiting(), 0u) << "the analyzer gets 200 ms to settle";
    settle(1);
    EXPECT_EQ(link_.waiting(), 1u);
    drain();
    // Time passes here only through settle, so the clock shows the 200 ms pause and nothing more:
    // the repeated fetches follow one another without a further wait.
    EXPECT_EQ(gui_.nowMs64() - clickedAt, 200u);
    EXPECT_EQ(fake_.calls(), "SETSPAN(10)\n" + repeated(kFetch, 3));
    EXPECT_FALSE(state_.EditPending);
    EXPECT_EQ(view_.interval, 100) << "acquisition goes on";
}

TEST_F(PanelLogic, TheSettleCheckFetchesAtMostSixSweeps) {
    startUp();
    startAcquiring();
    putArrows(Spin::RefLevel, 3);
    // There is one frame for each fetch that may be made, all reporting reference code 3 while
    // code 4 was asked for. Without an upper limit an analyzer that refuses a setting would keep
    // the timer stopped for good.
    for (int level = 5; level < 11; ++level)
        fake_.queueFrame(frame("080000", 9, 3, "220KHZ ", level));  // never the wanted level
    click(Spin::RefLevel, +1);
    settle(200);
    // The control keeps the wanted level, code 4 being 4 x 10 - 30 = 10, although no frame
    // confirmed it.
    EXPECT_EQ(view_.shown[Selector::RefLevel], "10");
    EXPECT_EQ(fake_.calls(), "SETREFLVL(4)\n" + repeated(kFetch, 6));
}

TEST_F(PanelLogic, SettingsReachTheWireOnlyWhereTheyApply) {
    struct Case {
        const char* what;
        bool running;
        int spanPosition;
        Spin spin;
        int from;
        int direction;
        std::string sent;  // before the settle check's fetches
    };
    const Case cases[] = {
        {"reference level up", true, 9, Spin::RefLevel, 3, +1, "SETREFLVL(4)\n"},
        {"reference level down", true, 9, Spin::RefLevel, 1, -1, "SETREFLVL(0)\n"},
        {"reference level down at the bottom", true, 9, Spin::RefLevel, 0, -1, "SETREFLVL(0)\n"},
        {"RBW in zero span", true, 0, Spin::Rbw, 1, +1, "SETRBW(2)\n"},
        {"RBW outside zero span", true, 9, Spin::Rbw, 1, +1, ""},
        {"reference level while stopped", false, 9, Spin::RefLevel, 3, +1, ""},
        {"span while stopped", false, 9, Spin::Span, 9, +1, ""},
    };
    startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one panel, so it is started or stopped just where the next case needs
        // another state. The log is cleared afterwards, which keeps the calls of that change out
        // of the comparison.
        if (c.running && !state_.TraceRunning) startAcquiring();
        if (!c.running && state_.TraceRunning) {
            acquisition().cmdStart_Click();
            settle();
        }
        fake_.reset();
        // Arrow position and text are set as a pair: position 0 is zero span, the one span in
        // which an RBW command may be sent.
        putArrows(Spin::Span, c.spanPosition);
        showText(Selector::Span, c.spanPosition == 0 ? "0HZ/DIV" : "1MHZ/DIV");
        putArrows(c.spin, c.from);
        showText(Selector::RefLevel, std::to_string(c.from * 10 - 30));
        click(c.spin, c.direction);
        settle(200);
        const std::string calls = fake_.calls();
        // Just the beginning of the log is compared, since the fetches of the settle check follow
        // the command. An empty prefix would match any log, so the cases that send nothing also
        // require the log to be empty.
        EXPECT_EQ(calls.substr(0, c.sent.size()), c.sent);
        if (c.sent.empty()) {
            EXPECT_EQ(calls, "");
        }
        EXPECT_FALSE(state_.EditPending);
    }
}

TEST_F(PanelLogic, AChoiceFromTheListActsLikeSteppingToIt) {
    startUp();
    startAcquiring();
    settings().setSpinPosition(Spin::Span, 9);
    // The frame already reports span code 3, so the settle check is satisfied after a single
    // fetch. The list index, the arrow position and the code sent are the same number.
    fake_.queueFrame(frame("080000", 3, 3, "3KHZ   ", 5));
    settings().entryChosen(Selector::Span, 3);
    EXPECT_EQ(view_.positions.at(Spin::Span), 3);
    EXPECT_EQ(view_.shown[Selector::Span], "10KHZ/DIV");
    settle(200);
    EXPECT_EQ(fake_.calls(), "SETSPAN(3)\n" + kFetch);

    // RBW only in zero span: a choice there changes nothing.
    fake_.reset();
    // With RBW not selectable the choice must be undone in what is shown and must not reach the
    // analyzer: the text stays at 30KHZ though entry 3 would be 4MHZ.
    showRbwSelectable(view_, state_, false);
    showText(Selector::Rbw, "30KHZ");
    settings().entryChosen(Selector::Rbw, 3);
    settle(200);
    EXPECT_EQ(view_.shown[Selector::Rbw], "30KHZ");
    EXPECT_EQ(fake_.calls(), "");
    EXPECT_FALSE(state_.EditPending);
}

// The logic holds the settings it decides on: what a control happens to
// show (changed behind the logic's back) sends nothing and steers nothing.
TEST_F(PanelLogic, TheSettingsSentAreTheLogicsOwnNotWhatAControlShows) {
    startUp();
    startAcquiring();
    putArrows(Spin::Span, 9);
    typeCentre("433.92");
    EXPECT_DOUBLE_EQ(state_.Measure.center.mhz, 433.92);
    // Both controls are altered without telling the logic. If it read them, the centre would
    // become 5 MHz at zero span; instead it sends the 433.92 MHz it holds and writes that back
    // into the box.
    view_.center = "5";
    view_.shown[Selector::Span] = "0HZ/DIV";
    fake_.reset();
    fake_.queueFrame(frame("433920", 9, 0, "220KHZ ", 5));
    settings().centerEnter();
    settle(200);
    EXPECT_EQ(view_.center, "433.920");
    // SETFREQ takes kHz, so 433.92 MHz goes out as 433920. The 15 characters compared are exactly
    // this command; what follows in the log is left open.
    EXPECT_EQ(fake_.calls().substr(0, 15), "SETFREQ(433920)");
    EXPECT_EQ(view_.shown[Selector::Span], "0HZ/DIV") << "no span was narrowed or sent";
    EXPECT_EQ(state_.Measure.span.shown, "1MHZ/DIV");
}

TEST_F(PanelLogic, CentreOutsideTheRangeIsClampedBeforeAnythingIsSent) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* span;
        std::string sent;
    };
    // While stopped only the span narrowing is sent: at 0 or 1150 MHz only
    // zero span fits; 1099.5 MHz at 1 MHz/div (1094.5 .. 1104.5) fits as it is.
    const Case cases[] = {
        {"5000", "1150.000", "0HZ/DIV", "SETSPAN(0)\n"},
        {"1e39", "1150.000", "0HZ/DIV", "SETSPAN(0)\n"},
        {"-5", "0.000", "0HZ/DIV", "SETSPAN(0)\n"},
        {"1099.5", "1099.500", "1MHZ/DIV", ""},
    };
    startUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fake_.reset();
        putArrows(Spin::Span, 9);
        showText(Selector::Span, "1MHZ/DIV");
        typeCentre(c.typed);
        // The focus is put into the centre box first, so that the check below sees it leave and
        // does not pass on the view's starting value.
        view_.centerFocus = true;
        settings().centerEnter();
        settle(200);
        EXPECT_EQ(view_.center, c.shown);
        EXPECT_EQ(view_.shown[Selector::Span], c.span);
        EXPECT_EQ(fake_.calls(), c.sent);
        EXPECT_FALSE(view_.centerFocus) << "the focus moves to Start";
    }
}

TEST_F(PanelLogic, NarrowingAndShiftingKeepTheSweepInsideTheRange) {
    startUp();
    // Stopped: 900 MHz with 100 MHz/div narrows to 50 MHz/div, and the
    // narrowed span is sent all the same.
    typeCentre("900");
    // At 900 MHz the span of 100 MHz/div reaches from 400 to 1400 MHz, beyond 1150. One step down,
    // 50 MHz/div covers 650 to 1150 MHz and just fits. When the centre is the setting changed, it
    // is kept and the span gives way.
    putArrows(Spin::Span, 15);
    showText(Selector::Span, "100MHZ/DIV");
    settings().spinClicked(Spin::CenterFreq);
    settle(200);
    EXPECT_EQ(view_.shown[Selector::Span], "50MHZ/DIV");
    EXPECT_EQ(fake_.calls(), "SETSPAN(14)\n");

    // Acquiring: centre 10 and a step up to 5 MHz/div would start at -15:
    // the centre moves to 25 first, then the span is sent.
    startAcquiring();
    typeCentre("10.000");
    putArrows(Spin::Span, 10);
    showText(Selector::Span, "2MHZ/DIV");
    fake_.queueFrame(frame("025000", 11, 3, "4MHZ   ", 6));
    // Here the span is the setting changed, so it is kept and the centre gives way: 5 MHz/div
    // needs 25 MHz on either side, which puts the lowest centre at 25. The order of the two
    // commands matters, as the span sent first would have the sweep begin below 0.
    click(Spin::Span, +1);
    settle(400);
    EXPECT_EQ(view_.center, "25.000");
    EXPECT_EQ(fake_.calls(), "SETFREQ(25000)\nSETSPAN(11)\n" + kFetch);

    // A corrupt saved span beyond any real one keeps the centre in range.
    fake_.reset();
    showText(Selector::Span, "1E300MHZ/DIV");
    settings().spinClicked(Spin::Span);
    settle(1000);
    const double centre = leadingNumber(view_.center);
    EXPECT_GE(centre, 0.0);
    EXPECT_LE(centre, 1150.0);
}

TEST_F(PanelLogic, TheRefreshLeavesATypedCentreAlone) {
    startUp();
    startAcquiring();
    typeCentre("12");
    // Focus in the box means that the operator may still be typing. The refresh then has to leave
    // this one control alone while it updates the others from the same frame.
    view_.centerFocus = true;
    fake_.queueFrame(frame("100000", 12, 5, "4MHZ   ", 9));
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(view_.center, "12");
    EXPECT_EQ(view_.shown[Selector::Span], "10MHZ/DIV");
    EXPECT_EQ(view_.shown[Selector::RefLevel], "20");
    EXPECT_EQ(view_.shown[Selector::Rbw], "4MHZ");
    EXPECT_FALSE(view_.rbwEnabled);

    view_.centerFocus = false;
    // Once the focus is gone the box follows the analyzer again, so the unconfirmed 12 is replaced
    // by 100.000. Span code 0 also makes the RBW arrows usable.
    fake_.queueFrame(frame("100000", 0, 5, "4MHZ   ", 10));
    acquisition().Timer1_Timer();
    settle();
    EXPECT_EQ(view_.center, "100.000");
    EXPECT_TRUE(view_.rbwEnabled) << "zero span";
}

// --- Markers -----------------------------------------------------------------------

TEST_F(PanelLogic, MarkerArrowsStepInsideTheRange) {
    struct Case {
        const char* from;
        std::vector<int> clicks;
        const char* to;
    };
    const Case cases[] = {
        {"80.000", {+1}, "80.100"},
        {"80.000", {+1, -1, -1}, "79.900"},
        {"80.000", {-1, -1, +1}, "79.900"},  // an up click right after down clicks goes up
        {"1099.95", {+1}, "1099.95"},        // 1100.05 is out of range: unchanged
        {"0.05", {-1}, "0.05"},
        {"", {+1}, "0.100"},
    };
    startUp();
    // The step is a float, and 0.1f is slightly more than 0.1. The excess of about 1.5e-9 MHz
    // disappears in the rounding of the text, so 80 still steps to "80.100".
    state_.Settings.FreqStep = 0.1f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The text goes to the logic as well as to the fake box, as it would when typed. A step
        // out of range leaves the text exactly as typed, "1099.95" and not "1099.950"; an empty
        // text counts as 0.
        logic_->markers().typed(1, c.from);
        view_.markers[1] = c.from;
        const int redraws = view_.redraws;
        for (const int direction : c.clicks) logic_->markers().stepClicked(1, direction);
        EXPECT_EQ(view_.markers[1], c.to);
        // Every click redraws once, even one that changes nothing because the next step would
        // leave the range.
        EXPECT_EQ(view_.redraws, redraws + int(c.clicks.size()));
    }
    EXPECT_GE(view_.stepResets[1], 1);
}

TEST_F(PanelLogic, PeakPutsMarkerOneOnTheMiddleOfTheHighestFlatTop) {
    startUp();
    typeCentre("80.000");
    showText(Selector::Span, "1MHZ/DIV");
    state_.DisplayTrace.fill(10);
    // Three equal points form the top, so the choice between them is visible in the result: the
    // first would give 77.38 MHz, the last 77.42 and the middle one 77.40.
    for (int p = 120; p <= 122; ++p) state_.DisplayTrace[std::size_t(p)] = 900;
    logic_->markers().cmdPeak_Click();
    // Point 121: 80 + (121 - 251) x 0.02 = 77.4 MHz.
    EXPECT_EQ(view_.markers[0], "77.4000");
    EXPECT_TRUE(view_.on[0]);
    EXPECT_GE(view_.clearingRedraws, 1);
}

TEST_F(PanelLogic, ADroppedMarkerTakesTheFrequencyOfTheNearestPoint) {
    startUp();
    typeCentre("80.000");
    showText(Selector::Span, "1MHZ/DIV");
    // The position is rounded to the nearest point, a half going up: 251.5 becomes point 252,
    // which is 80 + 1 x 0.02 = 80.020, while 251.4 stays at point 251, the centre. Position 0 lies
    // 251 steps below the centre, at 80 - 5.02 = 74.980.
    const std::pair<double, const char*> cases[] = {
        {251.5, "80.020"}, {251.4, "80.000"}, {0, "74.980"}, {498, "84.940"}};
    for (const auto& [x, text] : cases) {
        logic_->markers().dropped(2, x);
        EXPECT_EQ(view_.markers[2], text) << x;
    }
}

TEST_F(PanelLogic, APlacedMarkerIsCheckedAtItsFrequencyAndRedrawn) {
    startUp();
    // The text has three to five decimals, as many as the frequency needs: 102 is filled up to
    // "102.000" and 77.123456 is rounded to "77.12346".
    const std::pair<double, const char*> cases[] = {
        {102, "102.000"}, {80.02, "80.020"}, {80.01234, "80.01234"}, {77.123456, "77.12346"}};
    for (const auto& [MHz, text] : cases) {
        // The operator unchecks it before each placing.
        view_.on[0] = false;
        // Both the box and the logic are told that the marker is off, so the check mark found
        // afterwards can have been set only by placeMarker.
        logic_->markers().switched(0, false);
        const int clearing = view_.clearingRedraws;
        logic_->markers().placeMarker(0, MHz);
        EXPECT_EQ(view_.markers[0], text) << MHz;
        EXPECT_TRUE(view_.on[0]) << MHz;
        EXPECT_GT(view_.clearingRedraws, clearing) << MHz;
    }
    // The other markers stay as they were.
    EXPECT_FALSE(view_.on[1]);
}

// --- Start-up and shutdown ------------------------------------------------------------

TEST_F(PanelLogic, AFirstRunShowsTheInitialTextsAndSelectsPortOne) {
    startUp();
    EXPECT_EQ(view_.center, "80.000");
    EXPECT_EQ(view_.shown[Selector::Span], "Combo1");
    EXPECT_EQ(view_.shown[Selector::RefLevel], "cboRefLevel");
    EXPECT_EQ(state_.Settings.ShutterDir.trimmedUtf8(), folder_.path());
    // The order of these lists is part of the protocol with the analyzer, since an entry's index
    // is the code that is sent: -30 is code 0 and 20 is code 5. Inserting or sorting entries would
    // send wrong settings.
    EXPECT_EQ(view_.items[Selector::RefLevel], (std::vector<std::string> {"-30", "-20", "-10", "0", "10", "20"}));
    EXPECT_EQ(view_.items[Selector::Rbw], (std::vector<std::string> {"3KHZ", "30KHZ", "220KHZ", "4MHZ"}));
    EXPECT_EQ(view_.items[Selector::Span].size(), 16u);
    EXPECT_TRUE(view_.startFocused);
    EXPECT_FALSE(state_.TraceShown) << "the graticule alone until the first sweep";
    EXPECT_EQ(view_.linkText, "Stopped");

    // A second activation adds nothing, and the port was selected once.
    fake_.reset();
    logic_->activate();
    settle();
    EXPECT_EQ(fake_.calls(), "");
}

TEST_F(PanelLogic, APortInUseIsReportedAndLeftAlone) {
    // The flag is set before load and activate, so the port check answers with "taken". The empty
    // log then shows that not even the port selection was sent to the library.
    portBusy_ = true;
    logic_->load();
    logic_->activate();
    settle();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, "Communication port 1 is used for another application.");
    EXPECT_EQ(fake_.calls(), "");
}

// Whether the port is taken is asked without holding up the window: the
// panel serves its controls meanwhile, and the answer then moves the
// library or says the port is taken, unless the panel closed meanwhile.
TEST_F(PanelLogic, StartUpGoesOnWhileThePortCheckIsPending) {
    struct Case {
        const char* what;
        bool taken;
        bool closedMeanwhile;
        std::string calls;  // after the answer
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"free", false, false, "CHANGECOMPORT(1)\n", {}},
        {"taken", true, false, "", {"Communication port 1 is used for another application."}},
        {"closed meanwhile", false, true, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_ = FakePanelView {};
        state_ = MeasurementState {};
        presenter_.messages.clear();
        checkedPorts_.clear();
        portBusy_ = c.taken;
        build();
        // From here on answers to port checks are kept back until answerPortChecks is called, so
        // the time between question and answer can be examined.
        holdPortChecks();
        logic_->load();
        fake_.reset();
        logic_->activate();
        EXPECT_TRUE(view_.startFocused) << "the activation ends without the answer";
        EXPECT_TRUE(state_.Activated);
        EXPECT_EQ(checkedPorts_, std::vector<int> {1});

        acquisition().cmdAVG_Click();
        EXPECT_TRUE(view_.averaging) << "the controls answer meanwhile";
        // Five seconds on the fake clock show that no timeout takes the place of the answer:
        // neither a library call nor a message may come from waiting alone.
        settle(5000);
        drain();
        EXPECT_EQ(fake_.calls(), "") << "nothing moves before the answer";
        EXPECT_TRUE(presenter_.messages.empty());

        // Closing comes before the answer. The port is free in this case, so the empty log shows
        // that the late answer is dropped and does not reach for the library.
        if (c.closedMeanwhile) logic_->close();
        answerPortChecks();
        drain();
        EXPECT_EQ(fake_.calls(), c.calls);
        std::vector<std::string> texts;
        for (const auto& message : presenter_.messages) texts.push_back(message.text);
        EXPECT_EQ(texts, c.messages);
        // The logic is destroyed before the next round replaces the view and state it works on.
        logic_.reset();
    }
}

TEST_F(PanelLogic, ClosingSavesOnceAndTheNextStartRestores) {
    startUp();
    typeCentre("123.450");
    showText(Selector::Span, "0HZ/DIV");
    showText(Selector::Rbw, "30KHZ");
    logic_->markers().typed(2, "81.5");
    view_.markers[2] = "81.5";
    logic_->close();
    // The size is fixed, so an unexpected length means that the layout of the saved settings has
    // changed and existing files would no longer be read correctly.
    const std::string file = folder_.path() + "/RVA236.Log";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 2052u);
    // Quit follows a close that has already saved. If it wrote again, the next start would bring
    // back 999.000 and not 123.450.
    typeCentre("999.000");
    logic_->cmdQuit_Click();  // written once: this text is not saved

    TearDown();
    view_ = FakePanelView {};
    // The RBW arrows are disabled in both the view and the state beforehand, so that finding them
    // enabled proves that the restored zero span did it.
    view_.rbwEnabled = false;
    state_.RbwSelectable = false;
    SetUp();
    startUp();
    EXPECT_EQ(view_.center, "123.450");
    EXPECT_EQ(view_.shown[Selector::Span], "0HZ/DIV");
    EXPECT_TRUE(view_.rbwEnabled) << "a restored zero span enables the RBW arrows";
    EXPECT_EQ(view_.markers[2], "81.5");
}

TEST_F(PanelLogic, QuitFromTheMenuSavesNothing) {
    startUp();
    // The request has to come before close, because close is what writes the file.
    logic_->skipSaving();
    logic_->close();
    EXPECT_FALSE(fs::exists(folder_.path() + "/RVA236.Log"));
}

TEST_F(PanelLogic, AFailedSaveIsReportedWithThePath) {
    startUp();
    // A directory with the file's name makes opening it for writing fail whatever the user's
    // rights are. The message must then hold the path, the system's reason and what it means for
    // the operator.
    fs::create_directory(folder_.path() + "/RVA236.Log");  // a folder in the way
    logic_->close();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text,
              folder_.path() + "/RVA236.Log: Is a directory\nThe settings of this session could not be saved.");
}

// --- Limit slots -----------------------------------------------------------------------

TEST_F(PanelLogic, ALimitFileInTheWorkingFolderLoadsIntoItsSlot) {
    fs::create_directory(folder_.path() + "/Working");
    {
        // 150 MHz at -45 dBm, then 200 MHz at -40 dBm.
        const unsigned char bytes[] = {0, 0, 0, 0, 0, 0xC0, 0x62, 0x40, 0, 0, 0, 0, 0, 0x80, 0x46, 0xC0,
                                       0, 0, 0, 0, 0, 0,    0x69, 0x40, 0, 0, 0, 0, 0, 0,    0x44, 0xC0};
        std::ofstream(folder_.path() + "/Working/mask.lim", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        // The empty file is still offered in the list, since the list goes by names and does not
        // read the contents. It is created after "mask" but expected before it, so the order must
        // not depend on creation.
        std::ofstream(folder_.path() + "/Working/a.lim", std::ios::binary);
    }
    startUp();
    EXPECT_EQ(view_.limitChoices[0], (std::vector<std::string> {"NONE", "a", "mask"}));
    EXPECT_EQ(view_.limitShown[1], "NONE");

    // The box is changed first and the logic told afterwards, as with a real choice from the list.
    // Loading redraws exactly once, so that the new line appears without waiting for a sweep.
    view_.limitShown[0] = "mask";
    const int redraws = view_.redraws;
    logic_->limits().selected(0, "mask");
    EXPECT_EQ(logic_->limits().points(0), (std::vector<LimitPoint> {{150, -45}, {200, -40}}));
    EXPECT_EQ(view_.redraws, redraws + 1);

    // A file gone since the list was filled: reported, the slot keeps its line.
    view_.limitShown[0] = "gone";
    logic_->limits().selected(0, "gone");
    ASSERT_EQ(presenter_.messages.size(), 1u);
    // rfind with position 0 tests whether the text starts with the path. The reason behind it
    // comes from the system and is not compared.
    EXPECT_EQ(presenter_.messages[0].text.rfind(folder_.path() + "/Working/gone.lim: ", 0), 0u)
        << presenter_.messages[0].text;
    // The two points loaded before are still there: a new file has to be read successfully before
    // it may replace the line in the slot.
    EXPECT_EQ(logic_->limits().points(0).size(), 2u);
}

}  // namespace
