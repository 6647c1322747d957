// The serial channel: read time-outs, interrupted waits, a vanished device,
// port selection and exclusive use.
#include "port_device.h"
#include "serial_channel.h"
#include "temp_folder.h"
#include "wire_fixture.h"

#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

using namespace rvatest;
using rva::link::linkState;
using rva::link::SerialChannel;

namespace {

TEST_F(WireTest, SingleByteReadGivesUpAfter110Ms) {
    connect();
    uint8_t byte = 0;
    bool ok = false;
    const double ms = elapsedMs([&] { ok = linkState().channel.readBytes(&byte, 1); });
    EXPECT_TRUE(ok) << "a read that times out succeeds";
    EXPECT_EQ(linkState().channel.lastReadCount(), 0u);
    EXPECT_GE(ms, 110 - 1);
    EXPECT_LT(ms, 110 + kSlackMs);
}

TEST_F(WireTest, GapBetweenBytesEndsTheReadAfter200Ms) {
    connect();
    // 'a', 150 ms, 'b', 300 ms, 'c': the 150 ms gap is bridged, the 300 ms
    // gap ends the read 200 ms after 'b'.
    std::thread sender([this] {
        peer_.send("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer_.send("b");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        peer_.send("c");
    });
    uint8_t buffer[100] = {};
    const double ms = elapsedMs([&] { EXPECT_TRUE(linkState().channel.readBytes(buffer, sizeof buffer)); });
    sender.join();
    EXPECT_EQ(linkState().channel.lastReadCount(), 2u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');
    EXPECT_GE(ms, 150 + 200 - 2);
    EXPECT_LT(ms, 150 + 200 + kSlackMs);
}

TEST_F(WireTest, TrickleEndsAtTheWholeReadLimit) {
    connect();
    // A byte every 60 ms never trips the gap limit; a 10-byte read still
    // ends at 100 + 10 * 10 ms.
    std::thread sender([this] { peer_.send("0123456789", 60); });
    uint8_t buffer[10] = {};
    const double ms = elapsedMs([&] { EXPECT_TRUE(linkState().channel.readBytes(buffer, sizeof buffer)); });
    sender.join();
    EXPECT_GE(ms, 200 - 1);
    EXPECT_LT(ms, 200 + kSlackMs);
    EXPECT_GE(linkState().channel.lastReadCount(), 2u);
    EXPECT_LT(linkState().channel.lastReadCount(), 10u);
}

void onAlarm(int) {}

TEST_F(WireTest, InterruptedWaitsAreResumed) {
    connect();
    struct sigaction action {};
    action.sa_handler = onAlarm;  // no SA_RESTART: poll() returns EINTR
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
    itimerval every5ms {{0, 5000}, {0, 5000}};
    ::setitimer(ITIMER_REAL, &every5ms, nullptr);
    uint8_t byte = 0;
    bool ok = false;
    const double ms = elapsedMs([&] { ok = linkState().channel.readBytes(&byte, 1); });
    itimerval off {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_GE(ms, 110 - 1);
    EXPECT_LT(ms, 110 + kSlackMs);
}

TEST_F(WireTest, VanishedDeviceFailsReadsAndWritesAtOnce) {
    connect();
    peer_.hangUp();
    uint8_t buffer[1018];
    bool ok = true;
    const double ms = elapsedMs([&] { ok = linkState().channel.readBytes(buffer, sizeof buffer); });
    EXPECT_FALSE(ok);
    EXPECT_LT(ms, 100);
    // A text command stops at its first failing step instead of waiting out
    // an echo time-out per byte.
    const double commandMs = elapsedMs([] { EXPECT_EQ(MARKERTOPEAK(), 1); });
    EXPECT_LT(commandMs, 100);
}

TEST_F(WireTest, BadPortNumbersLeaveNoPortOpen) {
    for (int32_t port : {0, 5, -1}) {
        SCOPED_TRACE(port);
        connect();
        EXPECT_EQ(CHANGECOMPORT(port), 0);
        EXPECT_FALSE(linkState().channel.isOpen());
        // With no port the purge fails, and so do the exports that report it.
        EXPECT_EQ(SETRBW(1), 0);
        EXPECT_EQ(SETFREQ(80000), 0);
        EXPECT_EQ(SETSPAN(1), 1);
        const double ms = elapsedMs([] { EXPECT_EQ(GETSERIALNUM(), 999999); });
        EXPECT_LT(ms, 50);
        break;  // one peer serves one connect
    }
    for (int32_t port : {5, -1, 100}) EXPECT_EQ(ChangeComPort(port), 0) << port;
}

TEST_F(WireTest, MissingOrUnsuitableDeviceIsRefused) {
    ::setenv("RVA236_COM2", "/nonexistent/ttyRVA", 1);
    EXPECT_EQ(CHANGECOMPORT(2), 0);
    EXPECT_FALSE(linkState().channel.isOpen());

    // A file that is no terminal opens but refuses the line settings.
    char path[] = "/tmp/rva-notatty-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::setenv("RVA236_COM2", path, 1);
    EXPECT_EQ(CHANGECOMPORT(2), 0);
    EXPECT_EQ(SETREFLVL(1), 0);
    ::unlink(path);
    ::unsetenv("RVA236_COM2");
}

TEST_F(WireTest, PortIsHeldForExclusiveUse) {
    connect();
    // Another program cannot take the lock while the library holds the port.
    const int other = ::open(peer_.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other >= 0) {
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }
    // Once the library lets go, the port is free again...
    linkState().channel.close();
    const int holder = ::open(peer_.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // ...and a port another program holds is refused.
    EXPECT_EQ(CHANGECOMPORT(1), 0);
    ::close(holder);
    EXPECT_EQ(CHANGECOMPORT(1), 1);
}

// The port rule, the one the library opens by and the program names devices
// by: the variable first, then a USB adapter that exists, then the built-in
// serial port; nothing for a number outside 1..4.
TEST(PortMapping, EnvironmentThenUsbThenSerial) {
    struct Case {
        const char* what;
        int port;
        const char* variable;  // $RVA236_COM<port>, nullptr: not set
        const char* usbFiles;  // what stands in the device folder
        std::string device;    // the answer, "<dev>" the device folder
    };
    const Case cases[] = {
        {"variable wins over an adapter", 3, "/dev/my-adapter", "ttyUSB2", "/dev/my-adapter"},
        {"empty variable counts as unset", 3, "", "ttyUSB2", "<dev>/ttyUSB2"},
        {"adapter of the port's number", 1, nullptr, "ttyUSB0", "<dev>/ttyUSB0"},
        {"another port's adapter does not count", 2, nullptr, "ttyUSB0", "<dev>/ttyS1"},
        {"no adapter: built-in port", 4, nullptr, "", "<dev>/ttyS3"},
        {"port 0", 0, "/dev/my-adapter", "ttyUSB0", ""},
        {"port 5", 5, "/dev/my-adapter", "ttyUSB0", ""},
        {"negative port", -1, nullptr, "ttyUSB0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dev;
        ASSERT_FALSE(dev.path().empty());
        if (*c.usbFiles != '\0') std::ofstream(dev.path() + "/" + c.usbFiles) << "";
        const std::string name = "RVA236_COM" + std::to_string(c.port);
        if (c.variable != nullptr) {
            ::setenv(name.c_str(), c.variable, 1);
        } else {
            ::unsetenv(name.c_str());
        }
        std::string expected = c.device;
        if (expected.rfind("<dev>", 0) == 0) expected = dev.path() + expected.substr(5);
        EXPECT_EQ(rva::link::devicePathForPort(c.port, dev.path()), expected);
        ::unsetenv(name.c_str());
    }
}

}  // namespace
