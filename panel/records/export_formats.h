// The text formats trace records are exported in, each named once here and
// written by its one writer. The menu's "&SPF Converter", rva236-convert
// and rva236-sweep all choose from this list and write through these
// writers, so that the same records give the same bytes everywhere.
#pragma once

#include "levels.h"
#include "trace_record.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace rva::panel {

enum class ExportFormat {
    // For a spreadsheet: one line per record (appendRecordLine), no header.
    // The menu's converter and rva236-convert without --levels.
    Lines,
    // For scripts: a header line, then one line per record with the
    // frequencies in MHz and the levels in dBm or dBu (appendLevelsHeader,
    // appendLevelsLine). rva236-convert --levels and rva236-sweep's CSV.
    LevelsDbm,
    LevelsDbu,
};

// A format and its writer. appendHeader adds what a text in the format
// starts with (nothing for Lines); appendRecord adds the line of one
// record and returns true when it replaced characters of the record's
// texts (kTextReplacement).
struct ExportFormatInfo {
    ExportFormat format;
    std::optional<LevelUnit> levelUnit;  // the unit of the levels; none for Lines
    void (*appendHeader)(std::string& out);
    bool (*appendRecord)(std::string& out, const TraceRecord& record);
};

// Every format, in ExportFormat order.
std::span<const ExportFormatInfo> exportFormats();
const ExportFormatInfo& exportFormat(ExportFormat format);
// The format that writes levels in `unit`.
ExportFormat levelsFormat(LevelUnit unit);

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

// For scripts: a header line, then one line per record, CR LF ended:
//   time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBm_0,...,dBm_498
// (dBu_0 ... in dBu). point0_MHz is the frequency of point 0 (the one the
// display's Start annotation shows) and step_MHz the distance between
// points (both 0 in zero span), so that point n lies at point0_MHz + n x
// step_MHz; both to the hertz. The levels of points 0..498 are converted as
// the display converts them (countToLevel), to 0.01 dB. Every number is in
// its shortest form, without an exponent: "433.418", "0.00004", "-71.02".
// The texts are written as in appendRecordLine; appendLevelsLine returns
// true when it replaced a character of them.
// The time stamp is written to the second ("2001/12/05 15:37:09"), as a
// record file holds it, or, for sweeps stamped with their milliseconds
// (rva236-sweep), to the millisecond ("2001/12/05 15:37:09.250").
enum class StampResolution { Seconds, Milliseconds };
void appendLevelsHeader(std::string& out, LevelUnit unit);
bool appendLevelsLine(std::string& out, const TraceRecord& record, LevelUnit unit,
                      StampResolution stamp = StampResolution::Seconds);

// What the user is told when `records` records of `source` had texts with
// replaced characters (records > 0).
std::string describeReplacedTexts(const std::string& source, std::uint64_t records);

}  // namespace rva::panel
