// A state of the program's logic (acquiring, recording, playback, TG mode)
// that tells its subscribers each time it changes, so that what shows it
// (a caption, a status line, a remote client) follows the state and never
// has to be read back.
#pragma once

#include "subscribers.h"

#include <utility>

namespace rva::panel {

template <class T>
class Observed {
public:
    Observed() = default;
    Observed(T value) : value_(std::move(value)) {}  // NOLINT: a state reads as its value
    // A copy (of the whole measurement state, for a picture drawn aside)
    // has the value and no subscribers.
    Observed(const Observed& other) : value_(other.value_) {}
    // Takes the other's value as a change of this state.
    Observed& operator=(const Observed& other) {
        set(other.value_);
        return *this;
    }
    Observed& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT: reads as its value

    // A new value is kept, then told to every subscriber; the same value
    // again tells nobody. A subscriber that changes the state from inside
    // its call is told again at once, inside.
    void set(T value) {
        if (value == value_) return;
        value_ = std::move(value);
        subscribers_.tell(value_);
    }

    // `consumer` hears every change from now on, with the new value; it is
    // not called for the value the state has now.
    [[nodiscard]] Subscription subscribe(typename Subscribers<T>::Consumer consumer) {
        return subscribers_.add(std::move(consumer));
    }

    friend bool operator==(const Observed& a, const T& b) { return a.value_ == b; }

private:
    T value_ {};
    Subscribers<T> subscribers_;
};

}  // namespace rva::panel
