/*
 * Opens a pseudo-terminal pair, puts the slave side in raw mode and publishes its device name
 * through a symbolic link. The constructor works in a fixed order: master, slave, line settings,
 * and the link last, so a client that follows the link finds a device already configured. Failures
 * surface as exceptions carrying the errno text, after the descriptors opened so far are closed.
 * Closing gives up both descriptors and then the link, provided it still names this slave.
 */
#include "pty_link.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace rvasim {
namespace {

// Reads errno when called, so it has to run before another library call overwrites the cause.
std::runtime_error systemFailure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void makeRaw(int fd) {
    termios tio {};
    if (tcgetattr(fd, &tio) != 0) {
        throw systemFailure("tcgetattr");
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B57600);
    cfsetospeed(&tio, B57600);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A blocking read returns as soon as one byte is there, with no timer involved.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        throw systemFailure("tcsetattr");
    }
}

// readlink() adds no terminator, so the string is built from the returned length. Failure gives an
// empty string, which matches no slave name.
std::string readLinkTarget(const std::string& path) {
    std::vector<char> buffer(4096);
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) {
        return {};
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

PtyLink::PtyLink(const std::string& linkPath) : linkPath_(linkPath) {
    try {
        masterFd_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (masterFd_ < 0) {
            throw systemFailure("posix_openpt");
        }
        if (fcntl(masterFd_, F_SETFD, FD_CLOEXEC) != 0) {
            throw systemFailure("fcntl FD_CLOEXEC");
        }
        // The slave can be opened only after the master has granted and unlocked it.
        if (grantpt(masterFd_) != 0 || unlockpt(masterFd_) != 0) {
            throw systemFailure("grantpt/unlockpt");
        }
        const char* name = ptsname(masterFd_);
        if (name == nullptr) {
            throw systemFailure("ptsname");
        }
        slaveName_ = name;
        slaveFd_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slaveFd_ < 0) {
            throw systemFailure("open " + slaveName_);
        }
        makeRaw(slaveFd_);
        int flags = fcntl(masterFd_, F_GETFL);
        if (flags < 0 || fcntl(masterFd_, F_SETFL, flags | O_NONBLOCK) != 0) {
            throw systemFailure("fcntl O_NONBLOCK");
        }

        // lstat() looks at the link itself, so a dangling one left behind still counts as
        // replaceable. A missing path passes too.
        struct stat st {};
        if (::lstat(linkPath_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            // lstat() succeeded here, so errno needs a value for the message.
            errno = EEXIST;
            throw systemFailure(linkPath_ + " exists and is not a symbolic link");
        }
        // Build the link beside its final name and rename it into place, so a
        // client never finds the path missing or half made.
        std::string temporary = linkPath_ + ".tmp" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        if (::symlink(slaveName_.c_str(), temporary.c_str()) != 0) {
            throw systemFailure("symlink " + temporary);
        }
        if (::rename(temporary.c_str(), linkPath_.c_str()) != 0) {
            // unlink() may change errno, and the message must report why the rename failed.
            int saved = errno;
            ::unlink(temporary.c_str());
            errno = saved;
            throw systemFailure("rename to " + linkPath_);
        }
    } catch (...) {
        // No destructor runs for a constructor that throws, so the descriptors are released here.
        if (slaveFd_ >= 0) {
            ::close(slaveFd_);
        }
        if (masterFd_ >= 0) {
            ::close(masterFd_);
        }
        throw;
    }
}

PtyLink::~PtyLink() { close(); }

std::size_t PtyLink::unreadByClient() const {
    // The slave fd shares the input queue the client reads from.
    int pending = 0;
    if (slaveFd_ < 0 || ::ioctl(slaveFd_, FIONREAD, &pending) != 0 || pending < 0) {
        return 0;
    }
    return static_cast<std::size_t>(pending);
}

void PtyLink::close() {
    if (masterFd_ < 0) {
        return;
    }
    ::close(masterFd_);
    ::close(slaveFd_);
    // The -1 makes a second call, such as the destructor's, return early.
    masterFd_ = -1;
    slaveFd_ = -1;
    // Another simulator may have taken the path over since; leave its link.
    if (readLinkTarget(linkPath_) == slaveName_) {
        ::unlink(linkPath_.c_str());
    }
}

}  // namespace rvasim
