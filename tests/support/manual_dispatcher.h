// A Dispatcher that runs nothing by itself: the caller turns the handle.
// Used by tests of the logic behind the windows (no Qt needed) and by
// command-line tools. Time is its own: a clock in milliseconds that moves
// only when the caller advances it, or when runUntil() has nothing else to
// run and jumps to the next timer.
#pragma once

#include "dispatcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace rva::panel {

class ManualDispatcher : public Dispatcher {
public:
    // Thread-safe; wakes a runUntil() that waits for posts.
    void post(std::function<void()> fn) override {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
        }
        posted_.notify_all();
    }

    void postAfter(int ms, std::function<void()> fn) override {
        const std::uint64_t due = nowMs_ + static_cast<std::uint64_t>(ms > 0 ? ms : 0);
        timers_.emplace(std::make_pair(due, nextTimer_++), std::move(fn));
    }

    // The dispatcher's clock, cut to 32 bits like a tick counter.
    std::uint32_t nowMs() const { return static_cast<std::uint32_t>(nowMs_); }
    std::uint64_t nowMs64() const { return nowMs_; }
    // Sets the clock (for tests of the 32-bit wrap).
    void setNowMs(std::uint64_t ms) { nowMs_ = ms; }

    // Runs everything posted, including what those functions post, until
    // the queue is empty. Returns how many functions ran.
    int runPending() {
        int ran = 0;
        for (;;) {
            std::function<void()> fn;
            {
                const std::lock_guard lock(mutex_);
                if (queue_.empty()) return ran;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
            ++ran;
        }
    }

    // Moves the clock on by `ms`, running the posted functions and each
    // timer when its time comes.
    void advance(std::uint64_t ms) {
        const std::uint64_t until = nowMs_ + ms;
        runPending();
        while (!timers_.empty() && timers_.begin()->first.first <= until) {
            runNextTimer();
            runPending();
        }
        nowMs_ = until;
    }

    // Runs posted functions and timers (jumping the clock to the next timer
    // when nothing else is ready) until `done()` holds. When neither is
    // there, waits up to `realTimeout` of real time for a post from another
    // thread. Returns done().
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realTimeout = std::chrono::milliseconds(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + realTimeout;
        for (;;) {
            runPending();
            if (done()) return true;
            if (!timers_.empty()) {
                runNextTimer();
                continue;
            }
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
        }
    }

    // Runs until nothing is posted and no timer is left. Does not wait for
    // other threads.
    void runUntilIdle() {
        for (;;) {
            runPending();
            if (timers_.empty()) return;
            runNextTimer();
        }
    }

    std::size_t timersPending() const { return timers_.size(); }

private:
    void runNextTimer() {
        auto it = timers_.begin();
        if (it->first.first > nowMs_) nowMs_ = it->first.first;
        auto fn = std::move(it->second);
        timers_.erase(it);
        fn();
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    // (due, order of posting) -> function: timers due together run in the
    // order they were set.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> timers_;
    std::uint64_t nextTimer_ = 0;
    std::uint64_t nowMs_ = 0;
};

namespace detail {

template <class T>
Task<> storeResult(Task<T> task, std::optional<T>& result, bool& finished) {
    result.emplace(co_await std::move(task));
    finished = true;
}

inline Task<> storeResult(Task<> task, bool& finished) {
    co_await std::move(task);
    finished = true;
}

}  // namespace detail

// Runs `task` on `dispatcher` (runUntil) to its end and returns its result.
// Throws std::runtime_error when it has not ended within `realTimeout`.
template <class T>
T runToEnd(ManualDispatcher& dispatcher, Task<T> task,
           std::chrono::milliseconds realTimeout = std::chrono::milliseconds(10000)) {
    TaskScope scope;
    bool finished = false;
    if constexpr (std::is_void_v<T>) {
        scope.spawn(detail::storeResult(std::move(task), finished));
        if (!dispatcher.runUntil([&] { return finished; }, realTimeout))
            throw std::runtime_error("the task did not end");
    } else {
        std::optional<T> result;
        scope.spawn(detail::storeResult(std::move(task), result, finished));
        if (!dispatcher.runUntil([&] { return finished; }, realTimeout))
            throw std::runtime_error("the task did not end");
        return std::move(*result);
    }
}

}  // namespace rva::panel
