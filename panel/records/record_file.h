// Trace record files on disk: loading them whole, reading them record by
// record, saving records as a new file, appending records during a
// continuous recording, and the control panel's records, held in memory or
// in their file. POSIX, no Qt. Offsets are 64-bit, so files
// beyond 2 GB work. Failures reach the user as "<path>: <reason>".
#pragma once

#include "file_io.h"
#include "trace_record.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rva::panel {

// How many records a loaded file may hold: the records must fit in half the
// machine's physical memory.
std::uint64_t recordsThatFitInMemory();

enum class RecordLoadStatus {
    Loaded,      // every whole slot was read
    NotFound,    // no file at the path
    Unreadable,  // a folder, a FIFO or device, or a read error
    TooLarge,    // more records than memory holds: nothing was read
};

struct RecordLoadResult {
    RecordLoadStatus status = RecordLoadStatus::NotFound;
    // Loaded: the records of the whole slots, in file order (none for an
    // empty file).
    std::vector<TraceRecord> records;
    // Loaded: bytes of a final partial slot (file length not a multiple of
    // 1060), which were not loaded; 0 normally.
    std::uint64_t tailBytes = 0;
    // Every status but Loaded: "<path>: <reason>".
    std::string error;
};

// Reads the whole file at `path`. A final partial slot is not turned into a
// record. A file of more than `maxRecords` whole slots is refused.
RecordLoadResult loadRecordFile(const std::string& path, std::uint64_t maxRecords = recordsThatFitInMemory());

// Reads a record file a block of records at a time (the converter).
class RecordFileReader {
public:
    // Opens `path` (a regular file; never blocks). On failure ok() is false
    // and error() says why.
    explicit RecordFileReader(const std::string& path);

    bool ok() const { return fd_.get() >= 0; }
    bool missing() const { return missing_; }
    const std::string& error() const { return error_; }
    // Whole slots in the file, and the bytes of a final partial one. The
    // slots are read as they are; where the records end is the reader's
    // to say (slotsInUse).
    std::uint64_t records() const { return records_; }
    std::uint64_t tailBytes() const { return tailBytes_; }

    // Reads up to `count` records from record index `first` (0-based) into
    // `out` (replacing its contents). Returns how many were read; fewer only
    // at the end of the whole slots. std::nullopt on a read error, which
    // error() then describes.
    std::optional<std::size_t> read(std::uint64_t first, std::size_t count, std::vector<TraceRecord>& out);
    // The same, as the raw slots (count x 1060 bytes into `slots`).
    std::optional<std::size_t> readSlots(std::uint64_t first, std::size_t count, std::vector<std::uint8_t>& slots);

private:
    std::string path_;
    Fd fd_;
    bool missing_ = false;
    std::string error_;
    std::uint64_t records_ = 0;
    std::uint64_t tailBytes_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Writes the records from the first up to (not including) the first one
// not in use as a new file at `path`, replacing an existing file only once
// the new one is complete and on disk (replaceFile). "" on success, else
// "<path>: <reason>" with the old file untouched.
std::string saveRecordFile(const std::string& path, std::span<const TraceRecord> records);

// Where records end, for every reader of them (Save, Load and playback, the
// converter, the waterfall's reduction): at the first record not in use
// (TraceRecord::inUse), also when a file holds records again after it, such
// as a file with slots never filled in between. The records before it are
// the records; none after it are taken. Records the program writes are all
// in use: Save writes none of the empty slots a timed recording keeps.
//
// How many of `records` come before the first not in use.
std::size_t recordsInUse(std::span<const TraceRecord> records);
// The same for the whole 1060-byte slots in `slots`, as read from a file.
std::size_t slotsInUse(std::span<const std::uint8_t> slots);
// Those records as the bytes of a record file.
std::vector<std::uint8_t> encodeRecordsInUse(std::span<const TraceRecord> records);

// A recording's file, kept open while the recording lasts: each batch of
// records goes whole to its place and is flushed to disk before write()
// returns, so a file left by a crash or a kill holds every record whose
// write returned, and never a torn slot. Before each batch it checks that
// the path still names the file it opened: a file removed, or another file
// or a link put in its place, ends the recording instead of sending its
// records elsewhere. Movable, not copyable; one thread at a time.
class RecordingFile {
public:
    enum class Opening {
        // A new file: anything already at the path (a file, a folder, a
        // link, even a dangling one) is refused with EEXIST, so that the
        // records never go through a link planted at the name.
        CreateNew,
        // Created, or emptied when a regular file is there (a link to one
        // is followed: a name given on the command line).
        Replace,
    };

    RecordingFile() = default;
    // Opens `path`; on failure ok() is false and error() says
    // "<path>: <reason>". Never blocks: a FIFO at the path is refused.
    RecordingFile(const std::string& path, Opening opening);

    bool ok() const { return fd_.get() >= 0; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    struct Appended {
        std::uint64_t records = 0;  // records of this batch now on disk
        std::string error;          // "" or "<path>: <reason>"
    };
    // Writes `slots` (whole 1060-byte slots) as the records from record
    // index `first` on (0-based), then flushes them to disk. On failure
    // the file is cut back to the last whole record written, flushed, and
    // `records` says how many of the batch it holds.
    Appended write(std::span<const std::uint8_t> slots, std::uint64_t first);

    // A descriptor of the same file for reading its records (a duplicate:
    // it stays valid when this object is gone). -1 with errno on failure.
    Fd duplicate() const;

    // Removes the file when this object created it new (CreateNew), it
    // holds nothing, and the path still names it: another file put at the
    // name meanwhile stays. Closes it either way. True when removed.
    bool removeIfEmpty();

private:
    std::string path_;
    Fd fd_;
    std::string error_;
    bool created_ = false;  // made new by this object
};

// A recording's file by index, for the command-line tools and tests: record
// 0 creates the file, or empties the one at the path; each append makes its
// record durable before it returns (RecordingFile).
class RecordAppender {
public:
    explicit RecordAppender(std::string path) : path_(std::move(path)) {}

    // Writes `record` as record number index + 1. "" on success, else
    // "<path>: <reason>" (disk full, folder removed, file removed or
    // replaced).
    std::string append(const TraceRecord& record, std::uint64_t index);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    RecordingFile file_;
};

// Copies the records of the record file open at `source` (from the first
// up to, not including, the first one not in use) to a new file at `path`,
// which replaces an existing file only once it is complete and on disk
// (replaceFileWith). `progress(copied, total)` is called after each block
// with the records copied so far, from the calling thread; when it returns
// false the copy stops ("<path>: Operation canceled"). "" on success, else
// "<path>: <reason>" with the old file untouched.
std::string copyRecordFile(int source, const std::string& path,
                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {});

// A record file held open for its records (a loaded file, a finished
// continuous recording): a descriptor of it, the path it was opened by, and
// the whole slots it held.
struct HeldRecordFile {
    int fd = -1;
    std::string path;
    std::uint64_t records = 0;
};

// What became of a held file: "" while its descriptor is still the file at
// its path and holds at least the records it held; "<path> changed on
// disk" once it shrank below them or another file has its name (another
// program wrote it anew, or put a file in its place); "<path>: <reason>"
// when the descriptor cannot be asked. A file only removed, or a path that
// cannot be looked up, leaves the records to the descriptor: no change.
// `recordsNow`, when given, gets the whole slots the file holds. Asks the
// file system, which may hang on a network folder: never on the GUI thread.
std::string heldFileChange(const HeldRecordFile& held, std::uint64_t* recordsNow = nullptr);

// Record `index` of a held file, read once heldFileChange finds no change.
struct HeldRecordRead {
    std::string problem;                // "", or what heldFileChange or the read said
    std::uint64_t records = 0;          // whole slots the file holds
    std::optional<TraceRecord> record;  // none: the file holds no record `index`
};
HeldRecordRead readHeldRecord(const HeldRecordFile& held, std::uint64_t index);

// copyRecordFile of a held file, which must still be the records it held
// (heldFileChange): a change found before the copy or once it is complete,
// before the new file takes the name, gives up the copy with
// "<path of the held file> changed on disk" and leaves the old target.
std::string copyRecordFile(const HeldRecordFile& source, const std::string& path,
                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress = {});

// The records a control panel holds: in memory (a timed recording's slots,
// a continuous recording's one record, records a test sets), or in their
// file (a loaded file, a finished continuous recording) and read from it
// one at a time when asked for, so that a file of any length takes no
// memory. Of a file it keeps the few records playback read ahead, for
// whoever must not wait on the file (the drawing). Not thread-safe: the
// GUI thread's.
class RecordStore {
public:
    RecordStore() = default;
    RecordStore& operator=(std::vector<TraceRecord> records);

    // Records held: the slots in memory, or the whole slots of the file as
    // it is now (which asks the file).
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // A copy of record i (i < size()). A record of the file that cannot be
    // read any more (the file shrank, a read error) is one not in use.
    // Const, so that a field set on the copy by mistake does not compile.
    const TraceRecord operator[](std::size_t i) const;
    // Record i to fill, in memory (i < size(); not for a file).
    TraceRecord& slot(std::size_t i);

    // `count` empty records in memory, in place of whatever was held.
    void assign(std::size_t count);
    void clear() { *this = std::vector<TraceRecord> {}; }

    // The records of the file open at `fd` (a regular file named `path`)
    // from now on; the whole slots it holds now are the records it holds
    // (knownRecords).
    void useFile(Fd fd, std::string path);
    bool inFile() const { return file_.get() >= 0; }
    // The file's path and descriptor (-1 for records in memory).
    const std::string& path() const { return path_; }
    int fd() const { return file_.get(); }
    // The records in memory (none for a file).
    std::span<const TraceRecord> inMemory() const { return memory_; }

    // Which records are held: a new number each time other records take
    // their place (assigned, assign(), useFile()), never the same for two.
    std::uint64_t generation() const { return generation_; }
    // The records held as far as known without asking the file: the slots
    // in memory, or the most whole slots the file was seen to hold (when
    // it was taken, and since by noteRecords). A file holding fewer has
    // shrunk.
    std::uint64_t knownRecords() const { return inFile() ? known_ : memory_.size(); }
    // The file was seen holding `records` whole slots (more joined it).
    void noteRecords(std::uint64_t records) { known_ = std::max(known_, records); }

    // A copy of record i of the file, read off the GUI thread, kept until
    // other records are held; the two kept last stay (the one playback
    // shows and the one it shows next).
    void keep(std::size_t i, const TraceRecord& record);
    // Record i without asking the file: from memory, or the copy kept of
    // the file's; std::nullopt when there is neither.
    std::optional<TraceRecord> atHand(std::size_t i) const;

private:
    void takeNewGeneration();

    std::vector<TraceRecord> memory_;
    Fd file_;
    std::string path_;
    std::uint64_t generation_ = 0;
    std::uint64_t known_ = 0;
    std::vector<std::pair<std::size_t, TraceRecord>> kept_;  // oldest first
};

struct RecordOpenResult {
    RecordLoadStatus status = RecordLoadStatus::NotFound;
    Fd fd;                        // Loaded: the open file
    std::uint64_t records = 0;    // Loaded: whole slots
    std::uint64_t tailBytes = 0;  // Loaded: bytes of a final partial slot
    std::string error;            // "<path>: <reason>" unless Loaded
};
// Opens a record file for a RecordStore, without reading it. Never blocks.
RecordOpenResult openRecordFile(const std::string& path);

}  // namespace rva::panel
