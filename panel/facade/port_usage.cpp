#include "port_usage.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rva::panel {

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

// A UUCP lock file is a few bytes: a PID as ASCII, ten digits padded with
// blanks and a newline (some programs add their name and user after it), or
// four binary bytes in very old ones. Anything longer is not a lock file.
constexpr std::size_t kLockFileBytes = 64;

// The PID a lock file's bytes name; 0 when they name none.
pid_t lockFilePid(std::string_view bytes) {
    const auto digits = bytes.find_first_not_of(" \t");
    if (digits != std::string_view::npos) {
        pid_t pid = 0;
        const char* end = bytes.data() + bytes.size();
        const auto [stop, error] = std::from_chars(bytes.data() + digits, end, pid);
        const bool ends = stop == end || *stop == ' ' || *stop == '\t' || *stop == '\n' || *stop == '\r';
        if (error == std::errc() && ends) return pid > 0 ? pid : 0;
    }
    // Four bytes that do not read as text: a binary PID in the machine's
    // own byte order.
    if (bytes.size() == sizeof(std::int32_t)) {
        std::int32_t binary = 0;
        std::memcpy(&binary, bytes.data(), sizeof binary);
        return binary > 0 ? static_cast<pid_t>(binary) : 0;
    }
    return 0;
}

// The lock file at `path` when it is one to believe: a regular file (a FIFO
// would hold the open up, a link may lead anywhere, and anyone may plant
// either in the world-writable lock folder) that names a live process other
// than this one, and that belongs to root or to the user that process runs
// as. A file another user made naming someone else's process (PID 1, say)
// locks nobody out.
std::optional<PortHolder> believableLockHolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat file {};
    char bytes[kLockFileBytes];
    ssize_t size = -1;
    if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size <= static_cast<off_t>(sizeof bytes)) {
        do {
            size = ::read(fd, bytes, sizeof bytes);
        } while (size < 0 && errno == EINTR);
    }
    ::close(fd);
    if (size <= 0) return std::nullopt;

    const pid_t pid = lockFilePid(std::string_view(bytes, static_cast<std::size_t>(size)));
    if (pid <= 0 || pid == ::getpid()) return std::nullopt;
    if (::kill(pid, 0) != 0 && errno != EPERM) return std::nullopt;  // a stale lock
    if (file.st_uid != 0) {
        // /proc/<pid> belongs to the user the process runs as.
        struct stat process {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0) return std::nullopt;
        if (process.st_uid != file.st_uid) return std::nullopt;
    }
    return holderWithPid(pid);
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string lastPart(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The names the device's lock files go by. A program locks the device it
// opened under that device's own name: a port named by a link that survives
// replugging (/dev/serial/by-id/usb-...) is locked as "LCK..ttyUSB0" by a
// program that opened /dev/ttyUSB0. So the name the device's real path ends
// in comes first, then the last part of the name given, when it differs (a
// program given the link may have named its lock after it).
std::vector<std::string> lockNames(const std::string& device) {
    std::vector<std::string> names;
    if (const std::string real = realPath(device); !real.empty()) names.push_back(lastPart(real));
    if (std::string given = lastPart(device); names.empty() || given != names.front()) {
        names.push_back(std::move(given));
    }
    return names;
}

std::optional<PortHolder> uucpLockHolder(const std::string& device, const std::vector<std::string>& lockFolders) {
    for (const std::string& name : lockNames(device)) {
        for (const std::string& folder : lockFolders) {
            if (auto holder = believableLockHolder(folder + "/LCK.." + name)) return holder;
        }
    }
    return std::nullopt;
}

// A flock of this process settles it: the device is ours (the library's own
// port), whatever else is found.
LockFinding lockFinding(const std::string& device, const struct stat& st, const std::vector<std::string>& lockFolders) {
    LockFinding finding = flockOwner(st);
    if (!finding.ours && !finding.other) finding.other = uucpLockHolder(device, lockFolders);
    return finding;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the descriptor behind `link` (/proc/<pid>/fd/<n>) is the device.
// The link's text names what is open; only a device node (under /dev, or at
// the device's own real path) is looked at further, since looking at a file
// of a network or FUSE file system that no longer answers can wait for good.
bool leadsTo(const std::string& link, const struct stat& device, const std::string& realDevice) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return false;
    const std::string_view text(target, static_cast<std::size_t>(size));
    if (text != realDevice && text.rfind("/dev/", 0) != 0) return false;
    struct stat st {};
    return ::stat(link.c_str(), &st) == 0 && sameFile(st, device);
}

// The first other process, by pid, with the device open. Processes whose
// descriptors we may not read (another user's) are passed over; pid 0 when
// none is seen.
PortHolder openerOf(const std::string& path, const struct stat& device) {
    const std::string realDevice = realPath(path);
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
            if (leadsTo(folder + "/" + entry->d_name, device, realDevice)) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
        if (found) return holderWithPid(pid);
    }
    return {};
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
            std::string identity =
                firstLine(folder + "/idVendor").value_or("") + ":" + firstLine(folder + "/idProduct").value_or("");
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

std::optional<PortHolder> serialDeviceHolder(const std::string& device, const std::vector<std::string>& lockFolders) {
    if (device.empty()) return std::nullopt;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return std::nullopt;
    const LockFinding lock = lockFinding(device, st, lockFolders);
    if (lock.ours) return std::nullopt;
    if (lock.other) return lock.other;
    // A program that holds the line for exclusive use without a lock makes
    // every other open fail as busy.
    const int fd = ::open(device.c_str(), kProbeFlags);
    if (fd < 0) {
        if (errno == EBUSY) return openerOf(device, st);
        return std::nullopt;
    }
    ::close(fd);
    return std::nullopt;
}

bool serialDeviceInUseByAnother(const std::string& device, const std::vector<std::string>& lockFolders) {
    return serialDeviceHolder(device, lockFolders).has_value();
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

std::string portProblem(int port, const std::string& device, const std::string& devRoot,
                        const std::vector<std::string>& lockFolders) {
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
            const LockFinding lock = lockFinding(device, st, lockFolders);
            if (lock.other) return inUseText(name, device, *lock.other);
            if (error == EBUSY) return inUseText(name, device, openerOf(device, st));
        }
        if (error == 0) return {};
        return inUseText(name, device, PortHolder {});
    }
    return name + ": " + device + " cannot be opened: " + std::generic_category().message(error) + ".";
}

}  // namespace rva::panel
