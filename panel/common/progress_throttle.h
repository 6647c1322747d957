// How often a progress display follows a long job: at most once every
// interval (100 ms, ten times a second) and only when what it shows
// changes, so that neither the window nor a screen reader's bus is flooded
// with updates nobody can read; the end is always shown. The caller says
// what the display would show (a per-mille, a record count): the throttle
// compares that, not the raw work done. Not thread-safe: one per display.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace rva::panel {

class ProgressThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval {100};

    explicit ProgressThrottle(std::chrono::milliseconds interval = kInterval) : interval_(interval) {}

    // Whether `shown` is to be shown now. `final`: the job has ended, shown
    // whatever the time (unless it is already on show). Once it says yes,
    // `shown` counts as on show.
    bool admit(std::int64_t shown, bool final = false, Clock::time_point now = Clock::now()) {
        if (last_ && *last_ == shown) return false;
        if (!final && last_ && now - lastTime_ < interval_) return false;
        last_ = shown;
        lastTime_ = now;
        return true;
    }
    // A new job: the next figure is shown at once.
    void reset() { last_.reset(); }

private:
    std::chrono::milliseconds interval_;
    std::optional<std::int64_t> last_;
    Clock::time_point lastTime_ {};
};

// The per-mille of a job's progress a bar shows: 0..1000, 0 for no work.
inline std::int64_t perMille(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    if (done >= total) return 1000;
    // Without overflow for any 64-bit count.
    return static_cast<std::int64_t>(static_cast<long double>(done) * 1000 / static_cast<long double>(total));
}

}  // namespace rva::panel
