#include "sweep_value.h"

#include <deque>
#include <utility>

namespace rva::panel {

struct SweepPublisher::State {
    std::vector<std::shared_ptr<Subscription::Entry>> entries;
    // Sweeps published from inside a consumer wait here for their turn.
    std::deque<SweepRef> pending;
    bool publishing = false;
};

SweepPublisher::Subscription& SweepPublisher::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void SweepPublisher::Subscription::reset() {
    if (const auto entry = entry_.lock()) {
        entry->active = false;
        entry->consumer = nullptr;
    }
    entry_.reset();
}

SweepPublisher::SweepPublisher() : state_(std::make_shared<State>()) {}

SweepPublisher::~SweepPublisher() = default;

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
    auto& entries = state_->entries;
    std::erase_if(entries, [](const auto& entry) { return !entry->active; });
    auto entry = std::make_shared<Subscription::Entry>();
    entry->consumer = std::move(consumer);
    entries.push_back(entry);
    return Subscription(entry);
}

void SweepPublisher::publish(SweepRef sweep) {
    if (!sweep) return;
    const std::shared_ptr<State> state = state_;
    state->pending.push_back(std::move(sweep));
    if (state->publishing) return;
    state->publishing = true;
    while (!state->pending.empty()) {
        SweepRef next = std::move(state->pending.front());
        state->pending.pop_front();
        shown_ = next;
        if (next->live()) lastLive_ = next;
        // A consumer subscribed meanwhile gets the next sweep, not this one.
        const auto entries = state->entries;
        for (const auto& entry : entries)
            if (entry->active && entry->consumer) entry->consumer(next);
    }
    state->publishing = false;
}

}  // namespace rva::panel
