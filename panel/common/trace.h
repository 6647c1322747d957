// A trace: one sweep of the analyzer as the program holds it.
#pragma once

#include <array>
#include <cstdint>

namespace rva::panel {

// 500 level counts, one per frequency step from left to right: 0 at the
// bottom of the graticule, 1023 at the reference level at the top, 80 dB
// over the full height. Points 0..498 are decoded, drawn and converted;
// point 499 is never shown.
inline constexpr int kTracePoints = 500;
inline constexpr int kLastShownPoint = 498;
using Trace = std::array<std::int16_t, kTracePoints>;

}  // namespace rva::panel
