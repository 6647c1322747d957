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
constexpr auto kByteTime = std::chrono::microseconds(174);
// While a long reply trickles in at the line rate, the read sleeps between
// chunks instead of waking for every byte; never longer than this, so that
// the gap limit between bytes keeps its meaning.
constexpr auto kMaxChunkWait = std::chrono::milliseconds(10);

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
    Clock::time_point lastByteAt {};
    bool ok = true;
    while (got < count) {
        auto deadline = wholeDeadline;
        if (got > 0) deadline = std::min(deadline, lastByteAt + std::chrono::milliseconds(kInterByteMs));
        const int timeout = pollTimeoutMs(deadline);
        if (timeout == 0) break;  // timed out: a successful read
        pollfd pfd {fd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (ready == 0) continue;  // the loop re-checks the deadlines
        if ((pfd.revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd_, buffer + got, count - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                lastByteAt = Clock::now();
                if (got < count) {
                    // Let the rest of the reply gather: it needs one byte
                    // time per byte on the line.
                    const auto gather =
                        std::min<Clock::duration>(kByteTime * static_cast<long long>(count - got), kMaxChunkWait);
                    std::this_thread::sleep_until(std::min(lastByteAt + gather, wholeDeadline));
                }
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            ok = false;  // end of file or EIO: the device is gone
            break;
        }
        if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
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
