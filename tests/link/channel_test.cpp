// The serial channel: read time-outs, interrupted waits, a vanished device,
// port selection and exclusive use.
#include "port_device.h"
#include "serial_channel.h"
#include "temp_folder.h"
#include "wire_fixture.h"

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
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

// Replies as the driver hands them on while they come in at the line rate
// (57600 baud: 5.76 bytes a millisecond): a pseudo-terminal in small pieces,
// a USB adapter in packets. The peer sends on a schedule of its own, so that
// a read that sleeps while the reply gathers is seen to end neither before
// the reply's last byte nor long after it, nor before its gap limit.
class LineRateReadTest : public WireTest {
protected:
    using Clock = std::chrono::steady_clock;

    struct Pacing {
        int startMs = 0;       // first piece this long after the read begins
        std::size_t piece = 6;  // bytes a piece
        int everyMs = 1;        // one piece this often
        std::size_t pauseAt = 0;  // with pauseMs: a pause before this byte
        int pauseMs = 0;
        bool hangUpAfter = false;  // then pull the plug
    };

    // 1018 bytes no two neighbours alike, so that a lost, doubled or
    // reordered piece shows.
    static std::string frameBytes(std::size_t count = 1018) {
        std::string out(count, '\0');
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
        return out;
    }

    // Where got first differs from the start of sent (npos: nowhere), so
    // that a failure names a position instead of printing a kilobyte.
    static std::size_t firstMismatch(const std::string& got, const std::string& sent) {
        for (std::size_t i = 0; i < got.size(); ++i)
            if (i >= sent.size() || got[i] != sent[i]) return i;
        return std::string::npos;
    }

    // Sends data through peer on the schedule from `from` on; lastSent_ is
    // when its last piece went.
    void trickle(std::string data, Pacing pacing, Clock::time_point from, PtyPeer* peer = nullptr) {
        if (peer == nullptr) peer = &peer_;
        sender_ = std::thread([this, peer, data = std::move(data), pacing, from] {
            auto due = from + std::chrono::milliseconds(pacing.startMs);
            std::this_thread::sleep_until(due);
            for (std::size_t at = 0; at < data.size(); at += pacing.piece) {
                if (pacing.pauseMs > 0 && at >= pacing.pauseAt && at < pacing.pauseAt + pacing.piece)
                    due += std::chrono::milliseconds(pacing.pauseMs);
                std::this_thread::sleep_until(due);
                peer->send(std::string_view(data).substr(at, pacing.piece));
                due += std::chrono::milliseconds(pacing.everyMs);
            }
            lastSent_ = Clock::now();
            if (pacing.hangUpAfter) peer->hangUp();
        });
    }
    void TearDown() override {
        if (sender_.joinable()) sender_.join();
        WireTest::TearDown();
    }

    // Reads count bytes from port 1; readEnd_ is when the read returned.
    bool read(std::string& into, std::size_t count) {
        into.assign(count, '\0');
        const bool ok = linkState().channel.readBytes(reinterpret_cast<std::uint8_t*>(into.data()), count);
        readEnd_ = Clock::now();
        if (sender_.joinable()) sender_.join();
        into.resize(linkState().channel.lastReadCount());
        return ok;
    }

    double msAfterLastSent() const { return std::chrono::duration<double, std::milli>(readEnd_ - lastSent_).count(); }

    std::thread sender_;
    Clock::time_point lastSent_ {};
    Clock::time_point readEnd_ {};
};

TEST_F(LineRateReadTest, FrameInPiecesIsReadWholeAsItsLastByteComes) {
    struct Case {
        const char* what;
        Pacing pacing;
    };
    const Case cases[] = {
        {"pseudo-terminal pieces at the line rate", {0, 6, 1}},
        {"USB packets at the line rate", {0, 62, 11}},
        {"pieces at half the line rate", {0, 29, 10}},
        {"a reply that starts late", {300, 6, 1}},
        {"a pause shorter than the gap limit", {0, 6, 1, 510, 120}},
        {"a pause in the last bytes", {0, 6, 1, 1014, 120}},
    };
    connect();
    const std::string frame = frameBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linkState().channel.purgeQueues();  // nothing left over from a failed case
        trickle(frame, c.pacing, Clock::now());
        std::string got;
        EXPECT_TRUE(read(got, frame.size()));
        EXPECT_EQ(got.size(), frame.size());
        EXPECT_EQ(firstMismatch(got, frame), std::string::npos) << "bytes lost, doubled or out of order";
        // Not waiting for a gap after the last byte (200 ms), and not much
        // more than a busy machine's scheduling delay.
        EXPECT_LT(msAfterLastSent(), 150);
    }
}

TEST_F(LineRateReadTest, ReplyThatStopsEndsByTheGapLimitWithWhatCame) {
    struct Case {
        const char* what;
        std::size_t sent;
        Pacing pacing;
    };
    const Case cases[] = {
        {"a few bytes at once", 5, {0, 5, 1}},
        {"part of a frame at the line rate", 300, {0, 6, 1}},
        {"all but the last byte", 1017, {0, 6, 1}},
        {"part of a frame in USB packets", 496, {0, 62, 11}},
    };
    connect();
    const std::string frame = frameBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linkState().channel.purgeQueues();  // nothing left over from a failed case
        trickle(frame.substr(0, c.sent), c.pacing, Clock::now());
        std::string got;
        EXPECT_TRUE(read(got, frame.size())) << "a read that times out succeeds";
        EXPECT_EQ(got.size(), c.sent);
        EXPECT_EQ(firstMismatch(got, frame), std::string::npos);
        // The gap is counted from when the read saw the last byte, never
        // earlier; seeing it may take a while, but not much.
        EXPECT_GE(msAfterLastSent(), 200 - 1);
        EXPECT_LT(msAfterLastSent(), 200 + kSlackMs);
    }
}

TEST_F(LineRateReadTest, SilentLineEndsAtTheWholeReadLimit) {
    connect();
    // Reads long enough to wait for a reply by sleeping first.
    struct Case {
        std::size_t count;
        double limitMs;  // 100 ms + 10 ms a byte
    };
    for (const Case c : {Case {8, 180}, Case {64, 740}}) {
        SCOPED_TRACE(c.count);
        std::string got;
        const double ms = elapsedMs([&] { EXPECT_TRUE(read(got, c.count)); });
        EXPECT_EQ(got.size(), 0u);
        EXPECT_GE(ms, c.limitMs - 1);
        EXPECT_LT(ms, c.limitMs + kSlackMs);
    }
}

TEST_F(LineRateReadTest, HangUpDuringAReplyFailsTheReadPromptly) {
    struct Case {
        const char* what;
        std::size_t sent;
        Pacing pacing;
    };
    const Case cases[] = {
        {"before the reply starts", 0, {20, 6, 1, 0, 0, true}},
        {"part-way through a frame", 300, {0, 6, 1, 0, 0, true}},
    };
    const std::string frame = frameBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPeer peer;  // each case pulls its own plug
        ::setenv("RVA236_COM1", peer.devicePath().c_str(), 1);
        peer.serve();
        ASSERT_EQ(CHANGECOMPORT(1), 1);
        trickle(frame.substr(0, c.sent), c.pacing, Clock::now(), &peer);
        std::string got;
        EXPECT_FALSE(read(got, frame.size()));
        EXPECT_LE(got.size(), c.sent);
        EXPECT_EQ(firstMismatch(got, frame), std::string::npos);
        // Not the whole-read limit of 10 s, nor even the gap limit.
        EXPECT_LT(msAfterLastSent(), 150);
        linkState().channel.close();
    }
}

// The point of sleeping while a reply gathers: a frame at the line rate
// wakes the reading thread a few times, not once for each piece the driver
// hands on (170 here) nor every few milliseconds (dozens).
TEST_F(LineRateReadTest, FrameAtTheLineRateWakesTheReaderAFewTimes) {
    connect();
    const std::string frame = frameBytes();
    rusage before {};
    ::getrusage(RUSAGE_THREAD, &before);
    trickle(frame, {0, 6, 1}, Clock::now());
    std::string got;
    EXPECT_TRUE(read(got, frame.size()));
    rusage after {};
    ::getrusage(RUSAGE_THREAD, &after);
    ASSERT_EQ(got.size(), frame.size());
    // Voluntary switches only: a busy machine preempts the thread, which is
    // no wake-up of its own.
    EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 12);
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
