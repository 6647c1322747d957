// Tracking-generator mode: the mode button that switches the panel between
// spectrum-analyzer mode and TG mode, the output switch, the level and
// offset boxes with their spin controls, and "Normalize".
//
// What reaches the analyzer for each press (the captions name what the
// next press does):
//
// | From                | Event                       | Sent                                          |
// |---------------------|-----------------------------|-----------------------------------------------|
// | SA mode             | cmdTGMode                   | TGStart                                       |
// | TG mode, output off | cmdTGON                     | TGStart, TGOutput(on), TGSetLevel, TGSetOffset |
// | TG mode, output on  | cmdTGON                     | TGOutput(off)                                 |
// | TG mode             | Enter in a box, spin release | RecallTGSet                                  |
// | TG mode, output on  | cmdNormal                   | TGNormalize                                   |
// | TG mode             | cmdTGMode                   | TGOutput(off), TGExit                         |
//
// Acquisition goes on in either mode. A press takes its texts and state at
// once; its commands follow on the link in the order of the presses, each
// press's commands together, with no acquisition tick in between.
#pragma once

#include "acquisition_timer.h"
#include "panel_context.h"
#include "panel_controls.h"
#include "task.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace rva::panel {

// The two TG boxes with their spin controls.
enum class TGBox { Level, Offset };

class TrackingGenerator {
public:
    static constexpr int kLevelMin = -59, kLevelMax = 0;     // dBm
    static constexpr int kOffsetMin = -99, kOffsetMax = 99;  // kHz

    // Every reference must outlive the object.
    TrackingGenerator(TGControls& controls, SettingControls& settings, RunControls& run, AcquisitionTimer& timer,
                      PanelContext& context);

    // Control-panel load: output off, TG frame disabled, captions "TG Mode"
    // and "ON", level "-50" and offset "0".
    void load();

    void cmdTGMode_Click();
    void cmdTGON_Click();
    void cmdNormal_Click();
    // Enter in txtTGLevel or txtTGOffset: the text is clamped into its
    // range and rewritten as a plain integer, then RecallTGSet.
    void boxEnter(TGBox box);
    // A click on a box's spin control: the number the box shows moves by
    // one within the range; nothing is sent yet.
    void spinClicked(TGBox box, int direction);
    // The mouse button let go of a box's spin control: RecallTGSet.
    void spinReleased(TGBox box);
    // The operator edited a box: its number from now on (nothing is sent).
    void boxTyped(TGBox box, const std::string& text);

    // Sends the TG settings when TG mode is on: TGStart, TGOutput(on) when
    // the output is on, the level, the offset.
    void RecallTGSet();

    // The measurement controls, enabled outside TG mode only.
    void BasicFrameEnable(bool enable);
    void TGFrameEnable(bool enable);

    // Abandons the commands not yet sent (the program is closing).
    void abandon();
    // Presses whose commands have not all been sent yet.
    std::size_t pending() const { return queue_.size() + (sending_ ? 1 : 0); }

private:
    enum class Op { Start, Exit, OutputOn, OutputOff, Level, Offset, Normalize };
    struct Command {
        Op op;
        std::int16_t value = 0;
    };
    void send(std::vector<Command> commands);
    Task<> sendQueued();
    std::int16_t boxNumber(TGBox box) const;
    // The box's number from now on, shown in the box.
    void setBox(TGBox box, const std::string& text);

    TGControls& controls_;
    SettingControls& settings_;
    RunControls& run_;
    AcquisitionTimer& timer_;
    PanelContext& context_;
    std::deque<std::vector<Command>> queue_;
    bool sending_ = false;
    TaskScope scope_;
};

}  // namespace rva::panel
