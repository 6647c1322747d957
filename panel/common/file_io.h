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

// A new file written in the folder of `path` that takes its place there
// only once it is complete, so that a write cut short, even by a kill,
// leaves nothing in the folder. The file has no name while it is written
// (O_TMPFILE) and gets the path's name when it is placed. Where the file
// system has no unnamed files (a USB stick's FAT, a network folder) it is
// written under the name "<path>.rva236-tmp.<host>.<pid>.<serial>"
// instead: a kill leaves that name behind, and removeStaleTemporaries
// clears it at the next start. One thread at a time.
class TemporaryFile {
public:
    enum class Placing {
        Replace,    // over a file of that name, atomically: the old file or the new one is there at every instant
        KeepOther,  // only where nothing has that name yet: else EEXIST and nothing changes
    };

    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // A file not placed is given up.
    ~TemporaryFile() { discard(); }

    // Creates the file, open for writing (at its start) and seen by no
    // other process; `mode` goes through the umask. A file created before
    // is given up. false with errno set on failure.
    bool create(const std::string& path, mode_t mode);
    // Its descriptor; -1 before create, after a failure and once placed or
    // given up.
    int fd() const { return fd_.get(); }
    // Its name in the folder while it has one there: "" for an unnamed
    // file, and once placed or given up.
    const std::string& name() const { return name_; }
    // Flushes the file to disk (syncToDisk), puts it at the path, and
    // flushes the folder so that the new name lasts. false with errno set
    // on failure: the file is given up then, and whatever has the path's
    // name stays as it was.
    bool place(Placing how);
    // Closes and removes the file; the path is left alone.
    void discard();

private:
    bool placeUnnamed(Placing how);
    bool placeNamed(Placing how);

    std::string path_;
    Fd fd_;
    std::string name_;
};

// For tests only: every TemporaryFile created from now on is of the named
// kind, as on a file system without unnamed files. Any thread.
void setNamedTemporariesForTesting(bool named);

// The folder holding `path`: "dir" for "dir/name", "/" for "/name", "."
// for a bare name.
std::string folderOf(const std::string& path);

// Removes from `folder` the named temporary files (see TemporaryFile) that
// a process of this machine left behind when it was killed: regular files
// whose names follow that pattern with this machine's name in it and the
// id of a process that no longer exists. Every other file stays, a user's
// file of a similar name and the file of a process still writing among
// them. A file that cannot be removed stays too, without a word: it keeps
// nobody's data.
void removeStaleTemporaries(const std::string& folder);
// removeStaleTemporaries, only the first time it is asked for `folder` in
// this process. Any thread.
void removeStaleTemporariesOnce(const std::string& folder);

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
