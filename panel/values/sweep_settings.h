// The four settings a sweep was made under, as the analyzer reported them
// with it (or as a record keeps them): centre frequency, span, reference
// level and RBW. Sweeps under the same settings line up point for point; a
// change of any of them starts a new band of the waterfall and a new hold.
#pragma once

#include <string>

namespace rva::panel {

struct SweepSettings {
    double centerMHz = 0;
    std::string span;  // "1MHZ/DIV", blanks trimmed; "" for a code the table lacks
    int refLevelDbm = 0;
    std::string rbw;  // "220KHZ", blanks trimmed
    bool operator==(const SweepSettings&) const = default;
};

// The settings in words: "CF 80.000MHZ  Span 1MHZ/DIV  Ref -30dBm  RBW 220KHZ".
std::string describeSettings(const SweepSettings& settings);
// What changed from `before` to `after`, each change as "CF 80.000MHZ →
// 100.000MHZ", "Span 1MHZ/DIV → 2MHZ/DIV", "Ref -30dBm → -20dBm" or "RBW
// 220KHZ → 3KHZ", joined by ", " in that order; "" when nothing did.
std::string describeChange(const SweepSettings& before, const SweepSettings& after);

// The frequency axis of a sweep: point n (0..498) lies at
// start + (n - 1) x (stop - start) / 500 MHz, start and stop being the
// centre -/+ 5 divisions (StartFreq, StopFreq). Zero span has start =
// stop = 0: every point at one frequency.
struct SweepAxis {
    double startMHz = 0;
    double stopMHz = 0;
    bool zeroWidth() const { return !(stopMHz > startMHz); }
};

}  // namespace rva::panel
