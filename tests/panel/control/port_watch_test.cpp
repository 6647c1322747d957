// The serial port behind the panel's logic: an adapter pulled out during
// acquisition, the wait for it with the ticks paused, the same adapter (or
// another) coming back, and a port that cannot be opened, through the fake
// library and a table of devices the test keeps.
#include "frame_bytes.h"
#include "panel_logic_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace rvatest;

std::vector<std::uint8_t> frame(int level) {
    return FrameBytes().header("080000", 9, 3, "220KHZ ").allPoints(level).bytes;
}

// Serial devices as the test sets them: port n is /dev/ttyUSB<n-1>.
class FakeSerialPorts : public SerialPorts {
public:
    std::map<std::string, DeviceMark> devices;
    std::map<std::string, std::string> problems;

    std::string deviceFor(int port) override { return "/dev/ttyUSB" + std::to_string(port - 1); }
    DeviceMark mark(const std::string& device) override {
        const auto it = devices.find(device);
        return it == devices.end() ? DeviceMark {} : it->second;
    }
    Task<std::string> problem(int, std::string device) override {
        const auto it = problems.find(device);
        co_return it == problems.end() ? std::string() : it->second;
    }
};

const DeviceMark kAdapter {true, 0xbc00, "0403:6001 A10K3XYZ"};
const DeviceMark kAdapterBack {true, 0xbc01, "0403:6001 A10K3XYZ"};
const DeviceMark kOtherAdapter {true, 0xbc01, "067b:2303"};
constexpr const char* kMissing =
    "Port 1: /dev/ttyUSB0 does not exist. No USB serial adapter is present: plug in the "
    "analyzer's adapter.";
constexpr const char* kNoPermission =
    "Port 1: no permission to open /dev/ttyUSB0. It belongs to the group dialout: "
    "join it with \"sudo usermod -aG dialout ann\", then log out and in again.";
constexpr const char* kAway =
    "The analyzer's adapter /dev/ttyUSB0 was unplugged at 12:00:00. Acquisition goes on "
    "by itself when it is plugged in again.";

class PortWatchLogic : public PanelLogicFixture {
protected:
    void SetUp() override {
        ports_ = &serial_;
        serial_.devices["/dev/ttyUSB0"] = kAdapter;
        build();
    }
    Acquisition& acquisition() { return logic_->acquisition(); }
    // Start-up on the adapter, Start pressed, one live sweep, a clean log.
    void acquireLive() {
        startUp();
        fake_.queueFrame(frame(100));
        fake_.queueFrame(frame(101));
        acquisition().cmdStart_Click();
        drain();
        ASSERT_TRUE(state_.TraceRunning);
        fake_.queueFrame(frame(102));
        tick();
        ASSERT_EQ(view_.link, LinkState::Live);
        fake_.reset();
        // A dead line hands back the frame the library received last.
        fake_.queueFrame(frame(102));
    }
    void tick() {
        acquisition().Timer1_Timer();
        drain();
    }
    // The adapter is pulled out: the next sweep brings the old frame again
    // and no serial number.
    void pull() {
        serial_.devices.erase("/dev/ttyUSB0");
        serial_.problems["/dev/ttyUSB0"] = kMissing;
        fake_.setSerial(999999);
        tick();
    }
    // Waits `ms` of dispatcher time, letting every call through.
    void wait(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 50) {
            settle(50);
            drain();
        }
    }

    FakeSerialPorts serial_;
};

TEST_F(PortWatchLogic, APulledAdapterPausesAcquisitionUntilTheSameAdapterOpensAgain) {
    acquireLive();
    const int clearing = view_.clearingRedraws;
    pull();
    EXPECT_EQ(view_.link, LinkState::Unplugged);
    EXPECT_EQ(view_.linkText, kAway);
    EXPECT_TRUE(state_.TraceRunning) << "acquisition stays on";
    EXPECT_TRUE(view_.running) << "the button still offers Stop";
    EXPECT_EQ(view_.interval, 0) << "no ticks while the adapter is away";
    EXPECT_TRUE(state_.AdapterAway) << "recordings take no records meanwhile";
    EXPECT_FALSE(logic_->traceLive());
    EXPECT_GT(view_.clearingRedraws, clearing) << "the display marks the trace";
    EXPECT_EQ(fake_.calls(), kFetch + kSerial + "CHANGECOMPORT(0)\n") << "the dead line is let go";
    EXPECT_TRUE(presenter_.messages.empty()) << "no message box";

    fake_.reset();
    wait(1000);
    EXPECT_EQ(fake_.calls(), "") << "nothing is asked of the library while the adapter is away";

    // Another adapter comes up under the name: not taken.
    serial_.devices["/dev/ttyUSB0"] = kOtherAdapter;
    serial_.problems.erase("/dev/ttyUSB0");
    wait(200);
    EXPECT_EQ(view_.linkText,
              "Another adapter (067b:2303) stands at /dev/ttyUSB0; waiting for the analyzer's "
              "adapter (0403:6001 A10K3XYZ) to be plugged in again.");
    EXPECT_EQ(fake_.calls(), "");
    serial_.devices.erase("/dev/ttyUSB0");
    wait(100);
    EXPECT_EQ(view_.linkText, kAway) << "and it is gone again";

    // The right one, before the system lets the user open it.
    serial_.devices["/dev/ttyUSB0"] = kAdapterBack;
    serial_.problems["/dev/ttyUSB0"] = kNoPermission;
    fake_.setOpenResult(0);
    wait(100);
    EXPECT_EQ(view_.link, LinkState::Unplugged);
    EXPECT_EQ(view_.linkText, std::string(kNoPermission) + " Acquisition goes on by itself once the port opens.");
    EXPECT_EQ(view_.interval, 0);

    // It opens: the first sweep follows at once and is live, and the ticks
    // go on.
    fake_.reset();
    fake_.setOpenResult(1);
    fake_.queueFrame(frame(120));
    wait(50);
    EXPECT_EQ(fake_.calls(), "CHANGECOMPORT(1)\n" + kFetch);
    EXPECT_EQ(view_.interval, 100);
    EXPECT_FALSE(acquisition().healing());
    EXPECT_FALSE(state_.AdapterAway);
    EXPECT_EQ(view_.link, LinkState::Live);
    EXPECT_EQ(view_.linkText, "Acquiring");
    EXPECT_EQ(state_.DisplayTrace[10], 120);
    EXPECT_TRUE(logic_->traceLive());

    // And it is noticed again the next time.
    fake_.reset();
    fake_.queueFrame(frame(120));
    pull();
    EXPECT_EQ(view_.link, LinkState::Unplugged);
    EXPECT_EQ(fake_.calls(), kFetch + kSerial + "CHANGECOMPORT(0)\n");
}

TEST_F(PortWatchLogic, TheSweepThatFoundTheAdapterGoneIsNotShown) {
    acquireLive();
    state_.AverageOn = true;
    state_.Average.restart(4);
    state_.DisplayTrace.fill(7);
    pull();
    EXPECT_EQ(state_.DisplayTrace[10], 7) << "the dead line's leftover is not folded in";
    EXPECT_EQ(state_.Average.AvgFilled(), 0);
}

TEST_F(PortWatchLogic, StopWhileTheAdapterIsAwayEndsTheWait) {
    acquireLive();
    pull();
    fake_.reset();
    fake_.setSerial(999999);
    acquisition().cmdStart_Click();  // Stop
    drain();
    EXPECT_FALSE(state_.TraceRunning);
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, "Communication Error!");
    EXPECT_EQ(view_.link, LinkState::PortProblem);
    EXPECT_EQ(view_.linkText, kMissing);

    serial_.devices["/dev/ttyUSB0"] = kAdapterBack;
    wait(500);
    EXPECT_FALSE(acquisition().healing());
    EXPECT_EQ(fake_.calls().find("CHANGECOMPORT(1)"), std::string::npos) << "stopped: nothing opens by itself";
    EXPECT_EQ(view_.interval, 0);
}

TEST_F(PortWatchLogic, ASilentAnalyzerOnAPresentAdapterIsNotTakenForAPulledOne) {
    acquireLive();
    fake_.setSerial(999999);
    tick();
    EXPECT_EQ(view_.link, LinkState::NotAnswering);
    EXPECT_EQ(view_.linkText,
              "No answer from the analyzer on /dev/ttyUSB0 since 12:00:00: the trace on screen is "
              "not live. Check that the analyzer is on and the cable is plugged in.");
    EXPECT_EQ(fake_.calls(), kFetch + kSerial);
    EXPECT_EQ(view_.interval, 100) << "the ticks go on";
}

// Start opens the configured port again whenever the library holds none
// that works; the status line says why a port cannot be opened.
TEST_F(PortWatchLogic, StartOpensThePortAgainWhenTheLibraryHoldsNoWorkingOne) {
    struct Case {
        const char* name;
        bool opensAtStartUp;
        bool busyAtStartUp;
        DeviceMark atStart;  // what stands at /dev/ttyUSB0 when Start is pressed
        bool opensAtStart;
        bool busyAtStart;
        const char* firstCall;  // "" for none before the check
        bool acquiring;
        const char* status;
    };
    constexpr const char* kInUse =
        "Port 1: /dev/ttyUSB0 is in use by minicom (PID 4242). Close that program, then press Start.";
    const std::vector<Case> cases {
        {"nothing changed", true, false, kAdapter, true, false, "", true, "Acquiring"},
        {"replaced while stopped", true, false, kAdapterBack, true, false, "CHANGECOMPORT(1)", true, "Acquiring"},
        {"failed at start-up, opens now", false, false, kAdapter, true, false, "CHANGECOMPORT(1)", true, "Acquiring"},
        {"fails again", false, false, DeviceMark {}, false, false, "CHANGECOMPORT(1)", false, kMissing},
        {"busy at start-up, free now", true, true, kAdapter, true, false, "CHANGECOMPORT(1)", true, "Acquiring"},
        {"busy at start-up and now", true, true, kAdapter, true, true, "", false, kInUse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial_.devices["/dev/ttyUSB0"] = kAdapter;
        serial_.problems.clear();
        serial_.problems["/dev/ttyUSB0"] = c.busyAtStartUp ? kInUse : kMissing;
        portBusy_ = c.busyAtStartUp;
        presenter_.messages.clear();
        build();
        logic_->load();
        fake_.setOpenResult(c.opensAtStartUp ? 1 : 0);
        logic_->activate();
        drain();
        if (!c.opensAtStartUp || c.busyAtStartUp) {
            EXPECT_EQ(view_.link, LinkState::PortProblem);
            EXPECT_EQ(view_.linkText, c.busyAtStartUp ? kInUse : kMissing) << "said at start-up";
        }

        fake_.reset();
        if (c.atStart.present) {
            serial_.devices["/dev/ttyUSB0"] = c.atStart;
        } else {
            serial_.devices.erase("/dev/ttyUSB0");
        }
        serial_.problems["/dev/ttyUSB0"] = c.busyAtStart ? kInUse : kMissing;
        portBusy_ = c.busyAtStart;
        fake_.setOpenResult(c.opensAtStart ? 1 : 0);
        if (!c.opensAtStart || c.busyAtStart) fake_.setSerial(999999);
        fake_.queueFrame(frame(100));
        fake_.queueFrame(frame(101));
        acquisition().cmdStart_Click();
        drain();
        const std::string calls = fake_.calls();
        EXPECT_EQ(calls.substr(0, calls.find('\n')), *c.firstCall ? c.firstCall : "GETANALYZERTRACEDATA()");
        EXPECT_EQ(state_.TraceRunning, c.acquiring);
        if (c.acquiring) {
            fake_.queueFrame(frame(102));
            tick();
        } else {
            ASSERT_FALSE(presenter_.messages.empty());
            EXPECT_EQ(presenter_.messages.back().text, "Communication Error!");
        }
        EXPECT_EQ(view_.linkText, c.status);
        acquisition().close();
        logic_.reset();
    }
}

// Start pressed while the start-up still waits to hear whether another
// application holds the port: the press waits for that answer and takes
// it. The system is asked once and the library moved to the port at most
// once, whatever the answer.
TEST_F(PortWatchLogic, StartDuringTheStartUpPortCheckTakesItsAnswer) {
    constexpr const char* kInUse =
        "Port 1: /dev/ttyUSB0 is in use by minicom (PID 4242). Close that program, then press Start.";
    struct Case {
        const char* name;
        bool taken;
        bool opens;
        std::string calls;  // after the answer
        bool acquiring;
        std::vector<std::string> messages;
        const char* status;
    };
    const std::vector<Case> cases {
        {"free", false, true, "CHANGECOMPORT(1)\n" + kFetch + kSerial + kFetch, true, {}, "Acquiring"},
        {"taken",
         true,
         true,
         kFetch + kSerial,
         false,
         {"Communication port 1 is used for another application.", "Communication Error!"},
         kInUse},
        {"free but does not open",
         false,
         false,
         "CHANGECOMPORT(1)\n" + kFetch + kSerial,
         false,
         {"Communication Error!"},
         kMissing},
    };
    int level = 100;  // every frame new, as from a live analyzer
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_ = FakePanelView {};
        state_ = MeasurementState {};
        presenter_.messages.clear();
        checkedPorts_.clear();
        serial_.devices["/dev/ttyUSB0"] = kAdapter;
        serial_.problems["/dev/ttyUSB0"] = c.taken ? kInUse : kMissing;
        portBusy_ = c.taken;
        build();
        holdPortChecks();
        logic_->load();
        fake_.reset();
        fake_.setOpenResult(c.opens ? 1 : 0);
        if (c.taken || !c.opens) fake_.setSerial(999999);
        fake_.queueFrame(frame(++level));
        fake_.queueFrame(frame(++level));
        logic_->activate();
        acquisition().cmdStart_Click();
        drain();
        EXPECT_TRUE(acquisition().startPending()) << "Start waits for the check under way";
        EXPECT_EQ(fake_.calls(), "") << "nothing moves before the answer";

        answerPortChecks();
        drain();
        EXPECT_EQ(checkedPorts_, std::vector<int> {1}) << "one check";
        EXPECT_EQ(fake_.calls(), c.calls);
        EXPECT_EQ(state_.TraceRunning, c.acquiring);
        EXPECT_FALSE(acquisition().startPending());
        std::vector<std::string> texts;
        for (const auto& message : presenter_.messages) texts.push_back(message.text);
        EXPECT_EQ(texts, c.messages);
        if (c.acquiring) {
            fake_.queueFrame(frame(++level));
            tick();
        }
        EXPECT_EQ(view_.linkText, c.status);
        acquisition().close();
        logic_.reset();
    }
}

// The settings window's OK moves the library to another port while the
// start-up still asks whether the old one is free: the answer that comes
// afterwards does not move it back.
TEST_F(PortWatchLogic, AnotherPortChosenDuringTheStartUpCheckStays) {
    serial_.devices["/dev/ttyUSB0"] = kAdapter;
    build();
    holdPortChecks();
    logic_->load();
    fake_.reset();
    logic_->activate();
    drain();
    ASSERT_EQ(checkedPorts_, std::vector<int> {1});
    state_.Settings.ComPort = 2;  // OK in the settings window
    logic_->selectPort(2);
    drain();
    answerPortChecks();
    drain();
    EXPECT_EQ(fake_.calls(), "CHANGECOMPORT(2)\n") << "the library went back to the port given up";
    EXPECT_TRUE(presenter_.messages.empty());
    logic_.reset();
}

}  // namespace
