// The operation state file: the settings record kept between runs in
// "RVA236.Log" in the program's folder.
#pragma once

#include "measurement_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rva::panel {

// The file holds one record of 2052 bytes at offset 0: the 1045 bytes of
// the settings record, field after field without gaps, then 1007 filler
// bytes (written as zeros, ignored when read). Numbers are little-endian.
// A text takes exactly its length in bytes, one Latin-1 byte per character,
// blank-padded; a text that was never written is stored as zero bytes.
//
// | Offset | Size | Field            | Encoding                         |
// |-------:|-----:|------------------|----------------------------------|
// |      0 |    2 | ComPort          | int16                            |
// |      2 |   20 | LevelUnit        | text                             |
// |     22 |    2 | AverageCount     | int16                            |
// |     24 |    4 | FreqStep         | IEEE float32, MHz                |
// |     28 |    4 | LevelStep        | IEEE float32, dB                 |
// |     32 |   20 | RecordInterval   | text                             |
// |     52 |   20 | RecordTime       | text                             |
// |     72 |  255 | ReportHeader     | text                             |
// |    327 |  255 | LogoFile         | text                             |
// |    582 |   20 | LastCenterFreq   | text                             |
// |    602 |   20 | LastRefLevel     | text                             |
// |    622 |   20 | LastSpan         | text                             |
// |    642 |   20 | LastRBW          | text                             |
// |    662 |  100 | LastMarker(0..4) | five texts of 20, at 662 + 20 k  |
// |    762 |    4 | TraceColor       | uint32, 0x00BBGGRR               |
// |    766 |    4 | PlayColor        | uint32                           |
// |    770 |    4 | MarkerColor      | uint32                           |
// |    774 |    4 | BackgroundColor  | uint32                           |
// |    778 |    4 | GridColor        | uint32                           |
// |    782 |    4 | TextColor        | uint32                           |
// |    786 |    4 | BaseColor        | uint32                           |
// |    790 |  255 | ShutterDir       | text                             |
// |   1045 | 1007 | filler           | zeros                            |
inline constexpr std::size_t kSettingsRecordBytes = 1045;
inline constexpr std::size_t kStateRecordBytes = 2052;
inline constexpr std::string_view kStateFileName = "RVA236.Log";

using StateRecord = std::array<std::uint8_t, kStateRecordBytes>;

// The 2052 bytes of record 1 for `settings`.
StateRecord encodeSettingsRecord(const SettingsRecord& settings);

// The settings record held in `bytes` (may be null when `size` is 0). Safe
// for any size and content: a field that the bytes do not cover completely
// is zero or empty; bytes beyond the first 1045 are ignored. A text ends at
// its first zero byte, so a field of zero bytes, or one that begins with a
// zero byte, reads as empty, and "dBm" followed by zero bytes reads as
// "dBm" filled with blanks to 20. Floats are taken bit for bit (a NaN stays
// a NaN).
SettingsRecord decodeSettingsRecord(const std::uint8_t* bytes, std::size_t size);

// programFolder + "/RVA236.Log".
std::string stateFilePath(std::string_view programFolder);

// What LoadOperation found.
enum class LoadStatus {
    Loaded,      // the file exists and was read
    NotFound,    // no file: a first run
    Unreadable,  // the file exists but could not be read
};

struct LoadResult {
    LoadStatus status = LoadStatus::NotFound;
    // Loaded: the file's record as it stands, even when it holds zeros or
    // is shorter than a record (see decodeSettingsRecord). Otherwise
    // firstRunSettings(), so that a first run starts from usable values.
    SettingsRecord settings;
    // Unreadable only: "<path>: <reason>", for the user.
    std::string error;
};

// Reads the operation state file in `programFolder`.
LoadResult LoadOperation(std::string_view programFolder);

struct SaveResult {
    bool ok = false;
    // On failure "<path of RVA236.Log>: <reason>", e.g.
    // "/opt/rva/RVA236.Log: Permission denied", for the user.
    std::string error;
};

// Writes `settings` as record 1 of the operation state file in
// `programFolder`, creating the file when it does not exist. Bytes beyond
// the first record of an existing longer file are kept. The file is never
// left torn: the new contents go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the old file. On failure
// the old file is untouched and no temporary file is left behind. The new
// file takes the old one's permission bits (0666 less the umask when new).
// A symbolic link named RVA236.Log is replaced by a regular file.
SaveResult SaveOperation(std::string_view programFolder, const SettingsRecord& settings);

// The texts of the panel's controls at the moment of saving, in UTF-8:
// txtCenterFreq, cboRefLevel, cboSpan, cboRBW and txtMKR(0..4).
struct PanelTexts {
    std::string centerFreq;
    std::string refLevel;
    std::string span;
    std::string rbw;
    std::array<std::string, 5> markers;
};

// Stores the panel texts into LastCenterFreq, LastRefLevel, LastSpan,
// LastRBW and LastMarker(0..4): each converted to Latin-1 ('?' for what
// Latin-1 cannot hold) and left-aligned in 20 characters, longer texts cut
// after 20.
void storePanelTexts(SettingsRecord& settings, const PanelTexts& texts);

}  // namespace rva::panel
