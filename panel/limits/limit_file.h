// Limit files: the limit lines the user keeps as "<name>.lim" in the
// working folder, drawn over the trace by the limit slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

// A point of a limit line: frequency in MHz and level in dBm, as a limit
// file stores it.
struct LimitPoint {
    double Freq = 0;
    double Level = 0;
    bool operator==(const LimitPoint&) const = default;
};

// A limit file is a row of 16-byte records without a header, one point
// each, in the order of the line:
//
// | Offset | Size | Field | Encoding                    |
// |-------:|-----:|-------|-----------------------------|
// |      0 |    8 | Freq  | IEEE float64, little-endian |
// |      8 |    8 | Level | IEEE float64, little-endian |
//
// Its point count is its length divided by 16; bytes of a last record that
// is not whole belong to no point.
inline constexpr std::size_t kLimitRecordBytes = 16;
inline constexpr std::string_view kLimitFileExtension = ".lim";

// The most points readLimitFile takes from one file (1.6 MB of records). A
// limit line has a few dozen points; the bound keeps a stray huge file from
// filling the memory.
inline constexpr std::size_t kMaxLimitPoints = 100000;

// The bytes of a limit file holding `points`, 16 per point. Values are
// written bit for bit (a NaN stays a NaN).
std::vector<std::uint8_t> encodeLimitFile(std::span<const LimitPoint> points);

// The points held in `bytes`, one per whole 16-byte record; a trailing
// partial record is dropped. Safe for any size and content.
std::vector<LimitPoint> decodeLimitFile(std::span<const std::uint8_t> bytes);

enum class LimitReadStatus {
    Read,        // the whole file was read
    Cut,         // the file holds more than kMaxLimitPoints points: the first kMaxLimitPoints were read
    NotFound,    // no file at the path
    Unreadable,  // a folder, a FIFO or device, or a read error
};

struct LimitReadResult {
    LimitReadStatus status = LimitReadStatus::NotFound;
    // Read and Cut: the points, possibly none (an empty file). Otherwise empty.
    std::vector<LimitPoint> points;
    // NotFound and Unreadable: "<path>: <reason>", for the user. Otherwise empty.
    std::string error;
};

// Reads the limit file at `path`. Never blocks (a FIFO is refused, not
// waited on) and reads at most kMaxLimitPoints records whatever the size of
// the file.
LimitReadResult readLimitFile(const std::string& path);

// The limit names in `workingFolder`: the regular files (or links to them)
// named "<name>.lim", as the pattern *.lim matches them in a shell (the
// extension in lower case, names beginning with a dot are hidden), each as
// <name> without the extension, sorted by byte value. A missing or
// unreadable folder gives no names.
std::vector<std::string> listLimitNames(const std::string& workingFolder);

struct LimitWriteResult {
    bool ok = false;
    // On failure "<path>: <reason>", e.g.
    // "/opt/rva/Working/mask.lim: No such file or directory", for the user.
    std::string error;
};

// Writes `points` as the limit file at `path`, replacing an existing file
// only once the new one is complete (see replaceFile in file_io.h): the
// file is never left torn, on failure the old file is untouched and no
// temporary file is left behind. A folder named like the file is refused.
LimitWriteResult writeLimitFile(const std::string& path, std::span<const LimitPoint> points);

}  // namespace rva::panel
