// Where the library's functions run: never on the GUI thread.
//
// Every call into librva236.so goes through a LinkExecutor. Calls run one
// at a time, in the order they were submitted, never overlapping (the
// library's own rule); when a call has returned, its `done` function runs on
// the GUI thread through the Dispatcher. Meanwhile the GUI thread serves its
// events: a frame that takes 177 ms on the line, or a silent analyzer that
// holds a read for ten seconds, never holds up the window.
//
// A task waits for a call with co_await LinkCall<R>(executor, fn); see below.
#pragma once

#include "dispatcher.h"
#include "job_queue.h"
#include "library_binding.h"
#include "task.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace rva::panel {

class LinkExecutor {
public:
    using Call = std::function<void(LibraryBinding&)>;
    using JobId = std::uint64_t;
    virtual ~LinkExecutor() = default;
    // Queues `call` after every call submitted before it. Once it has
    // returned, `done` runs on the GUI thread. GUI thread only.
    virtual JobId submit(Call call, std::function<void()> done) = 0;
    // Takes a call back that has not started yet: it never runs, and
    // neither does its `done`. False when it has started (or ended): it
    // then runs to its end. GUI thread only.
    virtual bool withdraw(JobId job) = 0;
};

// The program's executor: one thread of its own for the library.
class LinkThread : public LinkExecutor {
public:
    // `library` and `gui` must outlive the executor.
    LinkThread(LibraryBinding& library, Dispatcher& gui);
    // Drops the calls that have not started, then waits for the one under
    // way to return (a silent analyzer can make that take ten seconds or
    // more: a program that must end at once checks busy() first and does not
    // destroy the executor while it is busy).
    ~LinkThread() override;
    LinkThread(const LinkThread&) = delete;
    LinkThread& operator=(const LinkThread&) = delete;

    JobId submit(Call call, std::function<void()> done) override;
    bool withdraw(JobId job) override;

    // A call is under way or waiting.
    bool busy() const;
    // Waits up to `limit` for every submitted call to return. True when idle.
    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    LibraryBinding& library_;
    Dispatcher& gui_;
    JobQueue queue_;  // "rva-link"; drops the rest when it closes
};

// Runs each call at once, on the thread that submits it, and posts `done`
// to the dispatcher. For tests and tools that have no GUI to keep alive;
// the order of calls and their `done` functions is the same as LinkThread's.
class InlineLink : public LinkExecutor {
public:
    InlineLink(LibraryBinding& library, Dispatcher& gui) : library_(library), gui_(gui) {}
    JobId submit(Call call, std::function<void()> done) override {
        call(library_);
        gui_.post(std::move(done));
        return nextId_++;
    }
    bool withdraw(JobId) override { return false; }

private:
    LibraryBinding& library_;
    Dispatcher& gui_;
    JobId nextId_ = 1;
};

// co_await LinkCall<R>(link, fn): runs fn(library) on the link, resumes the
// task on the GUI thread with fn's result. A task abandoned meanwhile is not
// resumed: a call that has not started is withdrawn, one under way runs to
// its end (a transfer is never cut short) and its result is dropped.
template <class R>
class LinkCall {
public:
    LinkCall(LinkExecutor& link, std::function<R(LibraryBinding&)> fn)
        : link_(link),
          fn_(std::move(fn)),
          result_(std::make_shared<std::optional<R>>()) {}
    LinkCall(const LinkCall&) = delete;
    LinkCall& operator=(const LinkCall&) = delete;
    ~LinkCall() {
        if (token_ && token_->pending()) link_.withdraw(job_);
        if (token_) token_->abandon();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        token_.emplace(handle);
        job_ = link_.submit(
            [fn = std::move(fn_), result = result_](LibraryBinding& library) { result->emplace(fn(library)); },
            [token = *token_] { token.resume(); });
    }
    R await_resume() { return std::move(**result_); }

private:
    LinkExecutor& link_;
    std::function<R(LibraryBinding&)> fn_;
    // Written on the link's thread before `done` is posted, read on the GUI
    // thread after: the dispatcher's queue orders the two.
    std::shared_ptr<std::optional<R>> result_;
    std::optional<ResumeToken> token_;
    LinkExecutor::JobId job_ = 0;
};

}  // namespace rva::panel
