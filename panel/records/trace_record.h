// A trace record: one recorded trace with its time stamp and the settings
// the analyzer reported with it, and its 1060-byte slot in a trace record
// file (".spf").
#pragma once

#include "fixed_text.h"
#include "measure_setting.h"
#include "trace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rva::panel {

struct TraceRecord {
    double TimeStamp = 0;       // date value (days since 30 December 1899), whole seconds
    double CenterFreq = 0;      // MHz, as the analyzer reported it
    FixedText<12> Span;         // "2KHZ/DIV", blank-padded
    std::int16_t RefLevel = 0;  // dBm
    FixedText<8> RBW;           // "3KHZ", blank-padded
    Trace Points {};            // the trace on screen, level counts, point 0 first

    // A record is in use when its centre frequency is above 0; one never
    // filled is all zero. Readers stop or wrap at the first not in use
    // (recordsInUse, record_file.h).
    bool inUse() const { return CenterFreq > 0; }
    bool operator==(const TraceRecord&) const = default;
};

// A trace record file is a row of 1060-byte slots without a header, record
// n at byte (n - 1) x 1060. Little-endian, no gaps:
//
// | Offset | Size | Field      | Encoding                                  |
// |-------:|-----:|------------|-------------------------------------------|
// |      0 |    8 | TimeStamp  | IEEE float64, the date value              |
// |      8 |    8 | CenterFreq | IEEE float64, MHz                         |
// |     16 |   12 | Span       | 12 single-byte characters, blank-padded   |
// |     28 |    2 | RefLevel   | int16, dBm                                |
// |     30 |    8 | RBW        | 8 single-byte characters, blank-padded    |
// |     38 | 1000 | Points     | 500 int16, point 0 first                  |
// |   1038 |   22 | filler     | zeros, never read                         |
inline constexpr std::size_t kRecordSlotBytes = 1060;
using RecordSlot = std::array<std::uint8_t, kRecordSlotBytes>;

RecordSlot encodeTraceRecord(const TraceRecord& record);

// The settings of a record as values, read from its fields once: the
// centre written as a general number ("123.45") and read back, the span
// and RBW texts trimmed, the reference level.
MeasureSetting measureOf(const TraceRecord& record);
// The record in `bytes` (normally one slot). Safe for any size: fields the
// bytes do not cover are zero or empty.
TraceRecord decodeTraceRecord(std::span<const std::uint8_t> bytes);

}  // namespace rva::panel
