// The instrument core against the fake library: what goes to the library
// for a sweep under each client's rules (re-requests, silence), the sweep
// value it returns, opening a port, the centre in kHz, and the wait after
// settings until the analyzer reports them.
#include "instrument_session.h"

#include "fake_library.h"
#include "frame_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace rva::panel;
using namespace std::chrono_literals;
using rvatest::FakeLibrary;
using rvatest::FrameBytes;
using rvatest::repeated;

namespace {

// Scripts the fake library with queued frames, a serial number and a port result, lets an
// InstrumentSession act on them through the binding, and compares the fake's call log and the
// returned values with exact expectations. The log holds one line per call, so a missing, extra or
// reordered call fails a test. The fake's state is shared by all sessions, while each session
// remembers the frame it fetched last; resetting the fake leaves that memory alone. Tests
// therefore reset the fake between cases and make a new session wherever an earlier frame must not
// count. Frame and serial number are scripted after the reset, which would wipe them.
const std::string kFetch = "GETANALYZERTRACEDATA()\n";
const std::string kSerial = "GETSERIALNUM()\n";

// Member order matters: the binding's callback writes to reports_ and the session uses the
// binding, so each is constructed after what it depends on and destroyed before it.
class SessionOnFake : public testing::Test {
protected:
    // Turns anything the binding reported during a test into a failure, so the tests need no check
    // of their own for it.
    void TearDown() override {
        for (const auto& report : reports_) ADD_FAILURE() << "unexpected report: " << report;
    }

    FakeLibrary fake_ {FAKE_RVA236_DIR};
    std::vector<std::string> reports_;
    LibraryBinding binding_ {FAKE_RVA236_DIR, [this](const std::string& m) { reports_.push_back(m); }};
    InstrumentSession session_ {binding_};
};

TEST(CenterKHz, RoundsToWholeKHzHalvesToEvenAndClamps) {
    // The ties show the rounding: 80.0125 MHz is 80012.5 kHz and goes down to the even 80012,
    // 80.0135 MHz is 80013.5 kHz and goes up to the even 80014. Values beyond 32 bits stop at the
    // type's limits, and NaN becomes 0.
    const struct {
        double mhz;
        std::int32_t kHz;
    } cases[] = {
        {80, 80000},
        {1150, 1150000},
        {0.0004, 0},
        {0.0005, 0},
        {0.0015, 2},
        {80.0125, 80012},
        {80.0135, 80014},
        {-0.0006, -1},
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(centerKHzOf(c.mhz), c.kHz) << c.mhz;
}

TEST_F(SessionOnFake, CentreGoesOutInKHz) {
    // The library takes whole kHz, so the half of 80012.5 has to be rounded away before the call
    // is made.
    session_.setCenterFreq(80.0125);
    EXPECT_EQ(fake_.calls(), "SETFREQ(80012)\n");
}

// What each client's rules send for one sweep, and what they make of it.
TEST_F(SessionOnFake, SweepReRequestsAndSilenceUnderEachClientsRules) {
    // Each reports 80 MHz, 1MHZ/DIV, -30 dBm, 220KHZ.
    auto frame = [] { return FrameBytes().header("080000", 9, 0, "220KHZ "); };
    // `good` and `other` differ only in their level, 200 against 201. That is enough to make the
    // second a new frame, because a repeat means the same bytes.
    const auto good = frame().allPoints(200).bytes;
    const auto other = frame().allPoints(201).bytes;
    // Level 300 is stored as low byte 0x2C and high byte 1. With the high byte set to 4 the point
    // reads 0x042C, which is 1068 and above the highest decodable level of 1023.
    const auto bad = frame().allPoints(300).byte(17, 4).bytes;  // point 0 high byte 4
    struct Queued {
        std::vector<std::uint8_t> bytes;
        // What GETANALYZERTRACEDATA returns along with the frame; 0 stands for a failed checksum,
        // whatever the bytes hold.
        std::int32_t result = 1;
    };
    struct Case {
        const char* what;
        SweepRules rules;
        bool goodSweepBefore;  // `good` fetched by an earlier sweep
        // Left empty, the line has nothing new: the sweep gets `good` again if it was fetched
        // before, otherwise the fake's all-zero frame.
        std::vector<Queued> frames;
        std::int32_t serial;
        std::string calls;
        SweepStatus status;
        // Counts the frames kept in the sweep, refused ones included: one first fetch plus ten
        // re-requests make 11.
        std::size_t fetches;
        // Stays 0 where point 0 was never decoded. A silent sweep still carries the points of the
        // repeated frame, 200 in the case with a good sweep before.
        std::int16_t point0;
    };
    // The two sets of rules differ in when they ask for the serial number. With `bad` repeating,
    // the window asks once after its 11 fetches, while recording asks after each of the ten
    // repeats; the first frame is new and needs no question. Recording also minds the checksum
    // result, which the window ignores when the points decode.
    const Case cases[] = {
        {"window: re-requested until a frame decodes",
         SweepRules::Window,
         false,
         {{bad}, {bad}, {good}},
         12345,
         repeated(kFetch, 3),
         SweepStatus::Decoded,
         3,
         200},
        {"window: a checksum failure that decodes is taken",
         SweepRules::Window,
         false,
         {{good, 0}},
         12345,
         kFetch,
         SweepStatus::Decoded,
         1,
         200},
        {"window: ten re-requests, then one look at the serial number",
         SweepRules::Window,
         false,
         {{bad}},
         12345,
         repeated(kFetch, 11) + kSerial,
         SweepStatus::Undecodable,
         11,
         0},
        {"window: the same frame and no serial number is a silent line",
         SweepRules::Window,
         true,
         {},
         999999,
         kFetch + kSerial,
         SweepStatus::Silent,
         1,
         200},
        {"window: the same frame with a serial number is a steady trace",
         SweepRules::Window,
         true,
         {},
         12345,
         kFetch + kSerial,
         SweepStatus::Decoded,
         1,
         200},
        {"window: an all-zero frame is silent without asking",
         SweepRules::Window,
         false,
         {},
         12345,
         kFetch,
         SweepStatus::Silent,
         1,
         0},
        {"window: a new frame does not ask",
         SweepRules::Window,
         true,
         {{other}},
         999999,
         kFetch,
         SweepStatus::Decoded,
         1,
         201},
        {"recording: a checksum failure is fetched again",
         SweepRules::Recording,
         false,
         {{good, 0}, {other}},
         12345,
         repeated(kFetch, 2),
         SweepStatus::Decoded,
         2,
         201},
        {"recording: every repeat asks for the serial number",
         SweepRules::Recording,
         false,
         {{bad}},
         12345,
         kFetch + repeated(kFetch + kSerial, 10),
         SweepStatus::Undecodable,
         11,
         0},
        {"recording: silence ends the sweep at once",
         SweepRules::Recording,
         false,
         {{bad}},
         999999,
         kFetch + kFetch + kSerial,
         SweepStatus::Silent,
         2,
         0},
        {"recording: the same frame with a serial number is a steady trace",
         SweepRules::Recording,
         true,
         {},
         12345,
         kFetch + kSerial,
         SweepStatus::Decoded,
         1,
         200},
        // The untouched buffer of a line that never answered names no RBW.
        {"recording: an all-zero first frame is fetched again",
         SweepRules::Recording,
         false,
         {},
         999999,
         kFetch + kFetch + kSerial,
         SweepStatus::Silent,
         2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A session left over from the case before would remember its last frame and could take
        // this case's first one for a repeat.
        InstrumentSession session {binding_};
        fake_.reset();
        if (c.goodSweepBefore) {
            fake_.queueFrame(good);
            ASSERT_EQ(session.fetchSweep(c.rules).status, SweepStatus::Decoded);
            // Clears the log so that it holds only the sweep under test. The session still
            // remembers `good`, which is what makes the next identical frame a repeat.
            fake_.reset();
            // With nothing new the line hands back the frame before (the
            // fake's reset forgot it).
            if (c.frames.empty()) fake_.queueFrame(good);
        }
        // Has to follow the resets, since each puts the serial number back to 12345.
        fake_.setSerial(c.serial);
        for (const Queued& frame : c.frames) fake_.queueFrame(frame.bytes, frame.result);
        const Sweep sweep = session.fetchSweep(c.rules);
        EXPECT_EQ(fake_.calls(), c.calls);
        EXPECT_EQ(sweep.status, c.status);
        EXPECT_EQ(sweep.frames.size(), c.fetches);
        EXPECT_EQ(sweep.points[0], c.point0);
    }
}

// A frame that reports a setting the analyzer does not have is no sweep to
// record: the recording rules fetch it again like a frame with bad points,
// and say what it reported. The window shows what the analyzer reports.
TEST_F(SessionOnFake, RecordingRefusesAFrameReportingSettingsTheAnalyzerLacks) {
    // The rows probe both sides of the limits: span code 15 passes and 16 does not, level code 5
    // passes and 6 does not, 1150 MHz passes and 1151 does not. The centre text is in kHz and may
    // have an exponent, so "01E308" reads as 1E+305 MHz; "9E9999" is too large for a double and is
    // reported as the largest one divided by 1000.
    struct Case {
        const char* centerKHz6;
        std::uint8_t spanCode;
        std::uint8_t refCode;
        // Text shorter than seven characters leaves zero bytes behind it. An empty one gives "no
        // RBW", and characters that cannot be printed are shown as question marks.
        const char* rbw7;
        const char* outOfRange;  // "": a frame to record
    } cases[] = {
        {"080000", 9, 0, "220KHZ ", ""},
        {"000000", 0, 5, "3KHZ   ", ""},
        {"1150E3", 15, 3, "  4MHZ ", ""},
        {"01E308", 9, 0, "220KHZ ", "centre 1E+305 MHz"},
        {"1151E3", 9, 0, "220KHZ ", "centre 1151 MHz"},
        {"-00001", 9, 0, "220KHZ ", "centre -0.001 MHz"},
        {"080000", 16, 0, "220KHZ ", "span code 16"},
        {"080000", 9, 6, "220KHZ ", "reference-level code 6"},
        {"080000", 9, 0, "1MHZ   ", "RBW 1MHZ"},
        {"080000", 9, 0, "\x01\x80", "RBW ??"},
        {"9E9999", 255, 255, "", "centre 1.79769313486232E+305 MHz, span code 255, reference-level code 255, no RBW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outOfRange);
        const auto bytes = FrameBytes().header(c.centerKHz6, c.spanCode, c.refCode, c.rbw7).allPoints(100).bytes;
        // Checks the wording on the bare bytes, without a session. Several bad settings are joined
        // by commas in the order centre, span, level, RBW.
        EXPECT_EQ(settingsOutOfRange(bytes), c.outOfRange);

        InstrumentSession recording {binding_};
        fake_.reset();
        fake_.queueFrame(bytes);
        const Sweep recorded = recording.fetchSweep(SweepRules::Recording);
        if (*c.outOfRange == '\0') {
            EXPECT_EQ(recorded.status, SweepStatus::Decoded);
            EXPECT_EQ(fake_.calls(), kFetch);
        } else {
            // The same frame again each time, the analyzer still there.
            EXPECT_EQ(recorded.status, SweepStatus::Undecodable);
            // Only one frame is queued, so the fake repeats it. The first fetch is new to this
            // session; each of the ten re-requests brings a repeat and so a question for the
            // serial number.
            EXPECT_EQ(fake_.calls(), kFetch + repeated(kFetch + kSerial, 10));
            // `decoded` speaks for the points alone, whereas the status also takes in the reported
            // settings, so the two can disagree.
            EXPECT_TRUE(recorded.decoded) << "its points are good";
        }

        // A second session, to which the same bytes are a new frame again.
        InstrumentSession window {binding_};
        fake_.reset();
        fake_.queueFrame(bytes);
        EXPECT_EQ(window.fetchSweep(SweepRules::Window).status, SweepStatus::Decoded);
    }

    // A good frame after a refused one is recorded.
    fake_.reset();
    // The two frames differ, so neither counts as a repeat and the log shows two fetches with no
    // serial number asked.
    fake_.queueFrame(FrameBytes().header("01E308", 9, 0, "220KHZ ").allPoints(100).bytes);
    fake_.queueFrame(FrameBytes().header("080000", 9, 0, "220KHZ ").allPoints(101).bytes);
    InstrumentSession session {binding_};
    const Sweep sweep = session.fetchSweep(SweepRules::Recording);
    EXPECT_EQ(sweep.status, SweepStatus::Decoded);
    EXPECT_EQ(fake_.calls(), kFetch + kFetch);
    // Centre and point 0 must both come from the second frame; nothing of the refused one may
    // remain in the result.
    EXPECT_EQ(sweep.reported.centerMHz, 80);
    EXPECT_EQ(sweep.points[0], 101);
}

TEST_F(SessionOnFake, ASweepCarriesItsPointsAndTheSettingsItsFrameReports) {
    // "080500" is 80500 kHz, or 80.5 MHz. Level code 2 lies two 10 dB steps above -30 dBm, giving
    // -10, and the blanks around "30KHZ" are dropped before it is looked up.
    fake_.queueFrame(FrameBytes().header("080500", 3, 2, " 30KHZ ").allPoints(321).point(7, 5).bytes);
    const Sweep sweep = session_.fetchSweep(SweepRules::Recording);
    ASSERT_EQ(sweep.status, SweepStatus::Decoded);
    EXPECT_EQ(sweep.reported.centerMHz, 80.5);
    EXPECT_EQ(sweep.reported.span.shown, "10KHZ/DIV");
    // Read into values once, with the frame.
    EXPECT_EQ(sweep.reported.span.code, 3);
    // 0.01 has no exact binary value, so it is compared with a float's tolerance.
    EXPECT_FLOAT_EQ(sweep.reported.span.perDivMHz, 0.01f);
    EXPECT_EQ(sweep.reported.refLevelDbm, -10);
    EXPECT_EQ(sweep.reported.rbw.shown, "30KHZ");
    EXPECT_EQ(sweep.reported.rbw.code, 1);
    EXPECT_EQ(sweep.reported.rbw.hz, 30000.0);
    EXPECT_EQ(sweep.points[0], 321);
    // The one point that differs, at bytes 30 and 31, shows that points land at their own index.
    EXPECT_EQ(sweep.points[7], 5);
    EXPECT_EQ(sweep.points[498], 321);
    // The frame does hold 321 for this point too, so the 0 shows that it was left out rather than
    // missing.
    EXPECT_EQ(sweep.points[499], 0) << "the last point is never decoded";
    EXPECT_EQ(session_.lastFrame().size(), 1020u);
}

TEST_F(SessionOnFake, OpeningAPortNamesItsDeviceAndLooksForAnAnswer) {
    ::setenv("RVA236_COM2", "/dev/fake-analyzer", 1);
    // The serial number is asked for only once the port has opened: the last row has a valid one
    // ready, yet its log ends after CHANGECOMPORT. An answer of 999999 means that no analyzer
    // replied.
    const struct {
        std::int32_t opens;
        std::int32_t serial;
        InstrumentSession::PortStatus status;
        std::string calls;
    } cases[] = {
        {1, 12345, InstrumentSession::PortStatus::Answering, "CHANGECOMPORT(2)\nGETSERIALNUM()\n"},
        {1, 999999, InstrumentSession::PortStatus::NoAnswer, "CHANGECOMPORT(2)\nGETSERIALNUM()\n"},
        {0, 12345, InstrumentSession::PortStatus::CannotOpen, "CHANGECOMPORT(2)\n"},
    };
    for (const auto& c : cases) {
        fake_.reset();
        fake_.setOpenResult(c.opens);
        fake_.setSerial(c.serial);
        const InstrumentSession::PortOpening opening = session_.openPort(2);
        EXPECT_EQ(opening.status, c.status) << c.calls;
        // The device is named even when the port cannot be opened, so a caller can still say which
        // one failed.
        EXPECT_EQ(opening.device, "/dev/fake-analyzer");
        EXPECT_EQ(fake_.calls(), c.calls);
    }
    ::unsetenv("RVA236_COM2");
}

// Agreement is looked at first, so a sweep that agrees on the sixth try still counts. Giving up
// needs both limits reached: 40 sweeps in 1499 ms go on, and so do five sweeps in 3000 ms. The
// window's limits have no time floor, so there the sixth sweep is enough.
TEST(SettleRule, AgreementEndsItAndTheLimitsNeedBothSweepsAndTime) {
    const struct {
        const char* what;
        SettleLimits limits;
        int fetched;
        // Passed in as a value, so the rule is tested without waiting.
        std::chrono::milliseconds sinceSent;
        bool agrees;
        SettleStep step;
    } cases[] = {
        {"window, agrees at once", kWindowSettle, 1, 0ms, true, SettleStep::Agreed},
        {"window, fifth sweep", kWindowSettle, 5, 0ms, false, SettleStep::FetchAgain},
        {"window, sixth sweep", kWindowSettle, 6, 0ms, false, SettleStep::GiveUp},
        {"window, agrees on the sixth", kWindowSettle, 6, 0ms, true, SettleStep::Agreed},
        {"recording, six sweeps on a fast line", kRecordingSettle, 6, 1499ms, false, SettleStep::FetchAgain},
        {"recording, many sweeps on a fast line", kRecordingSettle, 40, 1499ms, false, SettleStep::FetchAgain},
        {"recording, six sweeps and 1.5 s", kRecordingSettle, 6, 1500ms, false, SettleStep::GiveUp},
        {"recording, 1.5 s but five sweeps", kRecordingSettle, 5, 3000ms, false, SettleStep::FetchAgain},
    };
    for (const auto& c : cases) EXPECT_EQ(settleStep(c.limits, c.fetched, c.sinceSent, c.agrees), c.step) << c.what;
}

// A frame whose header reports a centre, span 2 kHz/div, -30 dBm.
std::vector<std::uint8_t> reporting(const char* centerKHz6) {
    // Two calls with the same centre give identical bytes, which a session takes for a repeated
    // frame.
    return FrameBytes().header(centerKHz6, 1, 0, "  3KHZ ").allPoints(100).bytes;
}

TEST_F(SessionOnFake, SettingsAreSentInThePanelsOrderAndWaitedForUntilReported) {
    fake_.queueFrame(reporting("080000"));
    // Gives the session a frame to remember, so that the next two frames for 80 MHz are repeats.
    ASSERT_EQ(session_.fetchSweep(SweepRules::Recording).status, SweepStatus::Decoded);
    fake_.reset();
    fake_.queueFrame(reporting("080000"));
    fake_.queueFrame(reporting("080000"));
    fake_.queueFrame(reporting("081000"));
    SettingsToSend settings;
    // Filled in the reverse of the order expected in the log, which shows that send() sets the
    // order and not the caller.
    settings.rbwCode = 1;
    settings.refLevelCode = 2;
    settings.spanCode = 0;
    settings.centerMHz = 81.0;
    const auto sent = session_.send(settings);
    // Span code 0 is sent along, and in zero span the RBW can be waited for.
    EXPECT_FALSE(sent.rbwNotChecked);
    // Span, level and RBW are not what the frames report: only the centre
    // is asked for here.
    InstrumentSession::SentSettings centreOnly = sent;
    centreOnly.wanted = {};
    centreOnly.wanted.centerKHz = 81000;
    // The limits are the pause before the first sweep, the number of sweeps and the least time
    // since sending. The third frame reports 81 MHz, so settling ends after three of the six
    // sweeps.
    const auto settled = session_.settle(centreOnly, {0ms, 6, 0ms});
    EXPECT_EQ(settled.status, InstrumentSession::Settled::Status::Agreed);
    // The first two frames repeat the one fetched before: each asks whether
    // the analyzer is there.
    EXPECT_EQ(fake_.calls(),
              "SETFREQ(81000)\nSETSPAN(0)\nSETREFLVL(2)\nSETRBW(1)\n" + kFetch + kSerial + kFetch + kSerial + kFetch);
    ASSERT_TRUE(settled.sweep);
    EXPECT_EQ(settled.sweep->reported.centerMHz, 81.0);
}

TEST_F(SessionOnFake, SettleGivesUpTellingWhatTheAnalyzerStillReports) {
    fake_.queueFrame(reporting("080000"));
    session_.fetchSweep(SweepRules::Recording);
    fake_.reset();
    fake_.queueFrame(reporting("080000"));
    SettingsToSend settings;
    settings.centerMHz = 81.0;
    // The frames report span code 1, so this one disagrees. Level code 0 is the -30 dBm they
    // report, which is why the level is absent from the text below.
    settings.spanCode = 3;
    settings.refLevelCode = 0;
    const auto sent = session_.send(settings);
    const auto settled = session_.settle(sent, {0ms, 3, 0ms});
    EXPECT_EQ(settled.status, InstrumentSession::Settled::Status::GaveUp);
    EXPECT_EQ(settled.disagreement, "centre 80.000 MHz instead of 81.000, span 2KHZ/DIV instead of 10KHZ/DIV");
    EXPECT_EQ(fake_.calls(), "SETFREQ(81000)\nSETSPAN(3)\nSETREFLVL(0)\n" + repeated(kFetch + kSerial, 3));

    // With a time floor it goes on past the sweep count.
    fake_.reset();
    fake_.queueFrame(reporting("080000"));
    const auto sentLater = session_.send(settings);
    // Two sweeps from the fake take far less than 100 ms, so the time floor keeps the loop going.
    // How many sweeps fit in depends on the machine, so only a lower bound is checked.
    const auto floored = session_.settle(sentLater, {0ms, 2, 100ms});
    EXPECT_EQ(floored.status, InstrumentSession::Settled::Status::GaveUp);
    EXPECT_GE(InstrumentSession::Clock::now() - sentLater.sentAt, 100ms);
    const std::string calls = fake_.calls();
    std::size_t fetches = 0;
    // Counts the fetches in the log; the searched text cannot overlap itself, so moving on by one
    // character finds each once.
    for (std::size_t at = calls.find(kFetch); at != std::string::npos; at = calls.find(kFetch, at + 1)) ++fetches;
    EXPECT_GT(fetches, 2u);
}

TEST_F(SessionOnFake, SettleEndsOnAStopOrASilentLine) {
    fake_.queueFrame(reporting("080000"));
    session_.fetchSweep(SweepRules::Recording);
    SettingsToSend settings;
    settings.centerMHz = 81.0;

    fake_.reset();
    // The stop is noticed before the pause, but the settings have already gone out by then and
    // remain in the log.
    const auto stopped = session_.settle(session_.send(settings), kRecordingSettle, [] { return true; });
    EXPECT_EQ(stopped.status, InstrumentSession::Settled::Status::Stopped);
    EXPECT_FALSE(stopped.sweep);
    EXPECT_EQ(fake_.calls(), "SETFREQ(81000)\n") << "neither the pause nor a sweep";

    fake_.reset();
    // The same bytes as the frame fetched at the start of the test. Together with the serial
    // number 999999 they make a silent line, which ends settling on the first of six sweeps.
    fake_.queueFrame(reporting("080000"));
    fake_.setSerial(999999);
    const auto silent = session_.settle(session_.send(settings), {0ms, 6, 0ms});
    EXPECT_EQ(silent.status, InstrumentSession::Settled::Status::SweepFailed);
    // The failed sweep is handed back, so the caller can see from its status why it failed.
    ASSERT_TRUE(silent.sweep);
    EXPECT_EQ(silent.sweep->status, SweepStatus::Silent);
}

TEST_F(SessionOnFake, AnRbwIsWaitedForOnlyInZeroSpan) {
    const struct {
        const char* what;
        std::uint8_t spanCodeBefore;  // of the frame fetched last
        // A span sent with the RBW decides whether it is zero span; without one, the span of the
        // last fetched frame does.
        std::optional<int> spanSent;
        bool checked;
    } cases[] = {
        {"zero span on show", 0, std::nullopt, true},
        {"zero span sent", 5, 0, true},
        {"another span on show", 5, std::nullopt, false},
        {"another span sent from zero span", 0, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentSession session {binding_};
        fake_.reset();
        fake_.queueFrame(FrameBytes().header("080000", c.spanCodeBefore, 0, "  3KHZ ").bytes);
        // send() relies on this frame to know the span on show, so it has to be fetched first.
        session.fetchSweep(SweepRules::Recording);
        SettingsToSend settings;
        settings.spanCode = c.spanSent;
        settings.rbwCode = 2;
        const auto sent = session.send(settings);
        EXPECT_EQ(sent.rbwNotChecked, !c.checked);
        EXPECT_EQ(sent.wanted.rbwCode.has_value(), c.checked);
        // The RBW goes to the library in every case; only the waiting for it depends on the span.
        EXPECT_NE(fake_.calls().find("SETRBW(2)\n"), std::string::npos);
    }
}

}  // namespace
