#include "running_average.h"

#include "text_rules.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace rva::panel {

void RunningAverage::restart(int count) {
    // AvgIndex and AvgFilled are 16-bit, as the averaging count is; a count
    // below 1 would leave no row to store a sweep in.
    count_ = std::clamp(count, 1, static_cast<int>(std::numeric_limits<std::int16_t>::max()));
    index_ = 0;
    filled_ = 0;
    history_.assign(static_cast<std::size_t>(count_) * kPoints, 0);
    sum_.fill(0);
}

void RunningAverage::add(const Sweep& sweep, Sweep& display) {
    std::int16_t* row = history_.data() + static_cast<std::size_t>(index_) * kPoints;
    // Each point is read from `sweep` before `display` is written, so the
    // two may be the same array.
    if (filled_ < count_) {
        const double divisor = filled_ + 1.0;
        for (std::size_t i = 0; i < kPoints; ++i) {
            row[i] = sweep[i];
            sum_[i] += sweep[i];
            display[i] = roundToInt16(sum_[i] / divisor);
        }
        ++filled_;
    } else {
        const double divisor = count_;
        for (std::size_t i = 0; i < kPoints; ++i) {
            sum_[i] -= row[i];
            row[i] = sweep[i];
            sum_[i] += sweep[i];
            display[i] = roundToInt16(sum_[i] / divisor);
        }
    }
    index_ = static_cast<std::int16_t>((index_ + 1) % count_);
}

}  // namespace rva::panel
