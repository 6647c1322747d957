/*
 * Keeps the point-by-point maximum and minimum of successive sweeps, updating both in every mode
 * but Off.
 */
#include "trace_hold.h"

#include <algorithm>

namespace rva::panel {

void TraceHold::setMode(HoldMode mode) {
    mode_ = mode;
    restart();
}

void TraceHold::add(const Trace& sweep, const SweepSettings& setting) {
    if (mode_ == HoldMode::Off) return;
    if (held_ == 0 || setting != setting_) {
        setting_ = setting;
        // The first sweep seeds both traces, so neither their initial zeros nor an earlier hold
        // enters the comparisons below.
        max_ = sweep;
        min_ = sweep;
        held_ = 1;
        return;
    }
    for (std::size_t n = 0; n < sweep.size(); ++n) {
        max_[n] = std::max(max_[n], sweep[n]);
        min_[n] = std::min(min_[n], sweep[n]);
    }
    ++held_;
}

}  // namespace rva::panel
