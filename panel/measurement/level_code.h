// Levels in one byte: a level in dBm quantised onto a fixed window that
// holds every level the screen can show under every reference level, so
// that rows of stored sweeps can be coloured again under any colour range
// without the counts they came from.
//
// Code k stands for -110 + k x 0.546875 dBm: code 0 for -110 dBm, code 255
// for 29.453125 dBm. A step is seven level counts (7 x 0.078125 dB); 0.5 dB
// would need 260 codes for the 130 dB the screen spans between count 0
// under -30 dBm (-109.921875 dBm) and count 1023 under +20 dBm (+20 dBm).
// Every count 0..1023 under every reference level -30..20 lands at most
// half a step (0.2734375 dB) from its level, none of them on a clamped end.
#pragma once

#include <array>
#include <cstdint>

namespace rva::panel {

using LevelCode = std::uint8_t;

inline constexpr double kLevelCodeFloorDbm = -110;
inline constexpr double kLevelCodeStepDb = 0.546875;
inline constexpr double kLevelCodeCeilingDbm = kLevelCodeFloorDbm + 255 * kLevelCodeStepDb;  // 29.453125

// The code nearest to `dBm`, levels beyond the window clamped to 0 or 255.
// NaN gives 0.
LevelCode encodeLevel(double dBm);
// The level a code stands for.
constexpr double decodeLevel(LevelCode code) { return kLevelCodeFloorDbm + code * kLevelCodeStepDb; }

// Codes of level counts under one reference level, with the 1024 counts
// of the screen looked up in a table made once per reference level; other
// counts are converted one by one. encodeLevel(countToDbm(count, ref)).
class LevelEncoder {
public:
    LevelCode code(int count, int refLevelDbm) {
        if (refLevelDbm != refLevelDbm_) rebuild(refLevelDbm);
        return count >= 0 && count < kTableCounts ? table_[static_cast<std::size_t>(count)]
                                                  : slowCode(count, refLevelDbm);
    }

private:
    static constexpr int kTableCounts = 1024;
    void rebuild(int refLevelDbm);
    static LevelCode slowCode(int count, int refLevelDbm);

    // An int16 reference level never equals this, so the first call builds.
    int refLevelDbm_ = 1 << 20;
    std::array<LevelCode, kTableCounts> table_ {};
};

}  // namespace rva::panel
