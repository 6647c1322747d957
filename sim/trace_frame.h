// The analyzer's trace frame and its value tables.
//
// Frame layout, 1018 bytes:
//   0      1    lead byte (0x02), not interpreted by clients
//   1      6    centre frequency in kHz as six ASCII characters (see centerFrequencyText)
//   7      1    span code 0..15
//   8      1    reference-level code 0..5
//   9      7    RBW name, blank-padded ("3KHZ   ", "30KHZ  ", "220KHZ ", "4MHZ   ")
//   16     1000 500 points, 16-bit little-endian, 0..1023
//   1016   1    checksum: sum of bytes 0..1015 modulo 256
//   1017   1    trailing byte (0x0D), not interpreted by clients
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rvasim {

inline constexpr std::size_t kFrameBytes = 1018;
inline constexpr std::size_t kTracePoints = 500;
inline constexpr std::size_t kPointsOffset = 16;
inline constexpr std::size_t kChecksumOffset = 1016;
inline constexpr int kMaxCount = 1023;  // top of the screen

inline constexpr int kSpanCodes = 16;
inline constexpr int kRefCodes = 6;
inline constexpr int kRbwCodes = 4;

using TracePoints = std::array<std::uint16_t, kTracePoints>;

// Span per division in kHz for span codes 0..15 (0 = zero span).
int spanPerDivKHz(int spanCode);
// Reference level (top of the screen) in dBm for codes 0..5: -30 .. 20.
int refLevelDbm(int refCode);
// Resolution bandwidth in kHz for codes 0..3: 3, 30, 220, 4000.
int rbwKHz(int rbwCode);
// RBW name for codes 0..3 without padding: "3KHZ" .. "4MHZ".
const char* rbwName(int rbwCode);

// Six characters for the frequency field. Below 1 000 000 kHz: the kHz value,
// zero-padded ("080000"). From there on six digits no longer fit, so the
// analyzer writes whole MHz (rounded half up) followed by "E3" ("1150E3"),
// which a reader that takes a leading number with exponent turns back into kHz.
// centerKHz must lie in 0 .. 9 999 499.
std::string centerFrequencyText(std::int64_t centerKHz);

struct FrameHeader {
    std::int64_t centerKHz = 0;
    int spanCode = 0;
    int refCode = 0;
    int rbwCode = 0;  // the RBW in use
};

// Builds a complete 1018-byte frame with a correct checksum.
std::vector<std::uint8_t> encodeFrame(const FrameHeader& header, const TracePoints& points);

// Sum of bytes 0..1015 modulo 256; frame must hold at least 1016 bytes.
std::uint8_t frameChecksum(const std::vector<std::uint8_t>& frame);

}  // namespace rvasim
