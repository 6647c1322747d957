// Reading a trace frame: the byte array the library hands over for one
// sweep (`RawTrace`). Pure functions on bytes, safe for any input size:
// a byte beyond the end of the input reads as 0, so a short or empty input
// reads like the same bytes followed by zeros.
//
// Layout of the 1020-byte array (indexes 0..1019):
//
//   index  size  content
//   0      1     not interpreted
//   1      6     centre frequency in kHz, six ASCII characters ("080000",
//                "1150E3" for 1 150 000 kHz)
//   7      1     span code 0..15 (kSpanNames)
//   8      1     reference-level code 0..5 (kRefLevelsDbm)
//   9      7     RBW name in ASCII, blanks around it ("220KHZ ")
//   16     1000  500 points, 16 bits each, low byte first; a valid point
//                has a high byte of 0..3, so levels run 0..1023
//   1016   4     always 0 (the frame's checksum is not handed over)
//
// Only points 0..498 (bytes 16..1013) are decoded: bytes 1014/1015, the
// last point, are never looked at.
#pragma once

#include "trace.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rva::panel {

inline constexpr std::size_t kRawTraceBytes = 1020;
inline constexpr std::size_t kFramePointsOffset = 16;
// Points decoded from a frame: 0..498.
inline constexpr int kDecodedPoints = 499;

// Decodes points 0..498 into `trace`. Stops at the first point whose high
// byte is above 3 and returns false; the points before it are written, that
// point and the ones after it keep their values. True when all 499 decoded.
// Point 499 is never written.
bool decodeTrace(std::span<const std::uint8_t> raw, Trace& trace);

// The centre frequency in MHz: the number that bytes 1..6 spell (blanks
// skipped, an exponent accepted, reading stops at the first character that
// cannot continue the number; no number gives 0), divided by 1000.
double frameCenterFreqMHz(std::span<const std::uint8_t> raw);
// The span name of byte 7; the empty text for a byte above 15.
std::string frameSpan(std::span<const std::uint8_t> raw);
// Byte 7 as it stands: the span code, a code above 15 naming no span.
int frameSpanCode(std::span<const std::uint8_t> raw);
// The reference level in dBm of byte 8 (0..5 -> -30..20); 0 above 5.
std::int16_t frameRefLevelDbm(std::span<const std::uint8_t> raw);
// Byte 8 as it stands: the reference-level code, a code above 5 naming no
// level.
int frameRefLevelCode(std::span<const std::uint8_t> raw);
// Bytes 9..15, one character per byte (Latin-1), blanks removed at both
// ends. Not checked against the RBW names: an all-zero frame gives seven
// NUL characters.
std::string frameRbw(std::span<const std::uint8_t> raw);

}  // namespace rva::panel
