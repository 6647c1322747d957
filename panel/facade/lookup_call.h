// Where the program asks the system about its serial ports: never on the
// GUI thread.
//
// Who holds a port, and why it cannot be opened, are answered from lock
// files, /proc, the device itself and the user and group databases; none of
// that may hold up the window. A task asks with
//
//   LookupCall<bool> lookup(lookups, [device] { return serialDeviceInUseByAnother(device); });
//   const bool used = co_await lookup;
//
// and resumes on the GUI thread with the answer; the GUI serves its events
// meanwhile.
#pragma once

#include "dispatcher.h"
#include "task.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rva::panel {

class Lookups {
public:
    // `gui` must outlive the object.
    explicit Lookups(Dispatcher& gui);
    // Nothing waits for the lookups under way: each ends on its own thread
    // and its `done` is dropped.
    ~Lookups();
    Lookups(const Lookups&) = delete;
    Lookups& operator=(const Lookups&) = delete;

    // Runs `lookup` on a thread of its own, so that one that hangs (a device
    // whose driver does not answer) holds up no other; once it has returned,
    // `done` runs on the GUI thread unless the object is gone by then. When
    // no thread can be started, the lookup runs here. `lookup` must not
    // refer to anything that may go before it ends. GUI thread only.
    void run(std::function<void()> lookup, std::function<void()> done);

private:
    // What a lookup's thread hands its result to: the GUI thread's queue,
    // for as long as the object lives.
    struct Mailbox {
        std::mutex mutex;
        Dispatcher* gui = nullptr;
    };
    std::shared_ptr<Mailbox> mailbox_;
};

// co_await LookupCall<R>(lookups, fn): runs fn() off the GUI thread, resumes
// the task on the GUI thread with fn's result (or its exception). A task
// abandoned meanwhile is not resumed; the lookup runs to its end and its
// result is dropped.
template <class R>
class LookupCall {
public:
    LookupCall(Lookups& lookups, std::function<R()> fn)
        : lookups_(lookups),
          fn_(std::move(fn)),
          outcome_(std::make_shared<Outcome>()) {}
    LookupCall(const LookupCall&) = delete;
    LookupCall& operator=(const LookupCall&) = delete;
    ~LookupCall() {
        if (token_) token_->abandon();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        token_.emplace(handle);
        lookups_.run(
            [fn = std::move(fn_), outcome = outcome_] {
                try {
                    outcome->value.emplace(fn());
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            },
            [token = *token_] { token.resume(); });
    }
    R await_resume() {
        if (outcome_->error) std::rethrow_exception(outcome_->error);
        return std::move(*outcome_->value);
    }

private:
    // Written on the lookup's thread before `done` is posted, read on the
    // GUI thread after: the dispatcher's queue orders the two.
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    Lookups& lookups_;
    std::function<R()> fn_;
    std::shared_ptr<Outcome> outcome_;
    std::optional<ResumeToken> token_;
};

}  // namespace rva::panel
