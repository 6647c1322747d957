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
//   integers. Texts are written as the file holds them (single bytes).
// "2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV,512,...".
void appendRecordLine(std::string& out, const TraceRecord& record);

enum class LevelUnit { Dbm, Dbu };

// For scripts: a header line, then one line per record, CR LF ended:
//   time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBm_0,...,dBm_498
// (dBu_0 ... in dBu). point0_MHz is the frequency of point 0 and step_MHz
// the distance between points (both 0 in zero span), so that point n lies
// at point0_MHz + n x step_MHz; the levels of points 0..498 are converted
// as the display converts them (dBu = dBm + 107), in their shortest form.
void appendLevelsHeader(std::string& out, LevelUnit unit);
void appendLevelsLine(std::string& out, const TraceRecord& record, LevelUnit unit);

// A conversion under way: the source read a block at a time, the target
// written as it goes, in constant memory whatever the length of the source.
class RecordConversion {
public:
    enum class Format { Lines, LevelsDbm, LevelsDbu };

    // Opens the source (a regular file) and creates the target, replacing a
    // file of that name; a target of "-" is standard output (not closed).
    // On failure ok() is false and error() says "<path>: <reason>".
    RecordConversion(const std::string& source, const std::string& target, Format format = Format::Lines);
    RecordConversion(const RecordConversion&) = delete;
    RecordConversion& operator=(const RecordConversion&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Whole records in the source, records converted so far, and the bytes
    // of a final partial slot of the source (not converted).
    std::uint64_t total() const { return reader_.records(); }
    std::uint64_t done() const { return done_; }
    std::uint64_t tailBytes() const { return reader_.tailBytes(); }

    // Converts up to `records` more. False when nothing is left or a step
    // failed (then error() is set).
    bool step(std::size_t records);
    // Writes what is left and closes the target. "" or "<path>: <reason>".
    std::string finish();

private:
    bool flush();

    RecordFileReader reader_;
    std::string target_;
    Format format_;
    Fd file_;     // the target file; none for standard output
    int fd_ = -1;  // where the text goes
    std::uint64_t done_ = 0;
    std::string error_;
    // Text not yet written: used_ bytes of out_.
    std::vector<char> out_;
    std::size_t used_ = 0;
    std::vector<std::uint8_t> slots_;
    bool finished_ = false;
};

}  // namespace rva::panel
