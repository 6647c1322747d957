/*
 * Holds both ends of a pseudo-terminal and plays the master side. After serve(), a reader thread
 * takes bytes from the master, adds each to a buffer shared under a mutex and hands it to the
 * responder, which can answer through send(). A test watches that buffer with received() and
 * waitForReceived(). A byte in the stop pipe ends the thread, which is joined before the
 * descriptors close.
 */
#include "pty_peer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace rvatest {

PtyPeer::PtyPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    slavePath_ = ::ptsname(master_);
    // Held open so that the master sees no hang-up when another user of the slave closes it.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("cannot open " + slavePath_);
    // Raw mode keeps the terminal from echoing sent bytes back, translating line ends or holding
    // input until a newline.
    termios tio {};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

PtyPeer::~PtyPeer() {
    if (stopPipe_[1] >= 0) (void)!::write(stopPipe_[1], "x", 1);
    if (reader_.joinable()) reader_.join();
    for (int fd : {master_, slave_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

// The responder is stored before the thread that reads it starts. A reader still running must be
// stopped first: assigning to a joinable std::thread terminates the program.
void PtyPeer::serve(Responder responder) {
    responder_ = std::move(responder);
    reader_ = std::thread([this] { readLoop(); });
}

void PtyPeer::readLoop() {
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int ready = ::poll(fds, master_ >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The stop byte is never read, so the pipe stays readable.
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & POLLIN) == 0) {
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
            continue;
        }
        std::uint8_t chunk[256];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            {
                std::lock_guard lock(mutex_);
                received_.push_back(static_cast<char>(chunk[i]));
            }
            // Called with the mutex released, so the responder can use received() or
            // clearReceived().
            if (responder_) responder_(chunk[i], *this);
        }
    }
}

void PtyPeer::send(std::string_view data, int gapMs) {
    for (std::size_t i = 0; i < data.size();) {
        // With a gap, "abc" takes three writes and two sleeps; without one, a short write
        // continues from where it stopped.
        const std::size_t step = gapMs > 0 ? 1 : data.size() - i;
        const ssize_t n = ::write(master_, data.data() + i, step);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // hung up
        }
        i += static_cast<std::size_t>(n);
        if (gapMs > 0 && i < data.size()) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
}

std::string PtyPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void PtyPeer::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool PtyPeer::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (received().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Catches bytes that came during the last sleep.
    return received().size() >= count;
}

// Not for use in the responder, since the reader cannot join itself.
void PtyPeer::hangUp() {
    if (stopPipe_[1] >= 0) (void)!::write(stopPipe_[1], "x", 1);
    if (reader_.joinable()) reader_.join();
    for (int* fd : {&slave_, &master_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void echoByte(std::uint8_t byte, PtyPeer& peer) {
    const char c = static_cast<char>(byte);
    peer.send({&c, 1});
}

std::string hexBytes(std::string_view data) {
    std::string out;
    char buf[8];
    // Unsigned, so that 0xFF prints as "FF" without sign extension.
    for (unsigned char c : data) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace rvatest
