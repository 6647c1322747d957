// The frequency axis of a sweep: where its points lie.
#pragma once

namespace rva::panel {

// Point n (0..498) lies at start + (n - 1) x (stop - start) / 500 MHz,
// start and stop being the centre -/+ 5 divisions (StartFreq, StopFreq),
// each held in single precision. Zero span has start = stop = 0: every
// point at one frequency.
struct SweepAxis {
    double startMHz = 0;
    double stopMHz = 0;
    bool zeroWidth() const { return !(stopMHz > startMHz); }
    bool operator==(const SweepAxis&) const = default;
};

}  // namespace rva::panel
