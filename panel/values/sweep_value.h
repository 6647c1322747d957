// One sweep as every part of the program sees it, and the one publisher
// that hands it round.
//
// A sweep is made once, when it arrives from the link (or when a record is
// put on screen), and never changes after: consumers hold it by a shared
// pointer to const and may keep it as long as they like. Its time stamp is
// the wall clock when it arrived, not when it was drawn, so that what is
// recorded never depends on whether a window is visible.
#pragma once

#include "subscribers.h"
#include "sweep_settings.h"
#include "trace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rva::panel {

// Where a sweep on screen comes from.
enum class SweepOrigin {
    Live,      // a new sweep from the analyzer (acquisition, Freeze)
    Replayed,  // a record played back by Play with acquisition stopped
    Picked,    // a record looked at again: a waterfall row picked
};

struct SweepValue {
    // The counts shown, 0..1023 from the bottom to the top of the
    // graticule (the average while averaging is on); point 499 is never
    // shown.
    Trace levels {};
    // The settings the analyzer reported with it, or that the record keeps.
    SweepSettings settings;
    // When it was taken: a date value (days since 30 December 1899) of
    // whole seconds. A record keeps its own TimeStamp.
    double timeStamp = 0;
    SweepOrigin origin = SweepOrigin::Live;

    bool live() const { return origin == SweepOrigin::Live; }
    // A sweep that follows the ones before in time (a live or a replayed
    // one); a picked record is only looked at.
    bool follows() const { return origin != SweepOrigin::Picked; }
};

using SweepRef = std::shared_ptr<const SweepValue>;

// Hands each sweep put on screen to every consumer, in the order they
// subscribed. GUI thread only. A consumer may subscribe, unsubscribe or
// publish from inside its own call: a sweep published there reaches the
// consumers after the one under way has reached them all.
class SweepPublisher {
public:
    using Consumer = Subscribers<SweepRef>::Consumer;
    // Ends its consumer's subscription when it goes; may outlive the
    // publisher.
    using Subscription = panel::Subscription;

    SweepPublisher();
    ~SweepPublisher();
    // A copy (of the whole measurement state, for a picture drawn aside)
    // has the same sweeps on screen and no consumers.
    SweepPublisher(const SweepPublisher& other);
    SweepPublisher& operator=(const SweepPublisher& other);
    // Its consumers and sweeps go along.
    SweepPublisher(SweepPublisher&&) noexcept = default;
    SweepPublisher& operator=(SweepPublisher&&) noexcept = default;

    [[nodiscard]] Subscription subscribe(Consumer consumer);
    // Puts `sweep` on screen and hands it to every consumer.
    void publish(SweepRef sweep);

    // The sweep on screen (the last published); null before the first.
    const SweepRef& shown() const { return shown_; }
    // The last live sweep; null before the first.
    const SweepRef& lastLive() const { return lastLive_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    SweepRef shown_;
    SweepRef lastLive_;
};

}  // namespace rva::panel
