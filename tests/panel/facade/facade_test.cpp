// The facade's procedures against the fake library: what reaches the
// library for each setting, how acquisition fetches, retries and averages,
// and the millisecond wait on an injected clock.
#include "fake_library.h"
#include "frame_bytes.h"
#include "instrument_facade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace rva::panel;
using rvatest::FakeLibrary;
using rvatest::FrameBytes;

namespace {

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int k = 0; k < times; ++k) all += text;
    return all;
}

class FacadeOnFake : public testing::Test {
protected:
    FakeLibrary fake_ {FAKE_RVA236_DIR};
    std::vector<std::string> reports_;
    LibraryBinding binding_ {FAKE_RVA236_DIR, [this](const std::string& m) { reports_.push_back(m); }};
    MeasurementState state_;
    std::vector<std::int16_t> point0AtPump_;
    InstrumentFacade facade_ {binding_, state_, monotonicMs32, [this] {
                                  fake_.note("pump");
                                  point0AtPump_.push_back(state_.TraceData[0]);
                              }};

    void TearDown() override {
        for (const auto& report : reports_) ADD_FAILURE() << "unexpected report: " << report;
    }
};

TEST_F(FacadeOnFake, SettingProceduresSendTheLibrarysCodes) {
    struct Case {
        const char* what;
        std::function<void(InstrumentFacade&)> act;
        std::string sent;
    };
    const Case cases[] = {
        {"span, blanks and lower case", [](auto& f) { f.SetSpanByName(" 2khz/div "); }, "SETSPAN(1)\n"},
        {"span, last entry", [](auto& f) { f.SetSpanByName("100MHZ/DIV"); }, "SETSPAN(15)\n"},
        {"span not in the table", [](auto& f) { f.SetSpanByName("1KHZ/DIV"); }, "SETSPAN(0)\n"},
        {"span, empty text", [](auto& f) { f.SetSpanByName(""); }, "SETSPAN(0)\n"},
        {"RBW", [](auto& f) { f.SetRBWByName(" 220khz "); }, "SETRBW(2)\n"},
        {"RBW, first entry", [](auto& f) { f.SetRBWByName("3KHZ"); }, "SETRBW(0)\n"},
        {"RBW not in the table", [](auto& f) { f.SetRBWByName("1MHZ"); }, ""},
        {"reference level, lowest", [](auto& f) { f.SetRefLevel(-30); }, "SETREFLVL(0)\n"},
        {"reference level 0 dBm", [](auto& f) { f.SetRefLevel(0); }, "SETREFLVL(3)\n"},
        {"reference level, highest", [](auto& f) { f.SetRefLevel(20); }, "SETREFLVL(5)\n"},
        {"reference level not in the table", [](auto& f) { f.SetRefLevel(5); }, ""},
        {"centre frequency", [](auto& f) { f.SetCenterFreq(80); }, "SETFREQ(80000)\n"},
        {"centre below half a kHz", [](auto& f) { f.SetCenterFreq(0.0004); }, "SETFREQ(0)\n"},
        {"half kHz to even, down", [](auto& f) { f.SetCenterFreq(80.0625); }, "SETFREQ(80062)\n"},
        {"half kHz to even, up", [](auto& f) { f.SetCenterFreq(0.1875); }, "SETFREQ(188)\n"},
        {"centre, fraction of a kHz", [](auto& f) { f.SetCenterFreq(123.4567); }, "SETFREQ(123457)\n"},
        {"centre beyond 32 bits", [](auto& f) { f.SetCenterFreq(1e12); }, "SETFREQ(2147483647)\n"},
        {"port", [](auto& f) { f.SelectComPort(3); }, "CHANGECOMPORT(3)\n"},
        {"TG start", [](auto& f) { f.TGStart(); }, "STARTTG()\n"},
        {"TG exit", [](auto& f) { f.TGExit(); }, "EXITTG()\n"},
        {"TG output on", [](auto& f) { f.TGOutput(true); }, "TGONOFF(1)\n"},
        {"TG output off", [](auto& f) { f.TGOutput(false); }, "TGONOFF(0)\n"},
        {"TG level", [](auto& f) { f.TGSetLevel(-25); }, "TGLEVEL(-25)\n"},
        {"TG offset", [](auto& f) { f.TGSetOffset(-40); }, "TGOFFSET(-40)\n"},
        {"TG normalize", [](auto& f) { f.TGNormalize(); }, "NORMALIZETG()\n"},
    };
    for (const auto& c : cases) {
        fake_.reset();
        c.act(facade_);
        EXPECT_EQ(fake_.calls(), c.sent) << c.what;
    }
}

TEST_F(FacadeOnFake, SerialNumberTextIsTheDecimalNumberWithoutBlanks) {
    const std::pair<std::int32_t, std::string> cases[] = {
        {23610, "23610"}, {999999, "999999"}, {7, "7"}, {0, "0"},
    };
    for (const auto& [serial, text] : cases) {
        fake_.setSerial(serial);
        EXPECT_EQ(facade_.SerialNumberText(), text);
    }
}

TEST_F(FacadeOnFake, AcquireTraceFetchesAgainWhileAFrameDoesNotDecode) {
    fake_.queueFrame(FrameBytes().allPoints(100).bytes);
    facade_.AcquireTrace(1);
    ASSERT_EQ(state_.TraceData[0], 100);

    // Point 0 with a high byte of 4: nothing of these frames is decoded.
    const auto bad = FrameBytes().allPoints(300).byte(17, 4).bytes;
    fake_.reset();
    point0AtPump_.clear();
    fake_.queueFrame(bad);
    fake_.queueFrame(bad);
    fake_.queueFrame(FrameBytes().allPoints(200).bytes);
    facade_.AcquireTrace(1);

    EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\npump\n", 3));
    // Point 0 keeps its earlier value until the good frame arrives.
    EXPECT_EQ(point0AtPump_, (std::vector<std::int16_t> {100, 100, 100}));
    EXPECT_EQ(state_.TraceData[0], 200);
    EXPECT_EQ(state_.TraceData[498], 200);
}

TEST_F(FacadeOnFake, AcquireTraceGivesUpOnAFrameThatNeverDecodes) {
    state_.TraceData.fill(9);
    // Points 0..2 decode, point 3 does not; the frame repeats for ever.
    fake_.queueFrame(FrameBytes().allPoints(50).point(3, 1024).bytes);
    facade_.AcquireTrace(1);

    const int fetches = 1 + InstrumentFacade::kMaxRerequests;
    EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\npump\n", fetches));
    EXPECT_EQ(state_.TraceData[0], 50);
    EXPECT_EQ(state_.TraceData[2], 50);
    EXPECT_EQ(state_.TraceData[3], 9);
    EXPECT_EQ(state_.TraceData[498], 9);
    EXPECT_EQ(state_.TraceData[499], 9);
}

TEST_F(FacadeOnFake, AcquireTraceDecodesPoints0To498AndLeavesPoint499) {
    state_.TraceData[499] = -5;
    // The last point's bytes are not looked at, whatever they hold.
    fake_.queueFrame(FrameBytes().allPoints(700).point(498, 1023).byte(1014, 0x07).byte(1015, 0x09).bytes);
    facade_.AcquireTrace(1);

    EXPECT_EQ(fake_.calls(), "GETANALYZERTRACEDATA()\npump\n");
    EXPECT_EQ(state_.TraceData[0], 700);
    EXPECT_EQ(state_.TraceData[497], 700);
    EXPECT_EQ(state_.TraceData[498], 1023);
    EXPECT_EQ(state_.TraceData[499], -5);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point0PerSweep.size() << " sweeps, expected " << c.expected);
        fake_.reset();
        state_.TraceData[499] = 11;
        for (const int level : c.point0PerSweep) fake_.queueFrame(FrameBytes().allPoints(4).point(0, level).bytes);
        const auto sweeps = static_cast<std::int16_t>(c.point0PerSweep.size());
        facade_.AcquireTrace(sweeps);
        EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\npump\n", sweeps));
        EXPECT_EQ(state_.TraceData[0], c.expected);
        EXPECT_EQ(state_.TraceData[1], 4);
        EXPECT_EQ(state_.TraceData[499], 11);
    }
}

TEST_F(FacadeOnFake, AveragingSkipsFramesThatDoNotDecode) {
    fake_.queueFrame(FrameBytes().allPoints(10).bytes);
    fake_.queueFrame(FrameBytes().allPoints(900).byte(17, 4).bytes);
    fake_.queueFrame(FrameBytes().allPoints(13).bytes);
    facade_.AcquireTrace(2);
    EXPECT_EQ(fake_.calls(), repeated("GETANALYZERTRACEDATA()\npump\n", 3));
    EXPECT_EQ(state_.TraceData[0], 12);  // (10 + 13) / 2 = 11.5
}

TEST_F(FacadeOnFake, AcquireTraceOfNoSweepsFetchesNothing) {
    state_.TraceData.fill(3);
    facade_.AcquireTrace(0);
    facade_.AcquireTrace(-1);
    EXPECT_EQ(fake_.calls(), "");
    EXPECT_EQ(state_.TraceData[0], 3);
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
    facade_.AcquireTrace(1);
    EXPECT_EQ(facade_.RawTrace().size(), 1020u);
    EXPECT_DOUBLE_EQ(facade_.FrameCenterFreq(), 80.0);
    EXPECT_EQ(facade_.FrameSpan(), "1MHZ/DIV");
    EXPECT_EQ(facade_.FrameRefLevel(), 0);
    EXPECT_EQ(facade_.FrameRBW(), "220KHZ");

    facade_.AcquireTrace(1);
    EXPECT_DOUBLE_EQ(facade_.FrameCenterFreq(), 1150.0);
    EXPECT_EQ(facade_.FrameSpan(), "");
    EXPECT_EQ(facade_.FrameRefLevel(), 0);
    EXPECT_EQ(facade_.FrameRBW(), "4MHZ");
}

// --- WaitMs on an injected clock --------------------------------------

// A clock that advances by a fixed step at every reading and ends the test
// when read far more often than any correct wait needs.
struct SteppingClock {
    std::uint32_t next;
    std::uint32_t stepMs;
    std::uint32_t first = 0, last = 0;
    int readings = 0;

    std::uint32_t read() {
        if (++readings > 1000) throw std::runtime_error("the wait does not end");
        last = next;
        if (readings == 1) first = last;
        next += stepMs;  // wraps at 2^32
        return last;
    }
};

TEST(WaitMs, WaitsTheTimeOnTheClockAcrossItsWrap) {
    struct Case {
        std::uint32_t start;
        double ms;
        std::uint32_t stepMs;
    };
    const std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
    const Case cases[] = {
        {1000, 200, 7},
        {kTop - 99, 200, 7},  // 100 ms before the wrap
        {kTop, 200, 7},
        {kTop - 99, 200, 1},
        {kTop - 5, 1000, 50},
        {0, 0.5, 1},  // a fraction of a millisecond still waits for a tick
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", " << c.ms << " ms, step " << c.stepMs);
        SteppingClock clock {c.start, c.stepMs};
        int pumps = 0;
        MeasurementState state;
        LibraryBinding unused {"/nonexistent", [](const std::string&) {}};
        InstrumentFacade facade {unused, state, [&] { return clock.read(); }, [&] { ++pumps; }};

        ASSERT_NO_THROW(facade.WaitMs(c.ms));
        const std::uint32_t elapsed = clock.last - clock.first;  // modulo 2^32
        EXPECT_GE(elapsed, c.ms);
        EXPECT_LT(elapsed, c.ms + c.stepMs);
        // The events ran between every two readings of the clock.
        EXPECT_EQ(pumps, clock.readings - 2);
        if (c.ms > c.stepMs) {
            EXPECT_GE(pumps, 1);
        }
    }
}

TEST(WaitMs, NothingToWaitReturnsAtOnceWithoutPumping) {
    for (const double ms : {0.0, -5.0, std::nan("")}) {
        SteppingClock clock {100, 1};
        int pumps = 0;
        MeasurementState state;
        LibraryBinding unused {"/nonexistent", [](const std::string&) {}};
        InstrumentFacade facade {unused, state, [&] { return clock.read(); }, [&] { ++pumps; }};
        ASSERT_NO_THROW(facade.WaitMs(ms));
        EXPECT_EQ(pumps, 0) << ms;
    }
}

}  // namespace
