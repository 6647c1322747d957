// Turning a trace record file into text: one line per record, for a
// spreadsheet (the menu's "&SPF Converter" and rva236-convert) or, with
// levels in dBm or dBu and frequencies in MHz, for scripts
// (rva236-convert --levels).
#pragma once

#include "file_io.h"
#include "record_file.h"
#include "trace_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rva::panel {

// The line of a record, ended by CR LF: 505 fields separated by commas, no
// blanks added, no header:
//   time stamp "yyyy/mm/dd hh:mm:ss" (to the nearest second), the centre
//   frequency as a general number (80, 123.456), the RBW trimmed, the
//   reference level as an integer, the span trimmed, then points 0..499 as
//   integers. Texts are written as the file holds them (single bytes), save
//   for what would change the meaning of the line (see kTextReplacement).
// "2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV,512,...".
// Returns true when a character of the span or RBW text was replaced.
bool appendRecordLine(std::string& out, const TraceRecord& record);

// The span and RBW texts of a record come from a file anybody may have
// written, or from the analyzer's RBW bytes, which nothing checks. In a
// line of text each of these characters becomes kTextReplacement: a comma,
// a double quote, CR, LF and every other control character (below 0x20, and
// 0x7F), which would add fields or lines or open a quoted field; and a
// first character '=', '+', '-' or '@' (of the text trimmed), with which a
// spreadsheet would take the field for a formula. The analyzer's own texts
// ("0HZ/DIV" .. "100MHZ/DIV", "3KHZ" .. "4MHZ") hold none of them and stay
// as they are.
inline constexpr char kTextReplacement = '_';

enum class LevelUnit { Dbm, Dbu };

// For scripts: a header line, then one line per record, CR LF ended:
//   time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBm_0,...,dBm_498
// (dBu_0 ... in dBu). point0_MHz is the frequency of point 0 and step_MHz
// the distance between points (both 0 in zero span), so that point n lies
// at point0_MHz + n x step_MHz; the levels of points 0..498 are converted
// as the display converts them (dBu = dBm + 107), in their shortest form.
// The texts are written as in appendRecordLine; appendLevelsLine returns
// true when it replaced a character of them.
void appendLevelsHeader(std::string& out, LevelUnit unit);
bool appendLevelsLine(std::string& out, const TraceRecord& record, LevelUnit unit);

// What the user is told when `records` records of `source` had texts with
// replaced characters (records > 0).
std::string describeReplacedTexts(const std::string& source, std::uint64_t records);

// A conversion under way: the source read a block at a time, the target
// written as it goes, in constant memory whatever the length of the source.
// A file target is written as a temporary file in the target's folder that
// takes the target's place only once it is complete and on disk; until then
// an old file of that name stays as it was.
class RecordConversion {
public:
    enum class Format { Lines, LevelsDbm, LevelsDbu };

    // Opens the source (a regular file) and creates the temporary file
    // beside the target; a target of "-" is standard output (written as the
    // conversion goes, not closed). Refused before anything is written: a
    // target that is the source itself (the same path, a hard link or a
    // symbolic link to it: the same device and inode), and a target that
    // exists and is not a regular file (a folder, FIFO, device or socket; a
    // symbolic link to a regular file is replaced by the new file, whose
    // permission bits are those of the file replaced). Never blocks.
    // On failure ok() is false and error() says "<path>: <reason>".
    RecordConversion(const std::string& source, const std::string& target, Format format = Format::Lines);
    RecordConversion(const RecordConversion&) = delete;
    RecordConversion& operator=(const RecordConversion&) = delete;
    // A conversion that was not finished, or failed, leaves no temporary
    // file behind.
    ~RecordConversion();

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Whole records in the source, records converted so far, and the bytes
    // of a final partial slot of the source (not converted).
    std::uint64_t total() const { return reader_.records(); }
    std::uint64_t done() const { return done_; }
    std::uint64_t tailBytes() const { return reader_.tailBytes(); }
    // Records converted so far whose span or RBW text had characters
    // replaced (kTextReplacement).
    std::uint64_t replacedTexts() const { return replacedTexts_; }
    // The temporary file being written; "" for standard output and once
    // the conversion has ended.
    const std::string& temporaryPath() const { return tempPath_; }

    // Converts up to `records` more. False when nothing is left or a step
    // failed (then error() is set). A source that has become shorter than
    // it was when opened is a failure.
    bool step(std::size_t records);
    // Writes what is left and puts the file in the target's place (flushed
    // to disk, then renamed over the target). A conversion with records
    // left unconverted or a failed step replaces nothing and removes its
    // temporary file. "" or "<path>: <reason>".
    std::string finish();

private:
    bool flush();
    void discardTemporary();

    RecordFileReader reader_;
    std::string source_;
    std::string target_;
    Format format_;
    Fd file_;               // the temporary file; none for standard output
    std::string tempPath_;  // its path while it is there
    int fd_ = -1;           // where the text goes
    std::uint64_t done_ = 0;
    std::uint64_t replacedTexts_ = 0;
    std::string error_;
    // Text not yet written: used_ bytes of out_.
    std::vector<char> out_;
    std::size_t used_ = 0;
    std::vector<std::uint8_t> slots_;
    bool finished_ = false;
};

}  // namespace rva::panel
