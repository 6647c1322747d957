/*
 * Handles the tracking-generator controls and queues the analyzer commands that follow from them.
 * A handler updates the shared measurement state and the captions at once, then passes send() one
 * batch of commands with their numbers already fixed. A single coroutine, sendQueued(), drains the
 * batches in order while acquisition ticks are paused. The panel therefore shows the new state
 * before the analyzer has received it.
 */
#include "tracking_generator.h"

#include "text_rules.h"

#include <algorithm>
#include <utility>

namespace rva::panel {

namespace {

constexpr const char* kTGModeCaption = "TG Mode";
constexpr const char* kSAModeCaption = "SA  Mode";
constexpr const char* kOutputOnCaption = "ON";
constexpr const char* kOutputOffCaption = "OFF";
constexpr const char* kInitialLevel = "-50";
constexpr const char* kInitialOffset = "0";

}  // namespace

TrackingGenerator::TrackingGenerator(TGControls& controls, SettingControls& settings, RunControls& run,
                                     AcquisitionTimer& timer, PanelContext& context)
    : controls_(controls),
      settings_(settings),
      run_(run),
      timer_(timer),
      context_(context) {}

void TrackingGenerator::load() {
    context_.state.TGOutputOn = false;
    controls_.setTGModeCaption(kTGModeCaption);
    controls_.setTGOutputCaption(kOutputOnCaption);
    setBox(TGBox::Level, kInitialLevel);
    setBox(TGBox::Offset, kInitialOffset);
    TGFrameEnable(false);
}

void TrackingGenerator::TGFrameEnable(bool enable) {
    for (TGControl c : {TGControl::Normal, TGControl::OnOff, TGControl::LevelSpin, TGControl::OffsetSpin,
                        TGControl::LevelBox, TGControl::OffsetBox})
        controls_.setTGControlEnabled(c, enable);
}

void TrackingGenerator::BasicFrameEnable(bool enable) {
    for (TGControl c : {TGControl::CenterFreq, TGControl::Span, TGControl::RefLevel, TGControl::CenterFreqSpin,
                        TGControl::SpanSpin, TGControl::RefLevelSpin})
        controls_.setTGControlEnabled(c, enable);
    // Leaving TG mode gives the RBW controls back whatever the span: an RBW
    // chosen outside zero span is not sent, and the next sweep shows the
    // analyzer's own again. The zero-span rule holds again from the next
    // change of the span.
    showRbwSelectable(settings_, context_.state, enable);
}

std::int16_t TrackingGenerator::boxNumber(TGBox box) const {
    const MeasurementState& st = context_.state;
    // Reads the number kept in the state, not the control's text, so an edit counts only once
    // boxTyped() has recorded it.
    return roundToInt16((box == TGBox::Level ? st.TGLevel : st.TGOffset).value);
}

// Changes made by the program go through here to keep state and control in step; boxTyped() alone
// updates only the state.
void TrackingGenerator::setBox(TGBox box, const std::string& text) {
    boxTyped(box, text);
    box == TGBox::Level ? controls_.setTGLevelText(text) : controls_.setTGOffsetText(text);
}

void TrackingGenerator::boxTyped(TGBox box, const std::string& text) {
    MeasurementState& st = context_.state;
    (box == TGBox::Level ? st.TGLevel : st.TGOffset) = TypedNumber::typed(text);
}

void TrackingGenerator::cmdTGMode_Click() {
    MeasurementState& st = context_.state;
    st.TGModeOn = !st.TGModeOn;
    if (st.TGModeOn) {
        controls_.setTGModeCaption(kSAModeCaption);
        send({{Op::Start}});
        TGFrameEnable(true);
        BasicFrameEnable(false);
    } else {
        // One batch, so no other press can put a command between switching the output off and
        // leaving the mode. OutputOff is sent whether or not the output was on.
        send({{Op::OutputOff}, {Op::Exit}});
        controls_.setTGModeCaption(kTGModeCaption);
        // Without this, RecallTGSet() would switch the output on again after the next entry into
        // TG mode.
        st.TGOutputOn = false;
        controls_.setTGOutputCaption(kOutputOnCaption);
        TGFrameEnable(false);
        BasicFrameEnable(true);
    }
}

void TrackingGenerator::cmdTGON_Click() {
    MeasurementState& st = context_.state;
    const bool wasOn = st.TGOutputOn;
    st.TGOutputOn = !wasOn;
    if (wasOn) {
        controls_.setTGOutputCaption(kOutputOnCaption);
        send({{Op::OutputOff}});
    } else {
        controls_.setTGOutputCaption(kOutputOffCaption);
        // The level and offset are read now, so edits made while this batch waits do not alter it.
        send({{Op::Start},
              {Op::OutputOn},
              {Op::Level, boxNumber(TGBox::Level)},
              {Op::Offset, boxNumber(TGBox::Offset)}});
    }
}

void TrackingGenerator::cmdNormal_Click() {
    if (context_.state.TGOutputOn) send({{Op::Normalize}});
}

void TrackingGenerator::boxEnter(TGBox box) {
    const bool level = box == TGBox::Level;
    const int lowest = level ? kLevelMin : kOffsetMin;
    const int highest = level ? kLevelMax : kOffsetMax;
    const MeasurementState& st = context_.state;
    // Reads the state afresh at each use, because setBox() replaces the number between the checks
    // below.
    auto number = [&] { return (level ? st.TGLevel : st.TGOffset).value; };
    if (number() > highest) setBox(box, std::to_string(highest));
    if (number() < lowest) setBox(box, std::to_string(lowest));
    // Rounding comes after clamping and cannot leave the range, whose ends are integers: a level
    // of -72.6 has already become -59 here.
    setBox(box, std::to_string(roundHalfEven(number())));
    RecallTGSet();
}

void TrackingGenerator::spinClicked(TGBox box, int direction) {
    const bool level = box == TGBox::Level;
    const int lowest = level ? kLevelMin : kOffsetMin;
    const int highest = level ? kLevelMax : kOffsetMax;
    // A direction of zero or less counts as down. The sum is formed as int, so it cannot overflow
    // int16, and then clamped: a level of 0 clicked up gives 1, which goes back to 0.
    const std::int64_t moved = std::clamp<std::int64_t>(boxNumber(box) + (direction > 0 ? 1 : -1), lowest, highest);
    setBox(box, std::to_string(moved));
}

// Clicks change only the box, so a series of steps reaches the analyzer as one batch with the
// final number.
void TrackingGenerator::spinReleased(TGBox) { RecallTGSet(); }

void TrackingGenerator::RecallTGSet() {
    const MeasurementState& st = context_.state;
    if (!st.TGModeOn) return;
    std::vector<Command> commands {{Op::Start}};
    // With the output off, the level and offset are still sent, but the output is not switched on.
    if (st.TGOutputOn) commands.push_back({Op::OutputOn});
    commands.push_back({Op::Level, boxNumber(TGBox::Level)});
    commands.push_back({Op::Offset, boxNumber(TGBox::Offset)});
    send(std::move(commands));
}

void TrackingGenerator::send(std::vector<Command> commands) {
    queue_.push_back(std::move(commands));
    // A running sendQueued() finds the new batch in its own loop; a second coroutine would mix its
    // commands with those of the first.
    if (!sending_) scope_.spawn(sendQueued());
}

Task<> TrackingGenerator::sendQueued() {
    // Cleared however the sending ends, also when it is abandoned.
    struct Sending {
        bool& flag;
        explicit Sending(bool& f) : flag(f) { flag = true; }
        ~Sending() { flag = false; }
    } sending(sending_);
    BusyHold busy(run_);
    // No acquisition tick runs between the commands of a press.
    AcquisitionTimer::Pause pause(timer_);
    InstrumentFacade& facade = context_.facade;
    // Batches queued during a co_await are taken here too, under the same hold and pause, so
    // acquisition resumes only when the queue is empty.
    while (!queue_.empty()) {
        // Moved out before the first co_await, so abandon() can clear the queue without destroying
        // the commands being walked. From here pending() counts this batch through sending_.
        const std::vector<Command> commands = std::move(queue_.front());
        queue_.pop_front();
        for (const Command& c : commands) {
            switch (c.op) {
            case Op::Start:
                co_await facade.TGStart();
                break;
            case Op::Exit:
                co_await facade.TGExit();
                break;
            case Op::OutputOn:
                co_await facade.TGOutput(true);
                break;
            case Op::OutputOff:
                co_await facade.TGOutput(false);
                break;
            case Op::Level:
                co_await facade.TGSetLevel(c.value);
                break;
            case Op::Offset:
                co_await facade.TGSetOffset(c.value);
                break;
            case Op::Normalize:
                co_await facade.TGNormalize();
                break;
            }
        }
    }
}

void TrackingGenerator::abandon() {
    // Drops the waiting batches only; the one being sent has already left the queue and ends with
    // its coroutine in abandonAll().
    queue_.clear();
    scope_.abandonAll();
}

}  // namespace rva::panel
