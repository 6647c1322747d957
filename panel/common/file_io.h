// File access shared by the program's data files (the operation state file,
// limit files, trace record files): descriptors that close themselves,
// complete reads and writes, and replacing a file so that it is never left
// torn. POSIX, no Qt. Failures reach the user as "<path>: <reason>".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace rva::panel {

// "<path>: <reason>" with the system's text for `error` (an errno value),
// e.g. "/opt/rva/RVA236.Log: Permission denied".
std::string describeFileError(std::string_view path, int error);
// "<path>: not a regular file", for a FIFO, device or socket standing where
// a data file belongs.
std::string describeNotRegularFile(std::string_view path);

// Owns one file descriptor (-1 for none) and closes it on every exit path.
// Movable, not copyable.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    // Closes now, ignoring errors.
    void reset();
    // Closes now and reports what a delayed write can show only here: false
    // with errno set on failure (also when nothing was open, EBADF). The
    // descriptor is gone either way.
    bool close();
    // Hands the descriptor over to the caller, who closes it from then on.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes all `size` bytes at the file position, going on after signals and
// short writes. false with errno set on failure; a write that makes no
// progress counts as ENOSPC. Part of the bytes may be written on failure.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size);

// Flushes the data of the open file `fd` to the disk (fdatasync), so that
// what was written survives a crash or a power cut. false with errno set
// on failure. Every durable write of the program goes through here.
bool syncToDisk(int fd);

// Makes a rename or a new name in the folder holding `path` durable. The
// file itself is already complete and in place then, so a folder that
// cannot be synced is no failure of the write: nothing is reported.
void syncFolderOf(const std::string& path);

// For tests and benchmarks only: every syncToDisk takes at least `delay`
// from now on, as on a slow USB stick or a network folder (0: as fast as
// the disk). May be called from any thread.
void setSyncDelayForTesting(std::chrono::milliseconds delay);

// Reads up to `size` bytes from byte `offset` (the file position stays),
// going on after signals and short reads: fewer than `size` only at the end
// of the file. std::nullopt with errno set on failure.
std::optional<std::size_t> readAt(int fd, std::uint8_t* data, std::size_t size, off_t offset);

// Creates a new file "<path>.tmp.<pid>.<serial>" beside `path`, open for
// writing, that no other process has opened (O_EXCL); `mode` goes through
// the umask. Returns the descriptor and sets `tempPath`; -1 with errno set
// on failure. The caller removes the file when it gives up on it.
int createTemporary(const std::string& path, mode_t mode, std::string& tempPath);

// An existing regular file opened for reading.
struct OpenedFile {
    Fd fd;                 // open on success, -1 otherwise
    bool missing = false;  // failed because nothing is at the path, or a folder on the way is not a folder
    std::string error;     // on every failure: "<path>: <reason>"
};

// Opens `path` for reading without ever blocking: a FIFO is opened
// non-blocking and then refused like every file that is not regular. A
// folder reports "<path>: Is a directory"; other non-regular files
// "<path>: not a regular file" (describeNotRegularFile).
OpenedFile openRegularFile(const std::string& path);

// A small file read whole: a settings file of a few hundred bytes.
struct SmallFile {
    std::string text;      // the file's bytes on success
    bool missing = false;  // nothing is at the path (as OpenedFile::missing)
    std::string error;     // on every failure: "<path>: <reason>"
};

// Reads the regular file at `path` whole when it holds at most `maxBytes`.
// Opened as openRegularFile opens, so never blocking and never anything but
// a regular file; a longer file is refused without being read,
// "<path>: File too large" (also when it grows beyond `maxBytes` while it is
// read).
SmallFile readSmallFile(const std::string& path, std::size_t maxBytes);

// What replaceFile does with an old file longer than the new contents.
enum class OldTail {
    Drop,  // the new file holds the new contents only
    Keep,  // the old file's bytes beyond contents.size() follow the new contents
};

// Replaces the file at `path` by `contents`, creating it when it does not
// exist. The file is never left torn: the new bytes go to a temporary file
// in the same folder, which is flushed to disk and then renamed over the
// old file, and the folder is flushed so the rename lasts. The new file
// takes the old one's permission bits (0666 less the umask when new). A
// symbolic link at `path` is replaced by a regular file; the file it points
// to gives the tail and the bits and stays as it is. A folder or another
// non-regular file at `path` is refused and left alone.
// Returns "" on success. On failure "<path>: <reason>"; the old file is
// then untouched and no temporary file is left behind.
std::string replaceFile(const std::string& path, std::span<const std::uint8_t> contents, OldTail tail);

// replaceFile with contents that `write` puts into the new file: it gets
// the new file's descriptor (at its start) and the old file's (-1 when there
// is none), and returns 0, or an errno value when the new file is to be
// given up. The same rules as replaceFile otherwise.
std::string replaceFileWith(const std::string& path, const std::function<int(int fd, int old)>& write);

}  // namespace rva::panel
