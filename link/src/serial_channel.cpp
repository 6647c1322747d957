#include "serial_channel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace rva::link {

namespace {

// Milliseconds until deadline for poll(), rounded up so that a read never
// gives up before its time-out.
int pollTimeoutMs(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

// One byte on the line: 10 bits at 57600 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(173'611);
// A reply comes in at the line rate, and the driver hands it on in many small
// pieces: a pseudo-terminal each write of its peer, a USB adapter each packet
// (62 bytes, or fewer when its latency timer runs out). Woken for each, a
// frame would cost dozens of wake-ups; waiting in poll() with a larger VMIN
// does not help, since the tty layer still wakes the waiter for each piece
// to count the bytes. So while bytes are due, the read sleeps for the line
// time of the rest and takes what has gathered in one go. It waits on the
// driver instead for a reply of a few bytes (an echo), for one that is late
// or has paused, and for a tail shorter than kMinGather.
//
// A sleep lasts at most kMaxGather: a byte is only seen at the wake-up after
// it came, and the gap limit is counted from then (never from a guess that
// might be too early), so a reply that stops part-way ends at most this much
// after its gap limit.
constexpr auto kMaxGather = std::chrono::milliseconds(50);
// Below this a sleep saves no wake-up: the next piece the driver hands on
// brings the rest.
constexpr auto kMinGather = std::chrono::milliseconds(1);

// The line time of byteCount bytes.
constexpr Clock::duration lineTime(std::size_t byteCount) {
    return std::chrono::duration_cast<Clock::duration>(kByteTime * static_cast<long long>(byteCount));
}

// Without flow control a real line drains at the line rate, so a write only
// waits for a device that has stopped taking bytes; after this long it is
// taken as gone rather than hanging the caller for ever.
constexpr auto kStalledWrite = std::chrono::seconds(2);

}  // namespace

SerialChannel::~SerialChannel() { close(); }

SerialChannel::OpenResult SerialChannel::open(const std::string& devicePath) {
    close();
    if (devicePath.empty()) return OpenResult::OpenFailed;
    // Non-blocking: every wait is a poll() with a deadline, and opening a
    // modem line must not wait for carrier.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenResult::OpenFailed;
    // Another program holding the port must be visible as "in use".
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return OpenResult::OpenFailed;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;

    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) return OpenResult::SettingsRefused;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP | IGNBRK);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B57600) != 0 || ::cfsetospeed(&tio, B57600) != 0) return OpenResult::SettingsRefused;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return OpenResult::SettingsRefused;
    // DTR and RTS inactive. A pseudo-terminal has no modem lines and refuses
    // this, which is no refusal of the line settings.
    int modemBits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &modemBits);
    return OpenResult::Configured;
}

void SerialChannel::close() {
    if (fd_ >= 0) ::close(fd_);  // also releases the flock
    fd_ = -1;
}

bool SerialChannel::purgeQueues() { return fd_ >= 0 && ::tcflush(fd_, TCIOFLUSH) == 0; }

bool SerialChannel::writeBytes(const std::uint8_t* bytes, std::size_t count) {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    auto stalledAt = Clock::now() + kStalledWrite;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            stalledAt = Clock::now() + kStalledWrite;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd pfd {fd_, POLLOUT, 0};
        const int timeout = pollTimeoutMs(stalledAt);
        if (timeout == 0) return false;
        const int ready = ::poll(&pfd, 1, timeout);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
}

bool SerialChannel::readBytes(std::uint8_t* buffer, std::size_t count) {
    lastReadCount_ = 0;
    if (fd_ < 0) return false;
    const auto wholeDeadline = Clock::now() + readTotalTimeout(count);
    std::size_t got = 0;
    Clock::time_point lastSeen {};  // when the latest bytes were taken from the driver
    bool firstPass = true;
    bool ok = true;
    while (got < count) {
        const ssize_t n = ::read(fd_, buffer + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            ok = false;  // end of file or EIO: the device is gone
            break;
        }
        const auto now = Clock::now();
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            lastSeen = now;
            if (got == count) break;
        }
        auto deadline = wholeDeadline;
        if (got > 0) deadline = std::min(deadline, lastSeen + std::chrono::milliseconds(kInterByteMs));
        if (now >= deadline) break;  // timed out: a successful read

        // Bytes are due when a reply to what was just sent may be on its
        // way, or when the last wait brought some. When a sleep has brought
        // nothing, the reply is late, paused or over: the driver wakes the
        // read at the next byte.
        const bool due = firstPass || n > 0;
        firstPass = false;
        const auto rest = lineTime(count - got);
        if (due && rest >= kMinGather) {
            std::this_thread::sleep_until(std::min({now + rest, now + Clock::duration(kMaxGather), deadline}));
            continue;
        }
        pollfd pfd {fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, pollTimeoutMs(deadline));
        if (ready < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        // Readable: the next read takes the bytes (or finds the device gone).
        if (ready > 0 && (pfd.revents & POLLIN) == 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            ok = false;
            break;
        }
    }
    lastReadCount_ = static_cast<std::uint32_t>(got);
    return ok;
}

int SerialChannel::sendCommand(const std::uint8_t* bytes, int count) {
    if (count <= 0) return count;
    bool lastRead = false;
    for (int i = 0; i < count; ++i) {
        if (!writeBytes(bytes + i, 1)) return 0;
        std::uint8_t echo = 0;
        lastRead = readBytes(&echo, 1);
        if (!lastRead) return 0;
    }
    return lastRead ? 1 : 0;
}

}  // namespace rva::link
