#include "port_usage.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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

// Opens without waiting for carrier and without becoming our controlling
// terminal; nothing else about the line is touched.
constexpr int kProbeFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The first line of a small text file (sysfs attributes, /proc/<pid>/comm),
// trimmed; nullopt when it cannot be read.
std::optional<std::string> firstLine(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string line;
    std::getline(file, line);
    return trimmed(line);
}

PortHolder holderWithPid(long pid) {
    PortHolder holder;
    if (pid <= 0) return holder;  // an OFD lock shows -1, a process out of our sight 0
    holder.pid = pid;
    holder.name = firstLine("/proc/" + std::to_string(pid) + "/comm").value_or("");
    return holder;
}

struct LockFinding {
    bool ours = false;                // this process holds a lock on the device
    std::optional<PortHolder> other;  // another process holds one
};

// Looks the device's inode up in /proc/locks, whose lines read
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF".
LockFinding flockOwner(const struct stat& device) {
    std::ifstream locks("/proc/locks");
    std::string line;
    LockFinding finding;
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
            finding.ours = true;
        } else {
            finding.other = holderWithPid(pid);
            return finding;
        }
    }
    return finding;
}

std::optional<PortHolder> uucpLockHolder(const std::string& device) {
    const std::string name = device.substr(device.find_last_of('/') + 1);
    for (const char* folder : {"/var/lock/", "/run/lock/"}) {
        std::ifstream lock(std::string(folder) + "LCK.." + name);
        if (!lock) continue;
        long pid = 0;
        lock >> pid;  // ASCII pid (binary lock files are long gone)
        if (pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
            return holderWithPid(pid);
        }
    }
    return std::nullopt;
}

// A flock of this process settles it: the device is ours (the library's own
// port), whatever else is found.
LockFinding lockFinding(const std::string& device, const struct stat& st) {
    LockFinding finding = flockOwner(st);
    if (!finding.ours && !finding.other) finding.other = uucpLockHolder(device);
    return finding;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The first other process, by pid, with the device open. Processes whose
// descriptors we may not read (another user's) are passed over; pid 0 when
// none is seen.
PortHolder openerOf(const struct stat& device) {
    std::vector<long> pids;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid > 0 && *end == '\0' && pid != ::getpid()) pids.push_back(pid);
        }
        ::closedir(proc);
    }
    std::sort(pids.begin(), pids.end());
    for (const long pid : pids) {
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        DIR* fds = ::opendir(folder.c_str());
        if (fds == nullptr) continue;
        bool found = false;
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            struct stat st {};
            if (::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && sameFile(st, device)) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
        if (found) return holderWithPid(pid);
    }
    return {};
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string usbIdentity(const std::string& realDevice, const std::string& sysRoot) {
    const std::string name = realDevice.substr(realDevice.find_last_of('/') + 1);
    const std::string root = realPath(sysRoot);
    if (name.empty() || root.empty()) return {};
    std::string folder = realPath(sysRoot + "/class/tty/" + name + "/device");
    const auto within = [&root](const std::string& path) {
        return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                (root == "/" || path[root.size()] == '/'));
    };
    // The tty hangs below the USB interface; the ids belong to the USB
    // device one or two folders further up.
    while (!folder.empty() && within(folder)) {
        if (isFile(folder + "/idVendor") && isFile(folder + "/idProduct")) {
            std::string identity = firstLine(folder + "/idVendor").value_or("") + ":" +
                                   firstLine(folder + "/idProduct").value_or("");
            if (const std::string serial = firstLine(folder + "/serial").value_or(""); !serial.empty()) {
                identity += " " + serial;
            }
            return identity;
        }
        if (folder == root) break;
        folder = folder.substr(0, std::max<std::size_t>(folder.find_last_of('/'), 1));
    }
    return {};
}

std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->gr_name;
}

std::string userName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->pw_name;
}

bool isNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The USB serial devices in devRoot, with the port that reaches each of the
// first four: "/dev/ttyACM0, /dev/ttyUSB1 (port 2)".
std::string adaptersPresent(const std::string& devRoot) {
    std::vector<std::string> names;
    if (DIR* dev = ::opendir(devRoot.c_str())) {
        while (const dirent* entry = ::readdir(dev)) {
            const std::string name = entry->d_name;
            if ((name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) && isNumber(name.substr(6))) {
                names.push_back(name);
            }
        }
        ::closedir(dev);
    }
    std::sort(names.begin(), names.end());
    const std::string folder = !devRoot.empty() && devRoot.back() == '/' ? devRoot : devRoot + "/";
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ", ";
        list += folder + name;
        for (int k = 0; k < 4; ++k) {
            if (name == "ttyUSB" + std::to_string(k)) list += " (port " + std::to_string(k + 1) + ")";
        }
    }
    return list;
}

std::string inUseText(const std::string& port, const std::string& device, const PortHolder& holder) {
    if (holder.pid == 0 || holder.name.empty()) {
        return port + ": " + device + " is in use by another program. Close it, then press Start.";
    }
    return port + ": " + device + " is in use by " + holder.name + " (PID " + std::to_string(holder.pid) +
           "). Close that program, then press Start.";
}

}  // namespace

std::optional<PortHolder> serialDeviceHolder(const std::string& device) {
    if (device.empty()) return std::nullopt;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return std::nullopt;
    const LockFinding lock = lockFinding(device, st);
    if (lock.ours) return std::nullopt;
    if (lock.other) return lock.other;
    // A program that holds the line for exclusive use without a lock makes
    // every other open fail as busy.
    const int fd = ::open(device.c_str(), kProbeFlags);
    if (fd < 0) {
        if (errno == EBUSY) return openerOf(st);
        return std::nullopt;
    }
    ::close(fd);
    return std::nullopt;
}

bool serialDeviceInUseByAnother(const std::string& device) {
    return serialDeviceHolder(device).has_value();
}

DeviceMark markDevice(const std::string& path, const std::string& sysRoot) {
    DeviceMark mark;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return mark;
    mark.present = true;
    mark.rdev = st.st_rdev;
    if (const std::string real = realPath(path); !real.empty()) mark.usbIdentity = usbIdentity(real, sysRoot);
    return mark;
}

bool sameAdapter(const DeviceMark& before, const DeviceMark& now) {
    if (!before.present || !now.present) return false;
    if (before.usbIdentity.empty() || now.usbIdentity.empty()) return true;
    return before.usbIdentity == now.usbIdentity;
}

std::string portProblem(int port, const std::string& device, const std::string& devRoot) {
    const std::string name = "Port " + std::to_string(port);
    if (device.empty() || port < 1 || port > 4) return name + " is not a serial port: choose port 1 to 4 in Setting.";

    const int fd = ::open(device.c_str(), kProbeFlags);
    const int error = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);

    if (error == ENOENT || error == ENOTDIR) {
        const std::string present = adaptersPresent(devRoot);
        return name + ": " + device + " does not exist. " +
               (present.empty() ? "No USB serial adapter is present: plug in the analyzer's adapter."
                                : "Serial adapters present: " + present + ".");
    }
    if (error == EACCES || error == EPERM) {
        struct stat st {};
        std::string group = ::stat(device.c_str(), &st) == 0 ? groupName(st.st_gid) : "";
        if (group.empty()) group = "dialout";
        std::string user = userName(::geteuid());
        if (user.empty()) user = "$USER";
        return name + ": no permission to open " + device + ". It belongs to the group " + group +
               ": join it with \"sudo usermod -aG " + group + " " + user + "\", then log out and in again.";
    }
    if (error == 0 || error == EBUSY) {
        struct stat st {};
        if (::stat(device.c_str(), &st) == 0) {
            const LockFinding lock = lockFinding(device, st);
            if (lock.other) return inUseText(name, device, *lock.other);
            if (error == EBUSY) return inUseText(name, device, openerOf(st));
        }
        if (error == 0) return {};
        return inUseText(name, device, PortHolder {});
    }
    return name + ": " + device + " cannot be opened: " + std::strerror(error) + ".";
}

}  // namespace rva::panel
