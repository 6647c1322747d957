// Handlers that wait for the analyzer without holding up the window.
//
// A handler that talks to the analyzer is a coroutine returning Task<>. It
// runs on the GUI thread up to its first co_await of something that takes
// time (a library call, a wait); the GUI thread then goes on serving events,
// and the handler resumes on the GUI thread when that thing is done. Other
// handlers may run in between, exactly where the handler co_awaits, and
// nowhere else.
//
//   Task<> SettingApply::ApplyCenterFreq() {
//       co_await facade.SetCenterFreq(centre);   // the window stays live
//       co_await facade.WaitMs(200);
//   }
//
// A Task starts when it is co_awaited (a child of another task) or spawned
// into a TaskScope (a root, started at once). A Task that is neither never
// runs. A task's parameters live in its frame: take strings by value, not
// as string_view or const reference, since the caller's objects may be gone
// when the task resumes.
//
// Inside a co_await, pass a task only numbers, references and named
// objects, never a temporary of class type: GCC 12 destroys such a
// temporary twice when its call stands in a co_await (a lambda turned into
// a std::function, a string from trimmed(), a struct built in place).
// Name it first:
//
//   const std::string span = trimmed(text);
//   co_await facade.SetSpanByName(span);
//
// Exceptions: a child's exception reaches the co_await in its parent; one
// that leaves a root task ends the program (std::terminate), as the
// handlers report their failures themselves.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace rva::panel {

class TaskScope;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;  // the parent awaiting this task
    TaskScope* scope = nullptr;            // set for a root task
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task;

namespace detail {

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Destroying a task that has not finished abandons it where it stands:
    // whatever it awaits will not resume it.
    ~Task() { reset(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        handle_.promise().continuation = parent;
        return handle_;
    }
    T await_resume() {
        auto& promise = handle_.promise();
        if (promise.error) std::rethrow_exception(promise.error);
        if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
    }

    // Hands the coroutine over (to a TaskScope); the Task is empty after.
    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    friend struct detail::Promise<T>;
    explicit Task(Handle handle) noexcept : handle_(handle) {}
    void reset() noexcept {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

    Handle handle_;
};

namespace detail {

template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace detail

// Owns the root tasks of one object (a window's handlers): spawn() starts a
// task at once, and the scope forgets it when it finishes. Destroying the
// scope abandons every task still waiting, so that an object can go away
// while its handlers wait for the analyzer; the scope must therefore be a
// member of the object whose state the tasks use, and must not be destroyed
// from inside one of its own tasks. GUI thread only.
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope() { abandonAll(); }

    // Starts `task`; it runs until its first suspension before spawn returns.
    void spawn(Task<> task) {
        auto handle = task.release();
        if (!handle) return;
        handle.promise().scope = this;
        tasks_.push_back(handle);
        handle.resume();
    }

    // Abandons every task still waiting (none of them resumes again).
    void abandonAll() noexcept {
        auto tasks = std::move(tasks_);
        tasks_.clear();
        for (auto handle : tasks) handle.destroy();
    }

    // Root tasks started and not yet finished.
    std::size_t size() const noexcept { return tasks_.size(); }

private:
    friend struct detail::PromiseBase::FinalAwaiter;
    void finished(std::coroutine_handle<> handle) noexcept {
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (*it == handle) {
                tasks_.erase(it);
                break;
            }
        }
    }

    std::vector<std::coroutine_handle<detail::Promise<void>>> tasks_;
};

namespace detail {

template <class Promise>
std::coroutine_handle<> PromiseBase::FinalAwaiter::await_suspend(std::coroutine_handle<Promise> self) noexcept {
    PromiseBase& promise = self.promise();
    if (promise.continuation) return promise.continuation;
    if (promise.scope != nullptr) {
        // A root task: nothing awaits it. An exception that got this far is
        // a fault of the program.
        if (promise.error) std::rethrow_exception(promise.error);  // noexcept: terminates
        promise.scope->finished(self);
        self.destroy();
    }
    return std::noop_coroutine();
}

}  // namespace detail

// Resumes a suspended coroutine later, from whatever calls resume(), unless
// the coroutine was abandoned in the meantime. The awaiter that suspended
// holds the token and calls abandon() from its destructor; both happen on
// the GUI thread.
class ResumeToken {
public:
    explicit ResumeToken(std::coroutine_handle<> handle) : state_(std::make_shared<State>(State {handle})) {}

    // Resumes the coroutine unless abandoned; at most once.
    void resume() const {
        if (!state_->handle) return;
        const auto handle = std::exchange(state_->handle, {});
        handle.resume();
    }
    void abandon() const noexcept { state_->handle = {}; }
    bool pending() const noexcept { return static_cast<bool>(state_->handle); }

private:
    struct State {
        std::coroutine_handle<> handle;
    };
    std::shared_ptr<State> state_;
};

}  // namespace rva::panel
