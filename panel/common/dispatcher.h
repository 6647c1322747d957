// How work gets back onto the GUI thread, and how a task waits there.
#pragma once

#include "task.h"

#include <functional>
#include <optional>
#include <vector>

namespace rva::panel {

// The GUI thread's queue of things to run. Everything the program does to
// its windows and its state happens in functions this queue runs (or in the
// GUI's own event handlers, which it interleaves with them).
class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // Runs `fn` on the GUI thread after the events already waiting there.
    // May be called from any thread. A function posted while the dispatcher
    // is being destroyed may be dropped.
    virtual void post(std::function<void()> fn) = 0;

    // Runs `fn` on the GUI thread once `ms` milliseconds have passed (after
    // the events already waiting, for 0 or less). GUI thread only.
    virtual void postAfter(int ms, std::function<void()> fn) = 0;
};

// co_await sleepFor(dispatcher, ms): the task resumes on the GUI thread
// after `ms` milliseconds; the GUI serves events meanwhile.
class SleepAwaiter {
public:
    SleepAwaiter(Dispatcher& dispatcher, int ms) : dispatcher_(dispatcher), ms_(ms) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        if (token_) token_->abandon();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        token_.emplace(handle);
        dispatcher_.postAfter(ms_, [token = *token_] { token.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Dispatcher& dispatcher_;
    int ms_;
    std::optional<ResumeToken> token_;
};

inline SleepAwaiter sleepFor(Dispatcher& dispatcher, int ms) { return SleepAwaiter(dispatcher, ms); }

// A one-shot signal tasks can wait for: co_await latch.wait() resumes
// once set() has been called (at once if it was). set() posts the waiters'
// resumption to the dispatcher, in the order they began to wait, so that
// whoever sets the latch finishes first; a waiter abandoned meanwhile is
// skipped. GUI thread only.
class Latch {
public:
    explicit Latch(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    class Awaiter {
    public:
        explicit Awaiter(Latch& latch) : latch_(latch) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (token_) token_->abandon();
        }
        bool await_ready() const noexcept { return latch_.set_; }
        void await_suspend(std::coroutine_handle<> handle) {
            token_.emplace(handle);
            latch_.waiters_.push_back(*token_);
        }
        void await_resume() const noexcept {}

    private:
        Latch& latch_;
        std::optional<ResumeToken> token_;
    };

    Awaiter wait() { return Awaiter(*this); }
    bool isSet() const { return set_; }
    void set() {
        if (set_) return;
        set_ = true;
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (const ResumeToken& token : waiters) dispatcher_.post([token] { token.resume(); });
    }

private:
    Dispatcher& dispatcher_;
    bool set_ = false;
    std::vector<ResumeToken> waiters_;
};

}  // namespace rva::panel
