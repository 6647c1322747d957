// The running average of successive sweeps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rva::panel {

// Averages the last n sweeps of 500 points. Until n sweeps exist it shows
// the mean of the sweeps taken so far, then the mean of the latest n. Each
// mean is rounded to the nearest integer, halves to the even neighbour.
// One update costs one pass over the points, whatever n is.
class RunningAverage {
public:
    static constexpr int kPoints = 500;
    using Sweep = std::array<std::int16_t, kPoints>;

    // Sizes the history afresh for `count` sweeps, empty. A count below 1
    // is taken as 1 (averaging then shows each sweep as it is); a count
    // above 32767, the largest 16-bit AverageCount, as 32767.
    void restart(int count);
    // Folds one sweep into the history and writes the mean into `display`.
    // Without a restart() before, the history holds one sweep.
    void add(const Sweep& sweep, Sweep& display);

    // The row the next sweep goes into, 0..count-1 (AvgIndex).
    std::int16_t AvgIndex() const { return index_; }
    // How many rows hold a sweep, 0..count (AvgFilled).
    std::int16_t AvgFilled() const { return filled_; }
    // The number of sweeps averaged, at least 1.
    int count() const { return count_; }

private:
    int count_ = 1;
    std::int16_t index_ = 0;
    std::int16_t filled_ = 0;
    std::vector<std::int16_t> history_ = std::vector<std::int16_t>(kPoints, 0);  // count_ rows of kPoints (AvgHistory)
    std::array<std::int32_t, kPoints> sum_ {};                                   // AvgSum
};

}  // namespace rva::panel
