// The simulator's end of the serial line: a pseudo-terminal whose slave device
// a client opens through a symbolic link.
#pragma once

#include <cstddef>
#include <string>

namespace rvasim {

class PtyLink {
public:
    // Creates the pseudo-terminal (master non-blocking), sets the slave to raw
    // 57600 baud 8N1 without flow control, keeps one slave fd open for the
    // link's whole life so that the master never sees a hang-up while no
    // client has the device open, and makes linkPath a symbolic link to the
    // slave device (an existing symbolic link there is replaced; anything else
    // there is an error). Throws std::runtime_error on failure.
    explicit PtyLink(const std::string& linkPath);
    // Same as close().
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    int masterFd() const { return masterFd_; }
    const std::string& slaveName() const { return slaveName_; }

    // Bytes written to the master that no client has read yet.
    std::size_t unreadByClient() const;

    // Closes master and slave (a client then sees a hang-up) and removes the
    // symbolic link if it still points to this device. Idempotent.
    void close();

private:
    std::string linkPath_;
    std::string slaveName_;
    int masterFd_ = -1;
    int slaveFd_ = -1;
};

}  // namespace rvasim
