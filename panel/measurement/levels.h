// Levels of a trace: the analyzer's level counts as dBm or dBu. The screen
// spans 80 dB over 1024 counts, with count 1023 at the reference level.
// Pure functions, used by the display, the limit verdict and the export
// formats alike.
#pragma once

namespace rva::panel {

// The count that stands for the reference level, at the top of the screen.
inline constexpr double kCountsTop = 1023;
// dBu = dBm + 107 (50 ohms).
inline constexpr double kDbuOffset = 107;

enum class LevelUnit { Dbm, Dbu };

// The level in dBm of a level count under a reference level: Ref - (1023 -
// count) x 0.078125 dB. Any count, also outside 0..1023.
double countToDbm(int count, double refLevelDbm);
// The same level in `unit`: dBu adds kDbuOffset.
double countToLevel(int count, double refLevelDbm, LevelUnit unit);

}  // namespace rva::panel
