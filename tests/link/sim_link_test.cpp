// The library against the analyzer simulator: the round trip that the
// program relies on, from settings commands to the frames that report them.
#include "link_state.h"
#include "protocol.h"
#include "rva236.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Each test starts its own simulator with the switches it needs. The fetched array belongs to the
// fixture and is replaced by later fetches, so only the last one is left for TearDown to free.
class SimLinkTest : public ::testing::Test {
protected:
    void connect(std::vector<std::string> args) {
        // The simulator has to run before it can name its device, and the variable has to hold
        // that name before port 1 is opened.
        sim_ = std::make_unique<rvatest::SimProcess>(std::move(args));
        ::setenv("RVA236_COM1", sim_->devicePath().c_str(), 1);
        ASSERT_EQ(CHANGECOMPORT(1), 1);
    }
    void TearDown() override {
        // The channel is process-wide state, so it is closed here, before the simulator member is
        // destroyed with the fixture.
        rva::link::linkState().channel.close();
        std::free(array_);
    }
    // Header fields of the last fetched frame.
    std::string centerText() const { return std::string(reinterpret_cast<const char*>(array_->data) + 1, 6); }
    // Like centerText(), this reads through array_ and so needs a successful fetch first.
    int spanCode() const { return array_->data[7]; }
    int refCode() const { return array_->data[8]; }

    std::unique_ptr<rvatest::SimProcess> sim_;
    RvaByteArray* array_ = nullptr;
};

TEST_F(SimLinkTest, SerialNumberAndAFrameThatPassesItsChecksum) {
    connect({"--no-pacing", "--serial", "31415"});
    EXPECT_EQ(GETSERIALNUM(), 31415);
    ASSERT_EQ(GETANALYZERTRACEDATA(&array_), 1);
    EXPECT_EQ(centerText(), "080000");
    // Points are byte pairs from offset 16 up to 1015, which makes 500 of them; i = 18 is point 1.
    // The second byte of a pair may not exceed 3.
    for (int i = 16; i < 1016; i += 2) ASSERT_LE(array_->data[i + 1], 3) << "point " << (i - 16) / 2;
    EXPECT_EQ(SWVERSION(), 123);
    EXPECT_EQ(FPGAVERSION(), 14);
}

TEST_F(SimLinkTest, SettingsTakeEffectAfterTheAnalyzerSettles) {
    connect({"--no-pacing", "--settle-ms", "300"});
    EXPECT_EQ(SETFREQ(100000), 1);
    EXPECT_EQ(SETSPAN(12), 1);
    EXPECT_EQ(SETREFLVL(1), 1);
    // The 300 ms settling time has passed with 500 ms to spare, so the frame must report the new
    // settings.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_EQ(GETANALYZERTRACEDATA(&array_), 1);
    EXPECT_EQ(centerText(), "100000");
    EXPECT_EQ(spanCode(), 12);
    EXPECT_EQ(refCode(), 1);
}

TEST_F(SimLinkTest, BadFramesAreAskedForAgain) {
    // Every second frame carries a wrong checksum: each fetch still gets a
    // good one on its second request.
    connect({"--no-pacing", "--bad-checksum-every", "2"});
    // Two bad frames never come in a row here, so a single repeat request is enough.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GETANALYZERTRACEDATA(&array_), 1) << i;
}

TEST_F(SimLinkTest, TrackingGeneratorAndStreamingCommandsAreAnswered) {
    connect({"--no-pacing"});
    EXPECT_EQ(STARTTG(), 1);
    EXPECT_EQ(TGLEVEL(-20), 1);
    EXPECT_EQ(TGOFFSET(5), 1);
    EXPECT_EQ(TGONOFF(1), 1);
    EXPECT_EQ(NORMALIZETG(), 1);
    EXPECT_EQ(EXITTG(), 1);
    EXPECT_EQ(STARTSTREAMING(), 1);
    EXPECT_EQ(STOPSTREAMING(), 1);
    EXPECT_EQ(GETSERIALNUM(), 23610) << "the line is usable after streaming";
}

TEST_F(SimLinkTest, UnpluggedAnalyzerFailsFast) {
    connect({"--no-pacing", "--unplug-after", "1"});
    ASSERT_EQ(GETANALYZERTRACEDATA(&array_), 1);
    // Polls for at most 100 x 20 ms = 2 s until the simulator has exited, so that the timing below
    // starts with the line already dead.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 100 && sim_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !sim_->running();
    }());
    const auto start = std::chrono::steady_clock::now();
    // 999999 is the result when no complete serial number arrives. The 100 ms bound is shorter
    // than the 150 ms a silent but connected line costs.
    EXPECT_EQ(GETSERIALNUM(), 999999);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
