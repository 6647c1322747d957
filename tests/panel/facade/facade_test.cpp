// The facade's procedures against the fake library: what reaches the
// library for each setting, how acquisition fetches, retries and averages,
// and the millisecond wait on an injected clock.
#include "fake_library.h"
#include "frame_bytes.h"
#include "instrument_facade.h"
#include "manual_dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace rva::panel;
using rvatest::FakeLibrary;
using rvatest::FrameBytes;
using rvatest::repeated;

namespace {

// Runs each call at once and notes in the fake's log when the GUI thread
// takes over again afterwards ("gui"), with TraceData's point 0 at that
// moment.
class NotingLink : public LinkExecutor {
public:
    NotingLink(LibraryBinding& library, Dispatcher& gui, const FakeLibrary& fake, const Trace& trace)
        : inline_(library, gui),
          fake_(fake),
          trace_(trace) {}
    bool withdraw(JobId) override { return false; }
    JobId submit(Call call, std::function<void()> done) override {
        return inline_.submit(std::move(call), [this, done = std::move(done)] {
            fake_.note("gui");
            point0AtGui.push_back(trace_[0]);
            done();
        });
    }
    std::vector<std::int16_t> point0AtGui;

private:
    InlineLink inline_;
    const FakeLibrary& fake_;
    const Trace& trace_;
};

class FacadeOnFake : public testing::Test {
protected:
    template <class T>
    T run(Task<T> task) {
        return runToEnd(gui_, std::move(task));
    }

    FakeLibrary fake_ {FAKE_RVA236_DIR};
    std::vector<std::string> reports_;
    LibraryBinding binding_ {FAKE_RVA236_DIR, [this](const std::string& m) { reports_.push_back(m); }};
    Trace traceData_ {};
    ManualDispatcher gui_;
    NotingLink link_ {binding_, gui_, fake_, traceData_};
    InstrumentFacade facade_ {link_, traceData_, gui_};

    void TearDown() override {
        for (const auto& report : reports_) ADD_FAILURE() << "unexpected report: " << report;
    }
};

TEST_F(FacadeOnFake, SettingProceduresSendTheLibrarysCodes) {
    struct Case {
        const char* what;
        std::function<Task<>(InstrumentFacade&)> act;
        std::string sent;
    };
    const Case cases[] = {
        {"span, blanks and lower case", [](InstrumentFacade& f) { return f.SetSpanByName(" 2khz/div "); },
         "SETSPAN(1)\n"},
        {"span, last entry", [](InstrumentFacade& f) { return f.SetSpanByName("100MHZ/DIV"); }, "SETSPAN(15)\n"},
        {"span not in the table", [](InstrumentFacade& f) { return f.SetSpanByName("1KHZ/DIV"); }, "SETSPAN(0)\n"},
        {"span, empty text", [](InstrumentFacade& f) { return f.SetSpanByName(""); }, "SETSPAN(0)\n"},
        {"RBW", [](InstrumentFacade& f) { return f.SetRBWByName(" 220khz "); }, "SETRBW(2)\n"},
        {"RBW, first entry", [](InstrumentFacade& f) { return f.SetRBWByName("3KHZ"); }, "SETRBW(0)\n"},
        {"RBW not in the table", [](InstrumentFacade& f) { return f.SetRBWByName("1MHZ"); }, ""},
        {"reference level, lowest", [](InstrumentFacade& f) { return f.SetRefLevel(-30); }, "SETREFLVL(0)\n"},
        {"reference level 0 dBm", [](InstrumentFacade& f) { return f.SetRefLevel(0); }, "SETREFLVL(3)\n"},
        {"reference level, highest", [](InstrumentFacade& f) { return f.SetRefLevel(20); }, "SETREFLVL(5)\n"},
        {"reference level not in the table", [](InstrumentFacade& f) { return f.SetRefLevel(5); }, ""},
        {"centre frequency", [](InstrumentFacade& f) { return f.SetCenterFreq(80); }, "SETFREQ(80000)\n"},
        {"centre below half a kHz", [](InstrumentFacade& f) { return f.SetCenterFreq(0.0004); }, "SETFREQ(0)\n"},
        {"half kHz to even, down", [](InstrumentFacade& f) { return f.SetCenterFreq(80.0625); }, "SETFREQ(80062)\n"},
        {"half kHz to even, up", [](InstrumentFacade& f) { return f.SetCenterFreq(0.1875); }, "SETFREQ(188)\n"},
        {"centre, fraction of a kHz", [](InstrumentFacade& f) { return f.SetCenterFreq(123.4567); },
         "SETFREQ(123457)\n"},
        {"centre beyond 32 bits", [](InstrumentFacade& f) { return f.SetCenterFreq(1e12); }, "SETFREQ(2147483647)\n"},
        {"TG start", [](InstrumentFacade& f) { return f.TGStart(); }, "STARTTG()\n"},
        {"TG exit", [](InstrumentFacade& f) { return f.TGExit(); }, "EXITTG()\n"},
        {"TG output on", [](InstrumentFacade& f) { return f.TGOutput(true); }, "TGONOFF(1)\n"},
        {"TG output off", [](InstrumentFacade& f) { return f.TGOutput(false); }, "TGONOFF(0)\n"},
        {"TG level", [](InstrumentFacade& f) { return f.TGSetLevel(-25); }, "TGLEVEL(-25)\n"},
        {"TG offset", [](InstrumentFacade& f) { return f.TGSetOffset(-40); }, "TGOFFSET(-40)\n"},
        {"TG normalize", [](InstrumentFacade& f) { return f.TGNormalize(); }, "NORMALIZETG()\n"},
    };
    for (const auto& c : cases) {
        fake_.reset();
        run(c.act(facade_));
        std::string sent = c.sent.empty() ? "" : c.sent + "gui\n";
        EXPECT_EQ(fake_.calls(), sent) << c.what;
    }
}

TEST_F(FacadeOnFake, SelectComPortTellsWhetherThePortOpened) {
    for (const std::int32_t result : {1, 0}) {
        fake_.reset();
        fake_.setOpenResult(result);
        EXPECT_EQ(run(facade_.SelectComPort(3)), result == 1);
        EXPECT_EQ(fake_.calls(), "CHANGECOMPORT(3)\ngui\n");
    }
}

TEST_F(FacadeOnFake, SerialNumberTextIsTheDecimalNumberWithoutBlanks) {
    const std::pair<std::int32_t, std::string> cases[] = {
        {23610, "23610"},
        {999999, "999999"},
        {7, "7"},
        {0, "0"},
    };
    for (const auto& [serial, text] : cases) {
        fake_.setSerial(serial);
        EXPECT_EQ(run(facade_.SerialNumberText()), text);
    }
}

TEST_F(FacadeOnFake, AcquireTraceFetchesAgainWhileAFrameDoesNotDecode) {
    fake_.queueFrame(FrameBytes().allPoints(100).bytes);
    run(facade_.AcquireTrace(1));
    ASSERT_EQ(traceData_[0], 100);

    // Point 0 with a high byte of 4: nothing of these frames is decoded.
    const auto bad = FrameBytes().allPoints(300).byte(17, 4).bytes;
    fake_.reset();
    link_.point0AtGui.clear();
    fake_.queueFrame(bad);
    fake_.queueFrame(bad);
    fake_.queueFrame(FrameBytes().allPoints(200).bytes);
    run(facade_.AcquireTrace(1));

    // The re-requests follow on the link at once; the sweep comes back to
    // the GUI thread once, with point 0 at its earlier value until then.
    EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\n", 3) + "gui\n");
    EXPECT_EQ(link_.point0AtGui, (std::vector<std::int16_t> {100}));
    EXPECT_EQ(traceData_[0], 200);
    EXPECT_EQ(traceData_[498], 200);
}

TEST_F(FacadeOnFake, AcquireTraceGivesUpOnAFrameThatNeverDecodes) {
    traceData_.fill(9);
    // Points 0..2 decode, point 3 does not; the frame repeats for ever.
    fake_.queueFrame(FrameBytes().allPoints(50).point(3, 1024).bytes);
    run(facade_.AcquireTrace(1));

    // The first fetch and ten re-requests; the frame came back byte for
    // byte, so the serial number says whether the analyzer is there.
    EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\n", 11) + "GETSERIALNUM()\ngui\n");
    EXPECT_EQ(facade_.lastFetch(), FetchOutcome::Fresh) << "the analyzer answered its serial number";
    EXPECT_EQ(traceData_[0], 50);
    EXPECT_EQ(traceData_[2], 50);
    EXPECT_EQ(traceData_[3], 9);
    EXPECT_EQ(traceData_[498], 9);
    EXPECT_EQ(traceData_[499], 9);
}

TEST_F(FacadeOnFake, ARepeatedFrameCountsAsAnAnswerOnlyWhenTheSerialNumberAnswers) {
    // A steady trace repeats a frame byte for byte just as a silent line
    // hands back the last frame; the serial number tells them apart.
    struct Case {
        const char* what;
        int secondLevel;       // point level of the second frame (first: 300)
        std::int32_t serial;   // GETSERIALNUM's answer
        std::string calls;     // of the second sweep
        FetchOutcome outcome;  // of the second sweep
    };
    const Case cases[] = {
        {"a new frame", 301, 12345, "GETANALYZERTRACEDATA()\ngui\n", FetchOutcome::Fresh},
        {"the same frame, analyzer there", 300, 12345, "GETANALYZERTRACEDATA()\nGETSERIALNUM()\ngui\n",
         FetchOutcome::Fresh},
        {"the same frame, serial 0", 300, 0, "GETANALYZERTRACEDATA()\nGETSERIALNUM()\ngui\n", FetchOutcome::Fresh},
        {"the same frame, no answer", 300, 999999, "GETANALYZERTRACEDATA()\nGETSERIALNUM()\ngui\n",
         FetchOutcome::Repeated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstrumentFacade facade {link_, traceData_, gui_};
        fake_.reset();
        fake_.queueFrame(FrameBytes().allPoints(300).bytes);
        run(facade.AcquireTrace(1));
        ASSERT_EQ(facade.lastFetch(), FetchOutcome::Fresh);
        fake_.reset();
        fake_.setSerial(c.serial);
        fake_.queueFrame(FrameBytes().allPoints(c.secondLevel).bytes);
        run(facade.AcquireTrace(1));
        EXPECT_EQ(fake_.calls(), c.calls);
        EXPECT_EQ(facade.lastFetch(), c.outcome);
    }
}

TEST_F(FacadeOnFake, AnAllZeroFrameIsNoAnswerWithoutAsking) {
    // The untouched receive buffer of a line that has never answered.
    run(facade_.AcquireTrace(1));
    EXPECT_EQ(fake_.calls(), "GETANALYZERTRACEDATA()\ngui\n");
    EXPECT_EQ(facade_.lastFetch(), FetchOutcome::Repeated);
}

TEST_F(FacadeOnFake, AcquireTraceDecodesPoints0To498AndLeavesPoint499) {
    traceData_[499] = -5;
    // The last point's bytes are not looked at, whatever they hold.
    fake_.queueFrame(FrameBytes().allPoints(700).point(498, 1023).byte(1014, 0x07).byte(1015, 0x09).bytes);
    run(facade_.AcquireTrace(1));

    EXPECT_EQ(fake_.calls(), "GETANALYZERTRACEDATA()\ngui\n");
    EXPECT_EQ(traceData_[0], 700);
    EXPECT_EQ(traceData_[497], 700);
    EXPECT_EQ(traceData_[498], 1023);
    EXPECT_EQ(traceData_[499], -5);
}

TEST_F(FacadeOnFake, AcquireTraceAveragesSweepsRoundingHalvesToEven) {
    struct Case {
        std::vector<int> point0PerSweep;  // one frame per sweep
        int expected;
    };
    const Case cases[] = {
        {{1, 2}, 2},              // 1.5
        {{2, 3}, 2},              // 2.5
        {{1022, 1023}, 1022},     // 1022.5
        {{0, 1}, 0},              // 0.5
        {{1, 2, 2, 2}, 2},        // 1.75
        {{1, 1, 2, 1}, 1},        // 1.25
        {{0, 0, 1, 1, 0, 1}, 0},  // 0.5
        {{7, 7, 7}, 7},
    };
    // Point 5 differs in every frame, as the noise of a live analyzer does.
    int noise = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point0PerSweep.size() << " sweeps, expected " << c.expected);
        fake_.reset();
        traceData_[499] = 11;
        for (const int level : c.point0PerSweep)
            fake_.queueFrame(FrameBytes().allPoints(4).point(0, level).point(5, ++noise).bytes);
        const auto sweeps = static_cast<std::int16_t>(c.point0PerSweep.size());
        run(facade_.AcquireTrace(sweeps));
        EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\ngui\n", sweeps));
        EXPECT_EQ(traceData_[0], c.expected);
        EXPECT_EQ(traceData_[1], 4);
        EXPECT_EQ(traceData_[499], 11);
    }
}

TEST_F(FacadeOnFake, AveragingSkipsFramesThatDoNotDecode) {
    fake_.queueFrame(FrameBytes().allPoints(10).bytes);
    fake_.queueFrame(FrameBytes().allPoints(900).byte(17, 4).bytes);
    fake_.queueFrame(FrameBytes().allPoints(13).bytes);
    run(facade_.AcquireTrace(2));
    EXPECT_EQ(fake_.calls(), "GETANALYZERTRACEDATA()\ngui\nGETANALYZERTRACEDATA()\nGETANALYZERTRACEDATA()\ngui\n");
    EXPECT_EQ(traceData_[0], 12);  // (10 + 13) / 2 = 11.5
}

TEST_F(FacadeOnFake, AcquireTraceOfNoSweepsFetchesNothing) {
    traceData_.fill(3);
    run(facade_.AcquireTrace(0));
    run(facade_.AcquireTrace(-1));
    EXPECT_EQ(fake_.calls(), "");
    EXPECT_EQ(traceData_[0], 3);
}

TEST_F(FacadeOnFake, FrameReadersReadTheLastFetchedFrame) {
    // Before any fetch: an all-zero frame.
    EXPECT_TRUE(facade_.RawTrace().empty());
    EXPECT_EQ(facade_.FrameCenterFreq(), 0.0);
    EXPECT_EQ(facade_.FrameSpan(), "0HZ/DIV");
    EXPECT_EQ(facade_.FrameRefLevel(), -30);
    EXPECT_EQ(facade_.FrameRBW(), std::string(7, '\0'));

    fake_.queueFrame(FrameBytes().header("080000", 9, 3, "220KHZ ").bytes);
    fake_.queueFrame(FrameBytes().header("1150E3", 16, 9, " 4MHZ  ").bytes);
    run(facade_.AcquireTrace(1));
    EXPECT_EQ(facade_.RawTrace().size(), 1020u);
    EXPECT_DOUBLE_EQ(facade_.FrameCenterFreq(), 80.0);
    EXPECT_EQ(facade_.FrameSpan(), "1MHZ/DIV");
    EXPECT_EQ(facade_.FrameRefLevel(), 0);
    EXPECT_EQ(facade_.FrameRBW(), "220KHZ");

    run(facade_.AcquireTrace(1));
    EXPECT_DOUBLE_EQ(facade_.FrameCenterFreq(), 1150.0);
    EXPECT_EQ(facade_.FrameSpan(), "");
    EXPECT_EQ(facade_.FrameRefLevel(), 0);
    EXPECT_EQ(facade_.FrameRBW(), "4MHZ");
}

// --- WaitMs on an injected clock --------------------------------------

// The facade's clock reads the dispatcher's time in steps of `grainMs`,
// as a coarse tick counter would, starting at `start` (wrapping at 2^32).
struct WaitRig {
    WaitRig(std::uint64_t start, std::uint32_t grainMs) : grain(grainMs) { gui.setNowMs(start); }
    std::uint32_t read() const { return static_cast<std::uint32_t>(gui.nowMs64() / grain * grain); }

    std::uint32_t grain;
    ManualDispatcher gui;
    LibraryBinding unused {"/nonexistent", [](const std::string&) {}};
    InlineLink link {unused, gui};
    Trace trace {};
    InstrumentFacade facade {link, trace, gui, [this] { return read(); }};
};

TEST(WaitMs, WaitsTheTimeOnTheClockAcrossItsWrap) {
    struct Case {
        std::uint64_t start;
        double ms;
        std::uint32_t grainMs;
        std::uint64_t waited;  // dispatcher milliseconds
    };
    const std::uint64_t kWrap = 4294967296ull;
    const Case cases[] = {
        {1000, 200, 1, 200},
        {kWrap - 100, 200, 1, 200},  // 100 ms before the wrap
        {kWrap - 1, 200, 1, 200},
        // A clock that moves 7 ms at a time: noted 994, 1190 after 200 ms
        // (196 passed), 1197 after 4 more.
        {994, 200, 7, 204},
        // Noted 4294967250, after 1000 ms the clock has wrapped to 954:
        // 46 + 954 = 1000 passed.
        {kWrap - 6, 1000, 50, 1000},
        {0, 0.5, 1, 1},  // a fraction of a millisecond still waits for a tick
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", " << c.ms << " ms, grain " << c.grainMs);
        WaitRig rig(c.start, c.grainMs);
        // Something else the GUI has to do meanwhile: it runs during the wait.
        bool otherRan = false;
        rig.gui.postAfter(static_cast<int>(c.ms / 2), [&] { otherRan = true; });
        ASSERT_NO_THROW(runToEnd(rig.gui, rig.facade.WaitMs(c.ms)));
        const std::uint64_t waited = rig.gui.nowMs64() - c.start;
        EXPECT_EQ(waited, c.waited);
        EXPECT_TRUE(otherRan);
    }
}

TEST(WaitMs, NothingToWaitReturnsAtOnce) {
    for (const double ms : {0.0, -5.0, std::nan("")}) {
        WaitRig rig(100, 1);
        ASSERT_NO_THROW(runToEnd(rig.gui, rig.facade.WaitMs(ms)));
        EXPECT_EQ(rig.gui.nowMs64(), 100u) << ms;
        EXPECT_EQ(rig.gui.timersPending(), 0u) << ms;
    }
}

}  // namespace
