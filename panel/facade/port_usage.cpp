#include "port_usage.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace rva::panel {

std::string serialDeviceForPort(int port) {
    if (port < 1 || port > 4) return {};
    const std::string variable = "RVA236_COM" + std::to_string(port);
    if (const char* named = std::getenv(variable.c_str()); named != nullptr && *named != '\0') return named;
    const std::string usb = "/dev/ttyUSB" + std::to_string(port - 1);
    struct stat st {};
    if (::stat(usb.c_str(), &st) == 0) return usb;
    return "/dev/ttyS" + std::to_string(port - 1);
}

namespace {

enum class LockOwner { None, Us, Another };

// Looks the device's inode up in /proc/locks, whose lines read
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF".
LockOwner flockOwner(const struct stat& device) {
    std::ifstream locks("/proc/locks");
    std::string line;
    LockOwner owner = LockOwner::None;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, id;
        long pid = 0;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->") continue;  // a waiter, not a holder
        if (!(fields >> mode >> access >> pid >> id)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(id.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode != device.st_ino || makedev(major, minor) != device.st_dev) continue;
        if (pid == ::getpid()) {
            owner = LockOwner::Us;
        } else {
            return LockOwner::Another;
        }
    }
    return owner;
}

bool uucpLockedByAnother(const std::string& device) {
    const std::string name = device.substr(device.find_last_of('/') + 1);
    for (const char* folder : {"/var/lock/", "/run/lock/"}) {
        std::ifstream lock(std::string(folder) + "LCK.." + name);
        if (!lock) continue;
        long pid = 0;
        lock >> pid;  // ASCII pid (binary lock files are long gone)
        if (pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return true;
    }
    return false;
}

}  // namespace

bool serialDeviceInUseByAnother(const std::string& device) {
    if (device.empty()) return false;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return false;
    switch (flockOwner(st)) {
        case LockOwner::Us: return false;
        case LockOwner::Another: return true;
        case LockOwner::None: break;
    }
    if (uucpLockedByAnother(device)) return true;
    // A program that holds the line for exclusive use without a lock makes
    // every other open fail as busy.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    ::close(fd);
    return false;
}

}  // namespace rva::panel
