// Turning a trace record file into text in one of the export formats
// (export_formats.h): the menu's "&SPF Converter" and rva236-convert.
#pragma once

#include "export_formats.h"
#include "file_io.h"
#include "record_file.h"
#include "trace_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rva::panel {

// A conversion under way: the source read a block at a time, the target
// written as it goes, in constant memory whatever the length of the source.
// A file target is written as a temporary file in the target's folder that
// takes the target's place only once it is complete and on disk; until then
// an old file of that name stays as it was. Cut short, even by a kill, the
// conversion leaves no file of its own in the folder (on a file system
// without unnamed files: one that the next start removes; TemporaryFile).
class RecordConversion {
public:
    // Opens the source (a regular file) and creates the temporary file
    // beside the target; a target of "-" is standard output (written as the
    // conversion goes, not closed). Refused before anything is written: a
    // target that is the source itself (the same path, a hard link or a
    // symbolic link to it: the same device and inode), and a target that
    // exists and is not a regular file (a folder, FIFO, device or socket; a
    // symbolic link to a regular file is replaced by the new file, whose
    // permission bits are those of the file replaced). Never blocks.
    // On failure ok() is false and error() says "<path>: <reason>".
    RecordConversion(const std::string& source, const std::string& target, ExportFormat format = ExportFormat::Lines);
    RecordConversion(const RecordConversion&) = delete;
    RecordConversion& operator=(const RecordConversion&) = delete;
    // A conversion that was not finished, or failed, leaves no temporary
    // file behind.
    ~RecordConversion();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Whole slots in the source, records converted so far, and the bytes
    // of a final partial slot of the source (not converted).
    std::uint64_t total() const { return reader_.records(); }
    std::uint64_t done() const { return done_; }
    // The records ended at the first record not in use (recordsInUse),
    // record done() + 1 of the file: it and the slots after it are not
    // converted. Never for a file the program wrote.
    bool endedAtRecordNotInUse() const { return endedAtNotInUse_; }
    std::uint64_t tailBytes() const { return reader_.tailBytes(); }
    // Records converted so far whose span or RBW text had characters
    // replaced (kTextReplacement).
    std::uint64_t replacedTexts() const { return replacedTexts_; }
    // The name of the temporary file being written, where it has one (see
    // TemporaryFile); "" for an unnamed file, for standard output and once
    // the conversion has ended.
    const std::string& temporaryPath() const { return temp_.name(); }

    // Converts up to `records` more. False when nothing is left, the
    // records have ended, or a step failed (then error() is set). A source
    // that has become shorter than it was when opened is a failure.
    bool step(std::size_t records);
    // Writes what is left and puts the file in the target's place (flushed
    // to disk, then renamed over the target). A conversion with records
    // left unconverted (before the end of the records) or a failed step
    // replaces nothing and removes its temporary file. "" or
    // "<path>: <reason>".
    std::string finish();

private:
    bool flush();

    RecordFileReader reader_;
    std::string source_;
    std::string target_;
    const ExportFormatInfo& format_;
    TemporaryFile temp_;  // the new file; none for standard output
    int fd_ = -1;         // where the text goes
    std::uint64_t done_ = 0;
    std::uint64_t replacedTexts_ = 0;
    bool endedAtNotInUse_ = false;
    std::string error_;
    // Text not yet written.
    std::string out_;
    std::vector<std::uint8_t> slots_;
    bool finished_ = false;
};

// What the user is told of a conversion that endedAtRecordNotInUse():
// "<source>: record 4 is empty (its centre frequency is not above 0), where
// the records end; records 4 to 1004 were not converted." (`converted`
// records of `total` slots).
std::string describeRecordsEnd(const std::string& source, std::uint64_t converted, std::uint64_t total);

}  // namespace rva::panel
