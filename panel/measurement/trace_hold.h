// Hold traces: point by point the highest and/or the lowest level seen
// since the hold was switched on, drawn with the live trace. A hold belongs
// to one setting of the analyzer: a sweep taken at another centre
// frequency, span, reference level or RBW starts it afresh.
#pragma once

#include "sweep_settings.h"
#include "trace.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rva::panel {

enum class HoldMode { Off, Max, Min, MaxAndMin };

// The Hold selector's entries, in HoldMode order.
inline constexpr std::string_view kHoldModeNames[] = {"Off", "Max hold", "Min hold", "Max and min"};

class TraceHold {
public:
    // Sets the mode and starts afresh (also when the mode stays the same).
    void setMode(HoldMode mode);
    HoldMode mode() const { return mode_; }
    // Forgets what is held; the next sweep starts the hold.
    void restart() { held_ = 0; }

    // Folds in a sweep as shown (averaged or not), taken with `setting`.
    // A sweep of another setting than the held ones starts afresh. Does
    // nothing while the mode is Off.
    void add(const Trace& sweep, const SweepSettings& setting);

    bool showsMax() const { return held_ > 0 && (mode_ == HoldMode::Max || mode_ == HoldMode::MaxAndMin); }
    bool showsMin() const { return held_ > 0 && (mode_ == HoldMode::Min || mode_ == HoldMode::MaxAndMin); }
    const Trace& max() const { return max_; }
    const Trace& min() const { return min_; }
    // Sweeps folded in since the hold (re)started.
    std::uint64_t sweeps() const { return held_; }

private:
    HoldMode mode_ = HoldMode::Off;
    SweepSettings setting_;
    std::uint64_t held_ = 0;
    Trace max_ {};
    Trace min_ {};
};

}  // namespace rva::panel
