// The control panel as plain fields, for tests of its logic without a
// window, and a link whose calls the test lets through one by one.
#pragma once

#include "control_panel_logic.h"
#include "link_executor.h"
#include "manual_dispatcher.h"

#include <array>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace rvatest {

using namespace rva::panel;

// Records what the panel logic does to its view. The calls end in public fields or counters that a
// test reads afterwards, and a test sets fields such as center or centerFocus to play the
// operator. watch() and watchStates() tie the view to published sweeps and run states, so they
// have to be called before the changes they are to catch. HeldLink gives the same control over
// library calls: submit() queues a call, release() runs the oldest one and posts its completion to
// the dispatcher, so a completion never runs inside release() itself unless the dispatcher does
// so.
class FakePanelView : public ControlPanelView {
public:
    // Frame1.
    std::string center = "80.000";
    bool centerFocus = false;
    std::map<Selector, std::string> shown {
        {Selector::Span, "Combo1"}, {Selector::RefLevel, "cboRefLevel"}, {Selector::Rbw, "Combo1"}};
    std::map<Selector, std::vector<std::string>> items;
    std::map<Spin, int> positions {{Spin::CenterFreq, 0}, {Spin::Span, 0}, {Spin::RefLevel, 0}, {Spin::Rbw, 0}};
    bool rbwEnabled = true;
    // Run controls.
    bool running = false;
    bool averaging = false;
    bool startFocused = false;
    int interval = 0;
    LinkState link = LinkState::Idle;
    std::string linkText;
    int busy = 0;
    // The highest value busy has reached. Two holds and one release leave busy at 1 and busyPeak
    // at 2, so a test can tell that work overlapped after it has ended.
    int busyPeak = 0;
    // Markers.
    std::array<bool, 5> on {};
    std::array<std::string, 5> markers {};
    std::array<std::string, 5> references {"NONE", "NONE", "NONE", "NONE", "NONE"};
    std::array<int, 5> stepResets {};
    // Display.
    int redraws = 0;
    // Counted within redraws as well, so redraws minus clearingRedraws gives the redraws that kept
    // the old picture.
    int clearingRedraws = 0;
    // The sweeps published as put on screen, oldest first (once watch()ed).
    std::vector<SweepValue> sweeps;
    // The callback writes through this, so the view must stay at its address while subscribed.
    // Watching again replaces the earlier subscription.
    void watch(SweepPublisher& publisher) {
        watching_ = publisher.subscribe([this](const SweepRef& sweep) { sweeps.push_back(*sweep); });
    }
    SweepPublisher::Subscription watching_;
    // cmdStart's and cmdAVG's captions follow the states, as the window's do.
    void watchStates(MeasurementState& st) {
        // The current values are copied first, so the fields are right before the first change is
        // reported.
        running = st.TraceRunning;
        averaging = st.AverageOn;
        // Dropping the old subscriptions keeps a second call, as when a fixture builds its logic
        // anew, from adding to them.
        states_.clear();
        states_.push_back(st.TraceRunning.subscribe([this](bool r) { running = r; }));
        states_.push_back(st.AverageOn.subscribe([this](bool a) { averaging = a; }));
    }
    std::vector<Subscription> states_;
    Color baseColor = 0;
    int markerPaints = 0;
    // Limits.
    std::array<bool, 2> limitsOn {};
    std::array<std::vector<std::string>, 2> limitChoices {};
    std::array<std::string, 2> limitShown {"NONE", "NONE"};
    // Tracking generator.
    std::string tgModeCaption = "TG Mode";
    std::string tgOutputCaption = "ON";
    std::string tgLevel = "-50";
    std::string tgOffset = "0";
    // A control the logic has not set yet has no entry, and reading it with [] adds one that says
    // false.
    std::map<TGControl, bool> enabled;

    void setCenterText(const std::string& text) override { center = text; }
    bool centerHasFocus() const override { return centerFocus; }
    void setSelectorText(Selector s, const std::string& text) override { shown[s] = text; }
    void setSelectorItems(Selector s, const std::vector<std::string>& list) override { items[s] = list; }
    void setPosition(Spin s, int p) override {
        const auto [low, high] = range(s);
        // Out of range positions are clamped, not refused: 20 for Span is stored as 15, -1 as 0.
        positions[s] = std::clamp(p, low, high);
    }
    void setRbwArrowsEnabled(bool enabled) override { rbwEnabled = enabled; }

    void focusStart() override {
        startFocused = true;
        centerFocus = false;
    }
    // A negative interval is stored as 0, the value tests read as no ticks.
    void setTimer1Interval(int ms) override { interval = ms < 0 ? 0 : ms; }
    int timer1Interval() const { return interval; }
    void showLink(LinkState state, const std::string& text) override {
        link = state;
        linkText = text;
    }
    void holdBusy() override { busyPeak = std::max(busyPeak, ++busy); }
    void releaseBusy() override { --busy; }

    // at() throws for an index outside 0..4. A negative one becomes a huge size_t and throws too.
    void setMarkerOn(int i, bool value) override { on.at(std::size_t(i)) = value; }
    void setMarkerText(int i, const std::string& text) override { markers.at(std::size_t(i)) = text; }
    void resetReferences() override { references.fill("NONE"); }
    void resetStep(int i) override { ++stepResets.at(std::size_t(i)); }

    void redraw(bool clearFirst) override {
        ++redraws;
        if (clearFirst) ++clearingRedraws;
    }
    void setBaseColor(Color c) override { baseColor = c; }
    void makeMarkers(Color, Color) override { ++markerPaints; }

    void showSlot(int slot, bool on, const std::string& selection) override {
        limitsOn.at(static_cast<std::size_t>(slot)) = on;
        limitShown.at(static_cast<std::size_t>(slot)) = selection;
    }
    void setChoices(int slot, const std::vector<std::string>& choices) override {
        limitChoices.at(std::size_t(slot)) = choices;
        // A new list shows its first entry, and an empty list shows no text, whatever was selected
        // before.
        limitShown.at(std::size_t(slot)) = choices.empty() ? "" : choices.front();
    }

    void setTGModeCaption(const std::string& caption) override { tgModeCaption = caption; }
    void setTGOutputCaption(const std::string& caption) override { tgOutputCaption = caption; }
    void setTGLevelText(const std::string& text) override { tgLevel = text; }
    void setTGOffsetText(const std::string& text) override { tgOffset = text; }
    void setTGControlEnabled(TGControl control, bool on) override { enabled[control] = on; }

private:
    static std::pair<int, int> range(Spin s) {
        switch (s) {
        case Spin::CenterFreq:
            return {-1000000, 1000000};
        case Spin::Span:
            return {0, 15};
        case Spin::RefLevel:
            return {0, 5};
        case Spin::Rbw:
            // Rbw leaves the switch for the return below it, which also gives the function a
            // result for a value outside the enumeration.
            break;
        }
        return {0, 3};
    }
};

// Runs each library call when the test lets it: at once while not held,
// else one by one through release(). `done` goes through the dispatcher as
// on the real link.
class HeldLink : public LinkExecutor {
public:
    HeldLink(LibraryBinding& library, Dispatcher& gui) : library_(library), gui_(gui) {}

    JobId submit(Call call, std::function<void()> done) override {
        const JobId id = nextId_++;
        queue_.push_back({id, std::move(call), std::move(done)});
        // While not held, the call has already run when submit() returns, so withdraw() on that id
        // finds nothing. Calls left over from a held phase run first, in order.
        if (!held) releaseAll();
        return id;
    }
    // Removes a call that has not run yet. Its completion is dropped with it and never posted.
    // False means the call has run, was withdrawn before or never existed.
    bool withdraw(JobId job) override {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->id == job) {
                queue_.erase(it);
                ++withdrawn;
                return true;
            }
        }
        return false;
    }
    // Runs the next waiting call. False when none waits.
    bool release() {
        if (queue_.empty()) return false;
        // The job leaves the queue before its call runs, so a call that submits or withdraws
        // others does not disturb it.
        auto job = std::move(queue_.front());
        queue_.pop_front();
        job.call(library_);
        gui_.post(std::move(job.done));
        return true;
    }
    void releaseAll() {
        // Calls submitted by a running call are taken in the same loop.
        while (release()) {
        }
    }
    std::size_t waiting() const { return queue_.size(); }

    bool held = false;
    int withdrawn = 0;

private:
    struct Job {
        JobId id;
        Call call;
        std::function<void()> done;
    };
    LibraryBinding& library_;
    Dispatcher& gui_;
    std::deque<Job> queue_;
    // Ids start at 1 and only grow, so a withdrawn id is not given out again.
    JobId nextId_ = 1;
};

}  // namespace rvatest
