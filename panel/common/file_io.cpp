#include "file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rva::panel {

std::string describeFileError(std::string_view path, int error) {
    std::string text(path);
    text += ": ";
    text += std::strerror(error);
    return text;
}

std::string describeNotRegularFile(std::string_view path) {
    std::string text(path);
    text += ": not a regular file";
    return text;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The descriptor is released first, so the destructor cannot close the same number again after
// another open has reused it.
bool Fd::close() { return ::close(release()) == 0; }

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A zero return does not set errno, so a value is supplied here for callers that
            // report it.
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

std::atomic<std::int64_t> syncDelayMs {0};

}  // namespace

bool syncToDisk(int fd) {
    const std::int64_t delay = syncDelayMs.load(std::memory_order_relaxed);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return ::fdatasync(fd) == 0;
}

void setSyncDelayForTesting(std::chrono::milliseconds delay) {
    syncDelayMs.store(delay.count(), std::memory_order_relaxed);
}

void syncFolderOf(const std::string& path) {
    // For "data/a.txt" this gives "data/". Without a slash, rfind returns npos, and adding 1 wraps
    // to 0, so the folder is empty and "." is opened instead.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

std::optional<std::size_t> readAt(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // End of file: the bytes counted so far are returned as a short result, not as a failure.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

namespace {

std::atomic<bool> namedTemporariesOnly {false};

constexpr std::string_view kTemporaryTag = ".rva236-tmp.";

// This machine's name as it goes into a temporary file's name: letters,
// digits and '-' only (no '.', which separates the parts of the name).
const std::string& hostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        std::string text;
        if (::gethostname(name, sizeof name - 1) == 0) {
            for (const char* c = name; *c != '\0' && text.size() < 64; ++c) {
                const bool kept = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
                text += kept ? *c : '-';
            }
        }
        return text.empty() ? std::string("localhost") : text;
    }();
    return tag;
}

// "<path>.rva236-tmp.<host>.<pid>.<serial>": the serial keeps two files of
// one process apart; the pid keeps two processes apart, the host two
// machines writing into one network folder; O_EXCL or link() settles the
// rest.
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> serial {0};
    std::string name = path;
    name += kTemporaryTag;
    name += hostTag();
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(serial++);
    return name;
}

// An unnamed file is linked into the folder through its /proc/self/fd
// entry: linkat(AT_EMPTY_PATH) would need a capability the program lacks.
bool unnamedFilesCanBeLinked() {
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

bool linkOpenFile(int fd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Keeps errno across the clean-up a failure does.
template <class F>
void keepingErrno(F&& cleanUp) {
    const int error = errno;
    cleanUp();
    errno = error;
}

}  // namespace

void setNamedTemporariesForTesting(bool named) { namedTemporariesOnly.store(named, std::memory_order_relaxed); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool TemporaryFile::create(const std::string& path, mode_t mode) {
    discard();
    path_ = path;
    if (!namedTemporariesOnly.load(std::memory_order_relaxed) && unnamedFilesCanBeLinked()) {
        const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = Fd(fd);
            return true;
        }
        // A file system without unnamed files says so in one of these
        // ways (EISDIR: a kernel that does not know O_TMPFILE at all).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(path);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = Fd(fd);
            name_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool TemporaryFile::place(Placing how) {
    if (fd_.get() < 0) {
        errno = EBADF;
        return false;
    }
    // On disk before it has the path's name, so that a crash leaves the old
    // file or the new one, never a torn one.
    const bool placed = syncToDisk(fd_.get()) && (name_.empty() ? placeUnnamed(how) : placeNamed(how));
    if (!placed) {
        keepingErrno([this] { discard(); });
        return false;
    }
    name_.clear();
    syncFolderOf(path_);
    return true;
}

bool TemporaryFile::placeUnnamed(Placing how) {
    if (linkOpenFile(fd_.get(), path_)) {
        // The last report of a delayed write; the file had no other.
        if (fd_.close()) return true;
        keepingErrno([this] { ::unlink(path_.c_str()); });
        return false;
    }
    if (errno != EEXIST || how == Placing::KeepOther) return false;
    // The name is taken: the file gets a name of its own beside it first,
    // and the rename puts it over the old file in one step.
    std::string linked;
    for (int attempt = 0;; ++attempt) {
        linked = temporaryName(path_);
        if (linkOpenFile(fd_.get(), linked)) break;
        if (errno != EEXIST || attempt == 100) return false;
    }
    if (!fd_.close() || ::rename(linked.c_str(), path_.c_str()) != 0) {
        keepingErrno([&] { ::unlink(linked.c_str()); });
        return false;
    }
    return true;
}

bool TemporaryFile::placeNamed(Placing how) {
    if (!fd_.close()) return false;
    if (how == Placing::Replace) return ::rename(name_.c_str(), path_.c_str()) == 0;
    if (::renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system that cannot refuse to replace: look first. Only
    // another program writing the same name at the same instant could
    // slip in between.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(name_.c_str(), path_.c_str()) == 0;
}

void TemporaryFile::discard() {
    fd_.reset();
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
}

namespace {

// The process whose id a temporary file's name carries, when the name is
// "<something>.rva236-tmp.<this host>.<pid>.<serial>".
std::optional<pid_t> ownerOfTemporary(std::string_view name) {
    const std::size_t tag = name.rfind(kTemporaryTag);
    if (tag == std::string_view::npos || tag == 0) return std::nullopt;
    std::string_view rest = name.substr(tag + kTemporaryTag.size());
    const std::string& host = hostTag();
    if (rest.size() <= host.size() || rest.substr(0, host.size()) != host || rest[host.size()] != '.')
        return std::nullopt;
    rest.remove_prefix(host.size() + 1);
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto allDigits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view pidText = rest.substr(0, dot);
    if (!allDigits(pidText) || !allDigits(rest.substr(dot + 1))) return std::nullopt;
    pid_t pid = 0;
    const auto read = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (read.ec != std::errc() || pid <= 0) return std::nullopt;
    return pid;
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> owner = ownerOfTemporary(entry->d_name);
        if (!owner || !processIsGone(*owner)) continue;
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void removeStaleTemporariesOnce(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    // "dir" and "dir/" are one folder.
    std::string key = folder;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(std::move(key)).second) return;
    }
    removeStaleTemporaries(folder);
}

OpenedFile openRegularFile(const std::string& path) {
    OpenedFile opened;
    // O_NONBLOCK keeps a FIFO of that name from blocking until a writer
    // comes; it changes nothing for a regular file.
    opened.fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (opened.fd.get() < 0) {
        opened.missing = errno == ENOENT || errno == ENOTDIR;
        opened.error = describeFileError(path, errno);
        return opened;
    }
    struct stat info {};
    if (::fstat(opened.fd.get(), &info) != 0) {
        // The message is built before the reset, because closing the descriptor may change errno.
        opened.error = describeFileError(path, errno);
        opened.fd.reset();
    } else if (!S_ISREG(info.st_mode)) {
        opened.error = S_ISDIR(info.st_mode) ? describeFileError(path, EISDIR) : describeNotRegularFile(path);
        opened.fd.reset();
    }
    return opened;
}

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes) {
    SmallFile file;
    OpenedFile opened = openRegularFile(path);
    if (opened.fd.get() < 0) {
        file.missing = opened.missing;
        file.error = std::move(opened.error);
        return file;
    }
    struct stat info {};
    if (::fstat(opened.fd.get(), &info) != 0) {
        file.error = describeFileError(path, errno);
        return file;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        file.error = describeFileError(path, EFBIG);
        return file;
    }
    // One byte more than allowed tells a file that grew meanwhile.
    std::string bytes(maxBytes + 1, '\0');
    const auto got = readAt(opened.fd.get(), reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), 0);
    if (!got) {
        file.error = describeFileError(path, errno);
        return file;
    }
    if (*got > maxBytes) {
        file.error = describeFileError(path, EFBIG);
        return file;
    }
    bytes.resize(*got);
    file.text = std::move(bytes);
    return file;
}

std::string replaceFileWith(const std::string& path, const std::function<int(int fd, int old)>& write) {
    const auto fail = [&](int error) { return describeFileError(path, error); };

    // The old file, when there is one, gives its permission bits and, when
    // asked, its tail.
    Fd old(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (old.get() < 0 && errno != ENOENT) return fail(errno);
    mode_t mode = 0666;
    if (old.get() >= 0) {
        struct stat info {};
        if (::fstat(old.get(), &info) != 0) return fail(errno);
        if (S_ISDIR(info.st_mode)) return fail(EISDIR);
        if (!S_ISREG(info.st_mode)) return describeNotRegularFile(path);
        mode = info.st_mode & 07777;
    }

    removeStaleTemporariesOnce(folderOf(path));
    // A failure from here on gives the temporary file up (its destructor).
    TemporaryFile temp;
    if (!temp.create(path, mode)) return fail(errno);
    // open() applied the umask; an existing file keeps its own bits.
    if (old.get() >= 0 && ::fchmod(temp.fd(), mode) != 0) return fail(errno);

    if (const int error = write(temp.fd(), old.get()); error != 0) return fail(error);
    old.reset();
    if (!temp.place(TemporaryFile::Placing::Replace)) return fail(errno);
    return {};
}

std::string replaceFile(const std::string& path, std::span<const std::uint8_t> contents, OldTail tail) {
    return replaceFileWith(path, [&](int fd, int old) {
        if (!writeAll(fd, contents.data(), contents.size())) return errno;
        if (old < 0 || tail == OldTail::Drop) return 0;
        std::vector<std::uint8_t> chunk(64 * 1024);
        // The tail starts where the new contents end, which is also the write position of the new
        // file. With 100 new bytes over an old file of 250, bytes 100 to 249 are copied, and the
        // next read returns 0 and ends the loop. An old file of 100 bytes or fewer adds nothing.
        off_t offset = static_cast<off_t>(contents.size());
        for (;;) {
            const auto n = readAt(old, chunk.data(), chunk.size(), offset);
            if (!n) return errno;
            if (*n == 0) return 0;
            if (!writeAll(fd, chunk.data(), *n)) return errno;
            offset += static_cast<off_t>(*n);
        }
    });
}

}  // namespace rva::panel
