// Tests of rva236-sim against its raw pseudo-terminal: every exchange is made
// here byte by byte, without the link library, so the simulator is checked
// against the protocol and not against the library's reading of it.
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <optional>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kFrameBytes = 1018;
constexpr std::uint8_t kFrameRequest = 0xA5;
constexpr std::uint8_t kSerialRequest = 0x6A;
constexpr std::uint8_t kStreamFirst = 0xAA;
constexpr std::uint8_t kStreamSecond = 0x55;
constexpr int kCenterPoint = 251;  // the point that shows the centre frequency

// Generous limits for answers that come at once; a slow machine stays far
// below them, and a test only waits this long when something is wrong.
constexpr milliseconds kAnswerTimeout {3000};
// How long the line must stay quiet before we conclude nothing more comes.
constexpr milliseconds kQuiet {250};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string show(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            text += hex;
        }
    }
    return text;
}

// "U" + kind + (code + 1) + six '0'.
Bytes codeSetting(char kind, int code) {
    Bytes command = {'U', static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(code + 1)};
    command.insert(command.end(), 6, '0');
    return command;
}

Bytes frequencySetting(std::string_view sevenChars) { return concat(bytesOf("UF"), bytesOf(sevenChars)); }

// The client side of the line, opened the way a client would open it.
class Line {
public:
    explicit Line(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("open " + path + ": " + std::strerror(errno));
        }
        termios tio {};
        ::tcgetattr(fd_, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, B57600);
        cfsetospeed(&tio, B57600);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd_, TCSANOW, &tio);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~Line() { ::close(fd_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int fd() const { return fd_; }

    void send(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p {fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            ASSERT_GT(n, 0) << "write: " << std::strerror(errno);
            done += static_cast<std::size_t>(n);
        }
    }
    void send(std::uint8_t byte) { send(Bytes {byte}); }
    void send(std::string_view text) { send(bytesOf(text)); }

    // Reads until `count` bytes came, `timeout` passed, or (with a quiet
    // limit) the line stayed silent that long after the first byte.
    Bytes read(std::size_t count, milliseconds timeout = kAnswerTimeout,
               std::optional<milliseconds> quietAfterFirst = std::nullopt) {
        Bytes got;
        const auto deadline = Clock::now() + timeout;
        while (got.size() < count) {
            auto now = Clock::now();
            if (now >= deadline) {
                break;
            }
            auto wait = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
            if (quietAfterFirst && !got.empty()) {
                wait = std::min(wait, *quietAfterFirst);
            }
            pollfd p {fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
            if (ready == 0 && quietAfterFirst && !got.empty()) {
                break;
            }
            if (ready <= 0) {
                continue;
            }
            std::uint8_t buffer[4096];
            std::size_t want = std::min(sizeof buffer, count - got.size());
            ssize_t n = ::read(fd_, buffer, want);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                break;  // hang-up
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Everything that arrives until the line has been quiet for `quiet`.
    Bytes readUntilQuiet(milliseconds quiet = kQuiet, milliseconds limit = milliseconds(10000)) {
        Bytes got;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) {
                break;
            }
            std::uint8_t buffer[4096];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Sends a command the way the library does: one byte, then its echo.
    // Returns the echoes.
    Bytes sendEchoed(const Bytes& command) {
        Bytes echoes;
        for (std::uint8_t byte : command) {
            send(byte);
            Bytes echo = read(1);
            echoes.insert(echoes.end(), echo.begin(), echo.end());
        }
        return echoes;
    }

    // Sends a U setting and checks its nine-byte echo.
    void applySetting(const Bytes& command) {
        send(command);
        EXPECT_EQ(show(read(command.size())), show(command)) << "echo of a U command";
    }

    Bytes requestFrame() {
        send(kFrameRequest);
        return read(kFrameBytes);
    }

private:
    int fd_ = -1;
};

struct Frame {
    std::string center;
    int spanCode = -1;
    int refCode = -1;
    std::string rbw;
    std::array<int, 500> points {};
    bool checksumOk = false;
    bool pointsValid = true;
};

Frame parseFrame(const Bytes& raw) {
    if (raw.size() != kFrameBytes) {
        throw std::runtime_error("frame of " + std::to_string(raw.size()) + " bytes");
    }
    Frame frame;
    frame.center.assign(raw.begin() + 1, raw.begin() + 7);
    frame.spanCode = raw[7];
    frame.refCode = raw[8];
    frame.rbw.assign(raw.begin() + 9, raw.begin() + 16);
    for (int i = 0; i < 500; ++i) {
        std::uint8_t low = raw[16 + 2 * i];
        std::uint8_t high = raw[17 + 2 * i];
        frame.points[i] = low | (high << 8);
        frame.pointsValid = frame.pointsValid && high <= 3;
    }
    unsigned sum = std::accumulate(raw.begin(), raw.begin() + 1016, 0u);
    frame.checksumOk = (sum & 0xFF) == raw[1016];
    return frame;
}

// Screen counts: the reference level at the top (1023), 80 dB below at 0, so
// a level L dBm under reference R dBm sits at (L - R + 80) x 1023/80 counts,
// 12.7875 counts per dB. The windows below are worked out by hand from that.
constexpr double k3DbCounts = 38.3625;  // 3 x 12.7875
constexpr double k4DbCounts = 51.15;    // 4 x 12.7875

int peakPoint(const Frame& frame) {
    return static_cast<int>(std::max_element(frame.points.begin(), frame.points.end()) - frame.points.begin());
}

double medianCount(const Frame& frame, int from, int to) {
    std::vector<int> values(frame.points.begin() + from, frame.points.begin() + to);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// A query's short reply: one lead byte, k kept bytes, two trailing bytes.
struct ShortReply {
    Bytes kept;
    std::size_t total = 0;
};

ShortReply readShortReply(Line& line, std::size_t keptCount) {
    Bytes reply = line.read(1 + keptCount + 2);
    Bytes extra = line.readUntilQuiet();
    ShortReply result;
    result.total = reply.size() + extra.size();
    if (reply.size() == 1 + keptCount + 2) {
        result.kept.assign(reply.begin() + 1, reply.begin() + 1 + static_cast<long>(keptCount));
    }
    return result;
}

// The marker level in tenths of a dB is kept[1] (signed high byte) x 256 +
// kept[2]. Each window below stays within one high byte.
struct MarkerWindow {
    std::uint8_t high;
    std::uint8_t lowMin;
    std::uint8_t lowMax;
};
// -300 +/- 30 tenths: -2 x 256 = -512; -330 + 512 = 182 = 0xB6, -270 + 512 = 242 = 0xF2.
constexpr MarkerWindow kMinus30Dbm {0xFE, 0xB6, 0xF2};
// -550 +/- 30 tenths: -3 x 256 = -768; -580 + 768 = 188 = 0xBC, -520 + 768 = 248 = 0xF8.
constexpr MarkerWindow kMinus55Dbm {0xFD, 0xBC, 0xF8};

void expectMarkerLevel(const Bytes& kept, const MarkerWindow& window) {
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1], window.high) << show(kept);
    EXPECT_GE(kept[2], window.lowMin) << show(kept);
    EXPECT_LE(kept[2], window.lowMax) << show(kept);
}

// The line reports a hang-up within 5 s: poll says POLLHUP, reads give EOF or EIO.
void expectHangUp(Line& line) {
    pollfd p {line.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1) << "no hang-up within 5 s";
    EXPECT_NE(p.revents & (POLLHUP | POLLERR), 0) << "revents " << p.revents;
    std::uint8_t byte = 0;
    ssize_t n = ::read(line.fd(), &byte, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << "read gave " << n << " errno " << errno;
}

// The character device a path leads to, following the link; none when the
// path is missing, dangling or not a device.
std::optional<dev_t> deviceBehind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return std::nullopt;
    }
    return st.st_rdev;
}

// Waits up to 5 s for the path to lead to a device again.
std::optional<dev_t> waitForDevice(const std::string& path) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::optional<dev_t> device = deviceBehind(path);
    while (!device && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
        device = deviceBehind(path);
    }
    return device;
}

// ---------------------------------------------------------------------------
// Trace frames

TEST(SimFrame, DefaultFrameHasExactLayoutAndPlausibleSpectrum) {
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());

    Bytes raw = line.requestFrame();
    ASSERT_EQ(raw.size(), kFrameBytes);
    EXPECT_TRUE(line.readUntilQuiet().empty()) << "nothing follows the frame, no echo of 0xA5";

    Frame frame = parseFrame(raw);
    EXPECT_EQ(frame.center, "080000");
    EXPECT_EQ(frame.spanCode, 9);  // 1MHZ/DIV
    EXPECT_EQ(frame.refCode, 3);   // 0 dBm
    EXPECT_EQ(frame.rbw, "220KHZ ");
    EXPECT_TRUE(frame.checksumOk);
    EXPECT_TRUE(frame.pointsValid);

    // The -30 dBm carrier at 80 MHz stands at the centre, well above a noise
    // floor that itself moves from sweep to sweep.
    EXPECT_NEAR(peakPoint(frame), kCenterPoint, 2);
    EXPECT_NEAR(frame.points[kCenterPoint], 639.375, k3DbCounts);  // -30 dBm at 0 dBm ref: 50 x 12.7875
    EXPECT_LT(medianCount(frame, 0, 100), 383.625);                // below -50 dBm: 30 x 12.7875
    Frame next = parseFrame(line.requestFrame());
    EXPECT_NE(frame.points, next.points) << "noise should differ between sweeps";
}

struct HeaderCase {
    const char* name;
    std::vector<Bytes> settings;
    std::string center;
    int spanCode;
    int refCode;
    std::string rbw;
};

// Each case starts from the power-on state: 80 MHz, 1MHZ/DIV, 0 dBm, and a
// zero-span RBW of 220 kHz.
const HeaderCase kHeaderCases[] = {
    {"span code 0 is zero span with the zero-span RBW", {codeSetting('S', 0)}, "080000", 0, 3, "220KHZ "},
    {"RBW setting takes effect in zero span", {codeSetting('S', 0), codeSetting('R', 0)}, "080000", 0, 3, "3KHZ   "},
    {"RBW setting does not override a sweep", {codeSetting('R', 3)}, "080000", 9, 3, "220KHZ "},
    {"10KHZ/DIV sweeps with 3 kHz", {codeSetting('S', 3)}, "080000", 3, 3, "3KHZ   "},
    {"20KHZ/DIV sweeps with 30 kHz", {codeSetting('S', 4)}, "080000", 4, 3, "30KHZ  "},
    {"200KHZ/DIV sweeps with 30 kHz", {codeSetting('S', 7)}, "080000", 7, 3, "30KHZ  "},
    {"500KHZ/DIV sweeps with 220 kHz", {codeSetting('S', 8)}, "080000", 8, 3, "220KHZ "},
    {"2MHZ/DIV sweeps with 220 kHz", {codeSetting('S', 10)}, "080000", 10, 3, "220KHZ "},
    {"5MHZ/DIV sweeps with 4 MHz", {codeSetting('S', 11)}, "080000", 11, 3, "4MHZ   "},
    {"100MHZ/DIV sweeps with 4 MHz", {codeSetting('S', 15)}, "080000", 15, 3, "4MHZ   "},
    {"lowest reference level", {codeSetting('L', 0)}, "080000", 9, 0, "220KHZ "},
    {"highest reference level", {codeSetting('L', 5)}, "080000", 9, 5, "220KHZ "},
    {"frequency below 1 GHz in kHz", {frequencySetting("0433920")}, "433920", 9, 3, "220KHZ "},
    {"frequency zero", {frequencySetting("0000000")}, "000000", 9, 3, "220KHZ "},
    {"largest six-digit frequency", {frequencySetting("0999999")}, "999999", 9, 3, "220KHZ "},
    {"1 GHz written as MHz with E3", {frequencySetting("1000000")}, "1000E3", 9, 3, "220KHZ "},
    {"MHz rounded down", {frequencySetting("1150499")}, "1150E3", 9, 3, "220KHZ "},
    {"MHz rounded up", {frequencySetting("1150500")}, "1151E3", 9, 3, "220KHZ "},
    {"several settings together",
     {codeSetting('S', 12), codeSetting('L', 1), frequencySetting("0100000")},
     "100000",
     12,
     1,
     "4MHZ   "},
    // Refused settings are echoed and leave the state alone.
    {"span code 16 is ignored", {codeSetting('S', 16)}, "080000", 9, 3, "220KHZ "},
    {"code byte 0 is ignored", {codeSetting('S', -1)}, "080000", 9, 3, "220KHZ "},
    {"RBW code 4 is ignored", {codeSetting('S', 0), codeSetting('R', 4)}, "080000", 0, 3, "220KHZ "},
    {"reference code 6 is ignored", {codeSetting('L', 6)}, "080000", 9, 3, "220KHZ "},
    {"negative frequency is ignored", {frequencySetting("00000-5")}, "080000", 9, 3, "220KHZ "},
    {"frequency above range is ignored", {frequencySetting("3000001")}, "080000", 9, 3, "220KHZ "},
    {"unknown U command is ignored", {bytesOf("UX0000001")}, "080000", 9, 3, "220KHZ "},
};

TEST(SimFrame, HeaderReportsTheSettingsInEffect) {
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        rvatest::SimProcess sim({"--no-pacing", "--settle-ms", "0"});
        Line line(sim.devicePath());
        for (const Bytes& setting : c.settings) {
            line.applySetting(setting);
        }
        Bytes raw = line.requestFrame();
        ASSERT_EQ(raw.size(), kFrameBytes);
        Frame frame = parseFrame(raw);
        EXPECT_EQ(frame.center, c.center);
        EXPECT_EQ(frame.spanCode, c.spanCode);
        EXPECT_EQ(frame.refCode, c.refCode);
        EXPECT_EQ(frame.rbw, c.rbw);
        EXPECT_TRUE(frame.checksumOk);
    }
}

TEST(SimFrame, SpanAndReferenceLevelMoveTheSpectrum) {
    rvatest::SimProcess sim({"--no-pacing", "--settle-ms", "0"});
    Line line(sim.devicePath());

    // A carrier keeps its level in dBm while the screen moves under it; at
    // -30 dBm reference the -30 dBm carrier touches the top.
    // The -30 dBm carrier under references -30, -20, -10, 0, 10 and 20 dBm.
    const double kCarrierCounts[] = {
        1023.0,   // 80 x 12.7875: the top (checked as >= 1000 below)
        895.125,  // 70 x 12.7875
        767.25,   // 60 x 12.7875
        639.375,  // 50 x 12.7875
        511.5,    // 40 x 12.7875
        383.625,  // 30 x 12.7875
    };
    std::vector<int> centreCounts;
    for (int refCode = 0; refCode <= 5; ++refCode) {
        SCOPED_TRACE("reference code " + std::to_string(refCode));
        line.applySetting(codeSetting('L', refCode));
        Frame frame = parseFrame(line.requestFrame());
        ASSERT_EQ(frame.refCode, refCode);
        int count = frame.points[kCenterPoint];
        centreCounts.push_back(count);
        if (refCode == 0) {
            EXPECT_GE(count, 1000);
        } else {
            EXPECT_NEAR(count, kCarrierCounts[refCode], k3DbCounts);
        }
    }
    EXPECT_TRUE(std::is_sorted(centreCounts.rbegin(), centreCounts.rend()))
        << "a higher reference level draws the carrier lower";

    // 10MHZ/DIV around 80 MHz spans about 30..130 MHz: the strongest carrier,
    // -20 dBm at 50 MHz, lies 30 MHz = 150 points left of the centre.
    line.applySetting(codeSetting('L', 3));
    line.applySetting(codeSetting('S', 12));
    Frame wide = parseFrame(line.requestFrame());
    EXPECT_NEAR(peakPoint(wide), kCenterPoint - 150, 2);
    EXPECT_NEAR(wide.points[kCenterPoint - 150], 767.25, k3DbCounts);  // -20 dBm at 0 dBm ref: 60 x 12.7875

    // Moving the centre to 50 MHz brings that carrier to the centre point.
    line.applySetting(frequencySetting("0050000"));
    Frame moved = parseFrame(line.requestFrame());
    EXPECT_NEAR(peakPoint(moved), kCenterPoint, 2);
}

TEST(SimFrame, SettingShowsOnlyAfterTheSettlingDelay) {
    constexpr int kSettleMs = 1500;
    rvatest::SimProcess sim({"--no-pacing", "--settle-ms", std::to_string(kSettleMs)});
    Line line(sim.devicePath());

    const auto sent = Clock::now();
    line.applySetting(codeSetting('S', 12));
    EXPECT_EQ(parseFrame(line.requestFrame()).spanCode, 9) << "a frame right after the command shows the old span";

    // Poll until the new span shows. It must not show before the delay
    // (measured from before sending, so a slow machine only makes it later).
    std::optional<Clock::duration> changedAfter;
    while (!changedAfter && Clock::now() - sent < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(milliseconds(100));
        Bytes raw = line.requestFrame();
        ASSERT_EQ(raw.size(), kFrameBytes);
        if (parseFrame(raw).spanCode == 12) {
            changedAfter = Clock::now() - sent;
        }
    }
    ASSERT_TRUE(changedAfter.has_value()) << "the span never changed";
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(*changedAfter).count(), kSettleMs);
}

// ---------------------------------------------------------------------------
// Echo of commands

TEST(SimEcho, CommandsAreEchoedByteForByteAndNothingElse) {
    const Bytes cases[] = {
        bytesOf("MKR:PKSR\n\r"),
        bytesOf("MKR:M2C\n\r"),
        bytesOf("GEN:DISP\n\r"),
        bytesOf("GEN:LEV -25\n\r"),
        bytesOf("GEN:OFF -12\n\r"),
        bytesOf("GEN:MDE OFF\n\r"),
        bytesOf("GEN:EXIT\n\r"),
        bytesOf("REF ON\n\r"),
        bytesOf("NO SUCH COMMAND\r"),
        bytesOf("XjX\r"),  // 'j' inside text is text, not a serial request
        codeSetting('S', 9),
        frequencySetting("0080000"),
        codeSetting('S', kStreamFirst - 1),  // special bytes inside a U command are data
        codeSetting('R', kFrameRequest - 1),
        bytesOf("UX0000000"),
    };
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());
    for (const Bytes& command : cases) {
        SCOPED_TRACE(show(command));
        EXPECT_EQ(show(line.sendEchoed(command)), show(command));
        EXPECT_EQ(show(line.readUntilQuiet()), "") << "no reply beyond the echo";
    }
}

TEST(SimEcho, EchoOffSilencesCommandsUntilEchoOn) {
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());

    EXPECT_EQ(show(line.sendEchoed(bytesOf("ECHO OFF\n\r"))), "ECHO OFF\\x0A\\x0D") << "echoed to its end";
    line.send("MKR:PKSR\n\r");
    line.send(codeSetting('S', 9));
    EXPECT_EQ(show(line.readUntilQuiet()), "");

    // Replies still come, without the echo.
    line.send("OPT:FPGA\r");
    EXPECT_EQ(line.read(6).size(), 6u);
    line.send(kSerialRequest);
    EXPECT_EQ(show(line.read(5)), "23610");

    line.send("ECHO ON\n\r");
    EXPECT_EQ(show(line.readUntilQuiet()), "") << "ECHO ON itself is not echoed";
    EXPECT_EQ(show(line.sendEchoed(bytesOf("REF OFF\n\r"))), "REF OFF\\x0A\\x0D");
}

// ---------------------------------------------------------------------------
// Queries with short replies

TEST(SimQuery, ShortRepliesHaveTheirLengthAndContent) {
    struct Case {
        const char* command;
        std::size_t keptCount;
        std::function<void(const Bytes& kept)> check;
    };
    const Case cases[] = {
        {"OPT:VER\r", 18,
         [](const Bytes& kept) {
             std::string digits {static_cast<char>(kept[5]), static_cast<char>(kept[7]), static_cast<char>(kept[8])};
             EXPECT_EQ(digits, "123");
         }},
        {"OPT:FPGA\r", 3,
         [](const Bytes& kept) {
             std::string digits {static_cast<char>(kept[0]), static_cast<char>(kept[2])};
             EXPECT_EQ(digits, "14");
         }},
        // The marker starts at the centre, on the -30 dBm carrier.
        {"MKR:LEV 0\r", 3, [](const Bytes& kept) { expectMarkerLevel(kept, kMinus30Dbm); }},
        {"MKR:LEV 1\r", 3, [](const Bytes& kept) { expectMarkerLevel(kept, kMinus30Dbm); }},
    };
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Bytes command = bytesOf(c.command);
        EXPECT_EQ(show(line.sendEchoed(command)), show(command));
        ShortReply reply = readShortReply(line, c.keptCount);
        ASSERT_EQ(reply.total, 1 + c.keptCount + 2) << "lead byte, kept bytes, two trailing bytes";
        c.check(reply.kept);
    }
}

TEST(SimQuery, MarkerMovesToPeakAndToCentre) {
    rvatest::SimProcess sim({"--no-pacing", "--settle-ms", "0"});
    Line line(sim.devicePath());
    // 100KHZ/DIV around 80.3 MHz: the -55 dBm carrier at the centre, the
    // -30 dBm carrier at 80 MHz 150 points to the left.
    line.applySetting(codeSetting('S', 6));
    line.applySetting(frequencySetting("0080300"));

    auto expectMarkerAt = [&](const MarkerWindow& window) {
        line.sendEchoed(bytesOf("MKR:LEV 0\r"));
        ShortReply reply = readShortReply(line, 3);
        EXPECT_EQ(reply.total, 6u);
        expectMarkerLevel(reply.kept, window);
    };

    line.sendEchoed(bytesOf("MKR:PKSR\n\r"));
    {
        SCOPED_TRACE("marker to peak");
        expectMarkerAt(kMinus30Dbm);
    }
    line.sendEchoed(bytesOf("MKR:M2C\n\r"));
    {
        SCOPED_TRACE("marker to centre");
        expectMarkerAt(kMinus55Dbm);
    }
}

TEST(SimQuery, SerialNumberIsFiveDigitsWithoutEcho) {
    struct Case {
        std::vector<std::string> args;
        std::string serial;
    };
    const Case cases[] = {{{"--no-pacing"}, "23610"}, {{"--no-pacing", "--serial", "04711"}, "04711"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        rvatest::SimProcess sim(c.args);
        Line line(sim.devicePath());
        line.send(kSerialRequest);
        Bytes reply = line.read(5);
        EXPECT_EQ(show(concat(reply, line.readUntilQuiet())), c.serial);
    }
}

// ---------------------------------------------------------------------------
// Streaming

TEST(SimStreaming, HandshakeStartsFramesAndLoneAaStopsThem) {
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());

    const auto started = Clock::now();
    line.send(Bytes {kStreamFirst, kStreamSecond});
    EXPECT_EQ(show(line.read(2)), show(Bytes {kStreamSecond, kStreamFirst}));

    // About one frame per 180 ms sweep.
    std::this_thread::sleep_for(milliseconds(1000));
    line.send(kStreamFirst);  // lone: stop
    const auto streamedMs = std::chrono::duration_cast<milliseconds>(Clock::now() - started).count();
    Bytes streamed = line.readUntilQuiet(milliseconds(500));
    ASSERT_FALSE(streamed.empty());
    EXPECT_EQ(streamed.back(), 0x06) << "the stop is acknowledged with one byte";
    Bytes frames(streamed.begin(), streamed.end() - 1);
    ASSERT_EQ(frames.size() % kFrameBytes, 0u) << "whole frames, then the acknowledgement";
    std::size_t frameCount = frames.size() / kFrameBytes;
    EXPECT_GE(frameCount, 2u);
    EXPECT_LE(frameCount, static_cast<std::size_t>(streamedMs / 180 + 2)) << "one frame per sweep, not a flood";
    for (std::size_t i = 0; i < frameCount; ++i) {
        Bytes one(frames.begin() + static_cast<long>(i * kFrameBytes),
                  frames.begin() + static_cast<long>((i + 1) * kFrameBytes));
        EXPECT_TRUE(parseFrame(one).checksumOk) << "frame " << i;
    }
    EXPECT_EQ(show(line.readUntilQuiet(milliseconds(500))), "") << "streaming has stopped";

    // The client's closing 0x55 is dropped rather than opening a U command
    // that would swallow the next request.
    line.send(kStreamSecond);
    EXPECT_EQ(show(line.readUntilQuiet()), "");
    EXPECT_EQ(line.requestFrame().size(), kFrameBytes);
}

TEST(SimStreaming, LoneAaIsAcknowledgedWhenNotStreaming) {
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());
    line.send(kStreamFirst);
    Bytes reply = line.read(1);
    EXPECT_EQ(show(concat(reply, line.readUntilQuiet())), "\\x06");
}

// ---------------------------------------------------------------------------
// Timing

TEST(SimTiming, PacingSendsAFrameAtTheLineRate) {
    struct Case {
        std::vector<std::string> args;
        long minMs;
        long maxMs;
    };
    // 1018 bytes at 57600 baud take 176.7 ms. The bounds are sanity checks
    // with ample room for a busy machine.
    const Case cases[] = {{{}, 150, 800}, {{"--no-pacing"}, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "paced" : "not paced");
        rvatest::SimProcess sim(c.args);
        Line line(sim.devicePath());
        auto start = Clock::now();
        Bytes raw = line.requestFrame();
        long elapsedMs = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
        ASSERT_EQ(raw.size(), kFrameBytes);
        EXPECT_GE(elapsedMs, c.minMs);
        EXPECT_LE(elapsedMs, c.maxMs);
    }
}

TEST(SimTiming, ByteGapSeparatesTheBytesOfAReply) {
    rvatest::SimProcess sim({"--no-pacing", "--byte-gap-ms", "60"});
    Line line(sim.devicePath());
    auto start = Clock::now();
    line.send(kSerialRequest);
    Bytes reply = line.read(5);
    long elapsedMs = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(show(reply), "23610");
    EXPECT_GE(elapsedMs, 4 * 60) << "four gaps between five bytes";
}

// ---------------------------------------------------------------------------
// Fault modes

TEST(SimFaults, SilentAnswersNothingButKeepsRunning) {
    rvatest::SimProcess sim({"--silent", "--no-pacing"});
    Line line(sim.devicePath());
    line.send("MKR:PKSR\n\r");
    line.send("OPT:VER\r");
    line.send(codeSetting('S', 3));
    line.send(kSerialRequest);
    line.send(kFrameRequest);
    line.send(Bytes {kStreamFirst, kStreamSecond});
    std::this_thread::sleep_for(milliseconds(200));
    line.send(kStreamFirst);
    EXPECT_EQ(show(line.readUntilQuiet(milliseconds(600))), "");
    EXPECT_TRUE(sim.running());
}

TEST(SimFaults, Sigusr1SwitchesSilentMidFrameAndBack) {
    rvatest::SimProcess sim;  // paced: a frame takes about 177 ms
    Line line(sim.devicePath());
    line.send(kFrameRequest);
    const Bytes first = line.read(100);
    ASSERT_EQ(first.size(), 100u);
    ASSERT_EQ(::kill(sim.pid(), SIGUSR1), 0);
    // The rest of the frame is cut off, and nothing else is answered.
    const Bytes rest = line.readUntilQuiet(milliseconds(400));
    EXPECT_LT(first.size() + rest.size(), kFrameBytes);
    line.send(kSerialRequest);
    EXPECT_EQ(show(line.readUntilQuiet(milliseconds(400))), "");

    ASSERT_EQ(::kill(sim.pid(), SIGUSR1), 0);
    std::this_thread::sleep_for(milliseconds(100));
    line.send(kSerialRequest);
    EXPECT_EQ(line.read(5).size(), 5u);
    EXPECT_TRUE(sim.running());
}

TEST(SimFaults, EveryKthFrameCarriesItsFault) {
    struct Case {
        const char* flag;
        // Checks frame number n (1-based) given whether it should be faulty.
        std::function<void(const Bytes& raw, bool faulty)> check;
    };
    const Case cases[] = {
        {"--bad-checksum-every",
         [](const Bytes& raw, bool faulty) {
             ASSERT_EQ(raw.size(), kFrameBytes);
             Frame frame = parseFrame(raw);
             EXPECT_EQ(frame.checksumOk, !faulty);
             EXPECT_TRUE(frame.pointsValid);
         }},
        {"--bad-points-every",
         [](const Bytes& raw, bool faulty) {
             ASSERT_EQ(raw.size(), kFrameBytes);
             Frame frame = parseFrame(raw);
             EXPECT_TRUE(frame.checksumOk);
             EXPECT_EQ(frame.pointsValid, !faulty);
         }},
        {"--short-frames-every",
         [](const Bytes& raw, bool faulty) {
             EXPECT_EQ(raw.size(), faulty ? 600u : kFrameBytes);
             if (!faulty && raw.size() == kFrameBytes) {
                 EXPECT_TRUE(parseFrame(raw).checksumOk);
             }
         }},
    };
    constexpr int kEvery = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        rvatest::SimProcess sim({"--no-pacing", c.flag, std::to_string(kEvery)});
        Line line(sim.devicePath());
        for (int n = 1; n <= 2 * kEvery; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            line.send(kFrameRequest);
            // A short frame just stops; the quiet limit ends the read.
            c.check(line.read(kFrameBytes, kAnswerTimeout, kQuiet), n % kEvery == 0);
        }
    }
}

TEST(SimFaults, UnplugAfterNFramesHangsUpAndRemovesTheLink) {
    rvatest::SimProcess sim({"--no-pacing", "--unplug-after", "2"});
    Line line(sim.devicePath());
    for (int n = 1; n <= 2; ++n) {
        Bytes raw = line.requestFrame();
        ASSERT_EQ(raw.size(), kFrameBytes) << "frame " << n;
        EXPECT_TRUE(parseFrame(raw).checksumOk);
    }

    expectHangUp(line);

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (sim.running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    struct stat st {};
    EXPECT_NE(::lstat(sim.devicePath().c_str(), &st), 0) << "the link is gone";
    int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(SimFaults, ReplugAfterBringsTheSameAnalyzerBackOnANewDevice) {
    constexpr milliseconds kAway {300};
    rvatest::SimProcess sim({"--no-pacing", "--settle-ms", "0", "--unplug-after", "3", "--replug-after", "300"});
    const std::string path = sim.devicePath();

    Clock::time_point lastRequest;
    {
        Line line(path);
        struct stat pulled {};
        ASSERT_EQ(::fstat(line.fd(), &pulled), 0);
        // A setting made before the unplug lives in the analyzer, not in the link.
        line.applySetting(codeSetting('S', 12));
        for (int n = 1; n <= 3; ++n) {
            lastRequest = Clock::now();
            Bytes raw = line.requestFrame();
            ASSERT_EQ(raw.size(), kFrameBytes) << "frame " << n;
            EXPECT_EQ(parseFrame(raw).spanCode, 12);
        }
        expectHangUp(line);
        // We still hold the pulled device open, so a new one cannot have its
        // number: whatever the path leads to now, it is not the old device.
        EXPECT_NE(deviceBehind(path), std::optional<dev_t>(pulled.st_rdev))
            << "the link still leads to the pulled device";
    }

    // The simulator only pulled the plug after our last request, so the new
    // device cannot show up sooner than kAway after that request.
    ASSERT_TRUE(waitForDevice(path).has_value()) << "no device behind " << path << " 5 s after the unplug";
    EXPECT_GE(Clock::now() - lastRequest, kAway) << "came back before the replug delay";

    {
        Line line(path);
        for (int n = 1; n <= 3; ++n) {
            Bytes raw = line.requestFrame();
            ASSERT_EQ(raw.size(), kFrameBytes) << "frame " << n << " after the replug";
            Frame frame = parseFrame(raw);
            EXPECT_TRUE(frame.checksumOk);
            EXPECT_EQ(frame.spanCode, 12) << "the analyzer kept its setting over the unplug";
        }
        // The frame count started again at the replug.
        expectHangUp(line);
    }
    // And it keeps coming back.
    EXPECT_TRUE(waitForDevice(path).has_value()) << "no third device";
    int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(SimFaults, SigtermWhileUnpluggedEndsTheWaitAtOnce) {
    // Ten minutes away: only a wait that watches for signals ends in time.
    rvatest::SimProcess sim({"--no-pacing", "--unplug-after", "1", "--replug-after", "600000"});
    {
        Line line(sim.devicePath());
        ASSERT_EQ(line.requestFrame().size(), kFrameBytes);
        expectHangUp(line);
    }
    std::this_thread::sleep_for(milliseconds(200));
    ASSERT_TRUE(sim.running()) << "the simulator should wait to come back, not exit";
    // SIGTERM, and SIGKILL if it has not exited 2 s later.
    int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat st {};
    EXPECT_NE(::lstat(sim.devicePath().c_str(), &st), 0) << "no link left behind";
}

// ---------------------------------------------------------------------------
// Tracking generator

TEST(SimTrackingGenerator, ShowsTheDeviceResponseAndNormalisesIt) {
    rvatest::SimProcess sim({"--no-pacing", "--settle-ms", "0"});
    Line line(sim.devicePath());
    // 5MHZ/DIV around 100 MHz: the band-pass device under test fills the middle.
    line.applySetting(frequencySetting("0100000"));
    line.applySetting(codeSetting('S', 11));
    // TG mode with the output off: the tracking receiver's noise stays far
    // below the screen whatever the RBW and attenuation (bottom is -80 dBm).
    line.sendEchoed(bytesOf("GEN:DISP\n\r"));
    Frame quiet = parseFrame(line.requestFrame());
    EXPECT_LT(*std::max_element(quiet.points.begin(), quiet.points.end()), 63.9375)  // -75 dBm: 5 x 12.7875
        << "no noise above -75 dBm";

    for (const char* command : {"GEN:DISP\n\r", "GEN:MDE ON\n\r", "GEN:LEV -10\n\r"}) {
        line.sendEchoed(bytesOf(command));
    }

    // All frames below are drawn under the power-on reference of 0 dBm (code 3).
    Frame response = parseFrame(line.requestFrame());
    ASSERT_EQ(response.refCode, 3);
    const int pass = response.points[kCenterPoint];
    EXPECT_NEAR(pass, 895.125, k4DbCounts) << "pass band near the generator level";  // -10 dBm: 70 x 12.7875
    EXPECT_LT(response.points[5], pass - 191.8125) << "the band edges roll off";     // 15 x 12.7875

    line.sendEchoed(bytesOf("GEN:NRM\n\r"));
    Frame flat = parseFrame(line.requestFrame());
    ASSERT_EQ(flat.refCode, 3);
    auto [low, high] = std::minmax_element(flat.points.begin(), flat.points.end());
    EXPECT_NEAR(*low, 895.125, k3DbCounts);  // -10 dBm: 70 x 12.7875
    EXPECT_NEAR(*high, 895.125, k3DbCounts);

    // The panel repeats GEN:DISP before every level change: the
    // normalisation stays, the flat line moves with the level.
    line.sendEchoed(bytesOf("GEN:DISP\n\r"));
    line.sendEchoed(bytesOf("GEN:LEV -30\n\r"));
    Frame lower = parseFrame(line.requestFrame());
    ASSERT_EQ(lower.refCode, 3);
    EXPECT_NEAR(lower.points[kCenterPoint], 639.375, k3DbCounts);  // -30 dBm: 50 x 12.7875
    EXPECT_NEAR(lower.points[5], 639.375, k3DbCounts) << "still normalised at the band edge";

    line.sendEchoed(bytesOf("GEN:EXIT\n\r"));
    Frame normal = parseFrame(line.requestFrame());
    ASSERT_EQ(normal.refCode, 3);
    EXPECT_LT(normal.points[kCenterPoint], 575.4375)  // below -35 dBm: 45 x 12.7875
        << "back to the received spectrum, no generator signal";

    // Entering TG mode again starts without the normalisation.
    for (const char* command : {"GEN:DISP\n\r", "GEN:MDE ON\n\r", "GEN:LEV -10\n\r"}) {
        line.sendEchoed(bytesOf(command));
    }
    Frame again = parseFrame(line.requestFrame());
    EXPECT_LT(again.points[5], pass - 191.8125) << "the band edges roll off again";
}

// ---------------------------------------------------------------------------
// Robustness

TEST(SimRobustness, UnfinishedCommandsDoNotSwallowLaterRequests) {
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());

    // A byte that no text command holds ends the text at once.
    EXPECT_EQ(show(line.sendEchoed(bytesOf("MKR"))), "MKR");
    EXPECT_EQ(line.requestFrame().size(), kFrameBytes);
    EXPECT_EQ(show(line.readUntilQuiet()), "");

    // A U command takes any byte, so a half-sent one is dropped after a pause.
    EXPECT_EQ(show(line.sendEchoed(bytesOf("US"))), "US");
    std::this_thread::sleep_for(milliseconds(2500));
    EXPECT_EQ(line.requestFrame().size(), kFrameBytes);
}

TEST(SimRobustness, SurvivesRandomBytesAndStillAnswers) {
    rvatest::SimProcess sim({"--no-pacing", "--settle-ms", "0"});
    Line line(sim.devicePath());

    std::mt19937 rng(236);
    std::uniform_int_distribution<int> byteValue(0, 255);
    for (int chunk = 0; chunk < 128; ++chunk) {
        Bytes noise(256);
        for (std::uint8_t& b : noise) {
            b = static_cast<std::uint8_t>(byteValue(rng));
        }
        line.send(noise);
        line.read(1u << 20, milliseconds(5));  // keep the answers flowing
    }
    ASSERT_TRUE(sim.running());

    // Get back in step: carriage returns end any text or U command, a lone
    // 0xAA stops streaming the noise may have started.
    line.send(Bytes(9, '\r'));
    std::this_thread::sleep_for(milliseconds(100));
    line.send(kStreamFirst);
    line.readUntilQuiet(milliseconds(500));

    Bytes raw = line.requestFrame();
    ASSERT_EQ(raw.size(), kFrameBytes);
    Frame frame = parseFrame(raw);
    EXPECT_TRUE(frame.checksumOk);
    EXPECT_TRUE(frame.pointsValid);
    EXPECT_LE(frame.spanCode, 15);
    EXPECT_LE(frame.refCode, 5);
    EXPECT_TRUE(sim.running());
}

// ---------------------------------------------------------------------------
// Process handling

TEST(SimProcess, OptionsAreCheckedBeforeItStarts) {
    struct Case {
        std::vector<std::string> args;
        bool accepted;
    };
    const Case cases[] = {
        {{"--no-such-option"}, false},
        {{"--replug-after", "-5"}, false},
        {{"--replug-after", "soon"}, false},
        {{"--replug-after", "300ms"}, false},
        {{"--replug-after=3600001"}, false},  // more than an hour
        {{"--replug-after"}, false},
        // Without --unplug-after there is nothing to come back from.
        {{"--replug-after", "0"}, true},
        {{"--replug-after=3600000"}, true},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& arg : c.args) {
            text += arg + " ";
        }
        SCOPED_TRACE(text);
        std::vector<std::string> args = {"--no-pacing"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.accepted) {
            rvatest::SimProcess sim(args);
            Line line(sim.devicePath());
            EXPECT_EQ(line.requestFrame().size(), kFrameBytes);
            continue;
        }
        try {
            rvatest::SimProcess sim(args);
            ADD_FAILURE() << "the simulator started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("exited with status 2"), std::string::npos) << e.what();
        }
    }
}

TEST(SimProcess, StopsOnSigtermAndRemovesTheLink) {
    rvatest::SimProcess sim({"--no-pacing"});
    Line line(sim.devicePath());
    int status = sim.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    struct stat st {};
    EXPECT_NE(::lstat(sim.devicePath().c_str(), &st), 0);
}

}  // namespace
