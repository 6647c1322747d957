#include "file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

bool Fd::close() { return ::close(release()) == 0; }

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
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
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int createTemporary(const std::string& path, mode_t mode, std::string& tempPath) {
    // The serial keeps two saves of one process apart; the pid keeps two
    // processes apart; O_EXCL settles the rest.
    static std::atomic<unsigned> serial {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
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

    std::string tempPath;
    Fd temp(createTemporary(path, mode, tempPath));
    if (temp.get() < 0) return fail(errno);
    // From here on every failure removes the temporary file.
    const auto failRemoving = [&](int error) {
        temp.reset();
        ::unlink(tempPath.c_str());
        return fail(error);
    };
    // open() applied the umask; an existing file keeps its own bits.
    if (old.get() >= 0 && ::fchmod(temp.get(), mode) != 0) return failRemoving(errno);

    if (const int error = write(temp.get(), old.get()); error != 0) return failRemoving(error);
    old.reset();
    if (!syncToDisk(temp.get())) return failRemoving(errno);
    if (!temp.close()) return failRemoving(errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return failRemoving(errno);
    syncFolderOf(path);
    return {};
}

std::string replaceFile(const std::string& path, std::span<const std::uint8_t> contents, OldTail tail) {
    return replaceFileWith(path, [&](int fd, int old) {
        if (!writeAll(fd, contents.data(), contents.size())) return errno;
        if (old < 0 || tail == OldTail::Drop) return 0;
        std::vector<std::uint8_t> chunk(64 * 1024);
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
