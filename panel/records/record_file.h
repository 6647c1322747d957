// Trace record files on disk: loading them whole, reading them record by
// record, saving records as a new file, and appending one record at a time
// during a continuous recording. POSIX, no Qt. Offsets are 64-bit, so files
// beyond 2 GB work. Failures reach the user as "<path>: <reason>".
#pragma once

#include "file_io.h"
#include "trace_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
    // Whole slots in the file, and the bytes of a final partial one.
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

// The records of `records` that saveRecordFile writes: up to the first not
// in use.
std::size_t recordsInUse(std::span<const TraceRecord> records);

// A continuous recording's file, one record at a time.
class RecordAppender {
public:
    explicit RecordAppender(std::string path) : path_(std::move(path)) {}

    // Writes `record` as record number index + 1 and makes it durable
    // before returning: the file is opened (created, and emptied, for the
    // first record; it must still be there for the others), the whole slot
    // goes out in one write at its place, the data is flushed to disk, the
    // file closed. A file left by a crash or a kill thus holds every record
    // whose append returned, and never a torn slot. "" on success, else
    // "<path>: <reason>" (disk full, folder removed, file removed).
    std::string append(const TraceRecord& record, std::uint64_t index);

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace rva::panel
