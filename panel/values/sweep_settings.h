// The four settings a sweep was made under, as the analyzer reported them
// with it (or as a record keeps them): centre frequency, span, reference
// level and RBW. Sweeps under the same settings line up point for point; a
// change of any of them starts a new band of the waterfall and a new hold.
#pragma once

#include "measure_setting.h"
#include "sweep_axis.h"

#include <string>

namespace rva::panel {

struct SweepSettings {
    double centerMHz = 0;
    // "1MHZ/DIV", blanks trimmed, with its code and MHz per division; the
    // empty text for a code the table lacks.
    SpanSetting span;
    int refLevelDbm = 0;
    // "220KHZ", blanks trimmed, with its code and hertz.
    RbwSetting rbw;

    // The texts read once, here.
    static SweepSettings of(double centerMHz, std::string spanText, int refLevelDbm, std::string rbwText);
    // StartFreq and StopFreq of these settings.
    SweepAxis axis() const { return axisOf(centerMHz, span); }
    bool operator==(const SweepSettings&) const = default;
};

// The settings in words: "CF 80.000MHZ  Span 1MHZ/DIV  Ref -30dBm  RBW 220KHZ".
std::string describeSettings(const SweepSettings& settings);
// What changed from `before` to `after`, each change as "CF 80.000MHZ →
// 100.000MHZ", "Span 1MHZ/DIV → 2MHZ/DIV", "Ref -30dBm → -20dBm" or "RBW
// 220KHZ → 3KHZ", joined by ", " in that order; "" when nothing did.
std::string describeChange(const SweepSettings& before, const SweepSettings& after);

}  // namespace rva::panel
