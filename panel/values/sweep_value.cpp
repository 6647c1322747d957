/*
 * Passes sweeps to the subscribed consumers one at a time, in the order published, and keeps the
 * last one shown and the last live one.
 */
#include "sweep_value.h"

#include <deque>
#include <utility>

namespace rva::panel {

struct SweepPublisher::State {
    Subscribers<SweepRef> consumers;
    // Sweeps published from inside a consumer wait here for their turn.
    std::deque<SweepRef> pending;
    bool publishing = false;
};

SweepPublisher::SweepPublisher() : state_(std::make_shared<State>()) {}

SweepPublisher::~SweepPublisher() = default;

// A copy takes over the two sweeps but starts with no consumers; assignment likewise leaves the
// target's own consumers in place.
SweepPublisher::SweepPublisher(const SweepPublisher& other)
    : state_(std::make_shared<State>()),
      shown_(other.shown_),
      lastLive_(other.lastLive_) {}

SweepPublisher& SweepPublisher::operator=(const SweepPublisher& other) {
    if (this != &other) {
        shown_ = other.shown_;
        lastLive_ = other.lastLive_;
    }
    return *this;
}

SweepPublisher::Subscription SweepPublisher::subscribe(Consumer consumer) {
    return state_->consumers.add(std::move(consumer));
}

void SweepPublisher::publish(SweepRef sweep) {
    if (!sweep) return;
    const std::shared_ptr<State> state = state_;
    state->pending.push_back(std::move(sweep));
    // A consumer that publishes only queues its sweep; the outer loop delivers it after every
    // consumer has been told of the current one.
    if (state->publishing) return;
    state->publishing = true;
    while (!state->pending.empty()) {
        SweepRef next = std::move(state->pending.front());
        state->pending.pop_front();
        // Set before the consumers are told, so that during the call the publisher already holds
        // the sweep they receive.
        shown_ = next;
        if (next->live()) lastLive_ = next;
        // A consumer subscribed meanwhile gets the next sweep, not this one.
        state->consumers.tell(next);
    }
    state->publishing = false;
}

}  // namespace rva::panel
