/*
 * Turns levels into one-byte codes and fills the table that spares on-screen counts this
 * arithmetic.
 */
#include "level_code.h"

#include "levels.h"

#include <cmath>

namespace rva::panel {

LevelCode encodeLevel(double dBm) {
    const double steps = std::round((dBm - kLevelCodeFloorDbm) / kLevelCodeStepDb);
    // Negated so that NaN also gives 0. Both ends are handled before the cast; 0 dBm gives 201.14
    // steps, hence code 201.
    if (!(steps > 0)) return 0;
    if (steps >= 255) return 255;
    return static_cast<LevelCode>(steps);
}

void LevelEncoder::rebuild(int refLevelDbm) {
    refLevelDbm_ = refLevelDbm;
    for (int count = 0; count < kTableCounts; ++count)
        table_[static_cast<std::size_t>(count)] = slowCode(count, refLevelDbm);
}

LevelCode LevelEncoder::slowCode(int count, int refLevelDbm) { return encodeLevel(countToDbm(count, refLevelDbm)); }

}  // namespace rva::panel
