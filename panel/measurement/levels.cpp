#include "levels.h"

namespace rva::panel {

namespace {

constexpr double kDbPerCount = 0.78125 / 10;  // 80 / 1024

}  // namespace

double countToDbm(int count, double refLevelDbm) { return refLevelDbm - (kCountsTop - count) * kDbPerCount; }

double countToLevel(int count, double refLevelDbm, LevelUnit unit) {
    // dBm adds 0 as well, so that both units take the same arithmetic.
    return countToDbm(count, refLevelDbm) + (unit == LevelUnit::Dbu ? kDbuOffset : 0);
}

}  // namespace rva::panel
