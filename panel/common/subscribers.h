// The consumers of one kind of news (a sweep put on screen, a state that
// changed), told in the order they subscribed. Single-threaded: the owner
// and its consumers live on one thread (the GUI thread in the program).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rva::panel {

// Ends one consumer's subscription when it goes, or at reset(); may outlive
// what it subscribed to. Move-only.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // The consumer is told nothing more, and what it holds is let go.
    void reset() {
        if (const std::shared_ptr<Entry> entry = entry_.lock()) {
            entry->active = false;
            entry->drop();
        }
        entry_.reset();
    }

    struct Entry {
        virtual ~Entry() = default;
        virtual void drop() = 0;
        bool active = true;
    };
    explicit Subscription(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}

private:
    std::weak_ptr<Entry> entry_;
};

template <class Value>
class Subscribers {
public:
    using Consumer = std::function<void(const Value&)>;

    Subscribers() = default;
    // The consumers stay with the original.
    Subscribers(const Subscribers&) = delete;
    Subscribers& operator=(const Subscribers&) = delete;

    [[nodiscard]] Subscription add(Consumer consumer) {
        std::erase_if(entries_, [](const auto& entry) { return !entry->active; });
        auto entry = std::make_shared<Entry>();
        entry->consumer = std::move(consumer);
        entries_.push_back(entry);
        return Subscription(std::weak_ptr<Subscription::Entry>(entry));
    }

    // Tells every consumer subscribed now. One that subscribes meanwhile
    // hears the next news; one that unsubscribes meanwhile hears no more.
    void tell(const Value& value) const {
        const std::vector<std::shared_ptr<Entry>> entries = entries_;
        for (const auto& entry : entries) {
            if (!entry->active || !entry->consumer) continue;
            // A consumer that ends its own subscription goes on to its end.
            ++entry->calls;
            entry->consumer(value);
            if (--entry->calls == 0 && !entry->active) entry->consumer = nullptr;
        }
    }

private:
    struct Entry : Subscription::Entry {
        void drop() override {
            if (calls == 0) consumer = nullptr;
        }
        Consumer consumer;
        int calls = 0;  // calls under way, one inside another
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace rva::panel
