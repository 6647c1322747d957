// The acquisition timer Timer1 as the panel's logic shares it: Start and
// Stop run and halt it; a handler that talks to the analyzer pauses it for
// its duration, so that no acquisition tick runs in between.
#pragma once

#include "panel_controls.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace rva::panel {

class AcquisitionTimer {
public:
    static constexpr int kTickMs = 100;

    // `controls` owns the timer itself; `running` is TraceRunning.
    AcquisitionTimer(RunControls& controls, const bool& running) : controls_(controls), running_(running) {}

    // Runs the timer at 100 ms, or as soon as the last pause ends.
    void start() {
        if (pauses_ == 0) run(kTickMs);
    }
    // Stops the timer (interval 0), and tells whoever listens.
    void stop() {
        ++interruptions_;
        run(0);
        if (onInterrupt_) onInterrupt_();
    }
    // Called at every stop and pause (the acquisition withdraws a sweep it
    // had queued ahead).
    void setOnInterrupt(std::function<void()> onInterrupt) { onInterrupt_ = std::move(onInterrupt); }
    bool ticking() const { return intervalMs_ > 0; }

    // Counts every stop and every pause: a tick whose sweep was on its way
    // while this changed does not show it (the operator or a setting change
    // took over meanwhile).
    std::uint64_t interruptions() const { return interruptions_; }

    // Holds the timer stopped while it lives; when the last pause ends the
    // timer runs again if acquisition runs (TraceRunning).
    class Pause {
    public:
        explicit Pause(AcquisitionTimer& timer) : timer_(&timer) {
            ++timer_->pauses_;
            timer_->stop();
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
        ~Pause() {
            if (--timer_->pauses_ == 0 && timer_->running_) timer_->run(kTickMs);
        }

    private:
        AcquisitionTimer* timer_;
    };

private:
    void run(int intervalMs) {
        intervalMs_ = intervalMs;
        controls_.setTimer1Interval(intervalMs);
    }

    RunControls& controls_;
    const bool& running_;
    int intervalMs_ = 0;
    int pauses_ = 0;
    std::uint64_t interruptions_ = 0;
    std::function<void()> onInterrupt_;
};

}  // namespace rva::panel
