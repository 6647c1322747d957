// What the control panel's logic reads and writes of its controls. The
// control panel window implements these interfaces over its widgets; tests
// implement them over plain fields. Texts are UTF-8.
//
// Setters never raise the controls' own handlers: when a change made by
// the program must run a handler (a spin control's position change, a
// check box's click), the logic runs it itself. So the same logic runs
// whether a window or a test stands behind the interface.
#pragma once

#include "limit_slots.h"
#include "measurement_state.h"
#include "sweep.h"
#include "sweep_settings.h"
#include "trace.h"

#include <string>
#include <vector>

namespace rva::panel {

// The three selectors of the frame "Basic Funtion".
enum class Selector { Span, RefLevel, Rbw };
// The spin controls of that frame.
enum class Spin { CenterFreq, Span, RefLevel, Rbw };

// `Frame1`: txtCenterFreq, cboSpan, cboRefLevel, cboRBW and the four spin
// controls updCenterFreq, updSpan, updRefLevel, updRBW.
//
// They show MeasurementState::Measure and the spin positions the logic
// keeps; what the operator types, chooses or clicks reaches the logic as
// events (SettingApply), and the logic never reads a control back.
class SettingControls {
public:
    virtual ~SettingControls() = default;

    virtual void setCenterText(const std::string& text) = 0;
    // The operator's cursor is in txtCenterFreq.
    virtual bool centerHasFocus() const = 0;

    // Shows `text`: the list entry that reads so when the list holds one
    // (so that the chosen entry always is the text shown), else the text
    // alone with no entry chosen ("Combo1" before the first report).
    virtual void setSelectorText(Selector selector, const std::string& text) = 0;
    // Fills a selector's list (first activation); the text shown stays.
    virtual void setSelectorItems(Selector selector, const std::vector<std::string>& items) = 0;

    // Shows a spin control's position (already within its range), without
    // raising its handlers.
    virtual void setPosition(Spin spin, int position) = 0;

    // updRBW (and the choice of an RBW from cboRBW): shows
    // MeasurementState::RbwSelectable (see showRbwSelectable()).
    virtual void setRbwArrowsEnabled(bool enabled) = 0;
};

// Shows the four settings of `measure` in their controls.
void showMeasure(SettingControls& controls, const MeasureSetting& measure);

// Whether the RBW can be chosen, kept in the state and shown by its controls.
inline void showRbwSelectable(SettingControls& controls, MeasurementState& state, bool selectable) {
    state.RbwSelectable = selectable;
    controls.setRbwArrowsEnabled(selectable);
}

// How the analyzer link looks to the operator.
enum class LinkState {
    Idle,          // not acquiring, nothing known against the link
    Live,          // acquiring, frames arrive
    Waiting,       // a frame is overdue
    NotAnswering,  // the analyzer did not answer: the trace shown is not live
    Unplugged,     // the adapter was pulled out during acquisition; it goes
                   // on by itself when the adapter is back
    PortProblem,   // the configured port could not be opened
};

// The trace on screen is a live one in this link state (one that cannot be
// opened shows no trace that could be taken for live).
constexpr bool traceLiveIn(LinkState state) {
    return state != LinkState::NotAnswering && state != LinkState::Unplugged;
}

// cmdStart, cmdAVG, cmdFreeze, the acquisition timer Timer1 and the link
// status the main window shows. The captions of cmdStart and cmdAVG follow
// the states TraceRunning and AverageOn, to which the window subscribes.
class RunControls {
public:
    virtual ~RunControls() = default;

    virtual void focusStart() = 0;

    // Timer1: an interval of 0 stops it; any other starts it afresh with
    // that interval. Each tick calls the acquisition's Timer1_Timer.
    virtual void setTimer1Interval(int ms) = 0;

    // The status line: `text` says what the state means for the operator
    // (empty for none).
    virtual void showLink(LinkState state, const std::string& text) = 0;

    // The busy pointer: shown while at least one holder holds it.
    virtual void holdBusy() = 0;
    virtual void releaseBusy() = 0;
};

// The marker frame `fraMaker`: chkMKR(i), txtMKR(i), updMKR(i), cboMKR(i),
// i = 0..4 for markers 1..5.
// They show MeasurementState::Markers; what the operator does reaches the
// logic as events (Markers).
class MarkerPanel {
public:
    virtual ~MarkerPanel() = default;
    virtual void setMarkerOn(int i, bool on) = 0;
    virtual void setMarkerText(int i, const std::string& text) = 0;
    // Fills cboMKR(i) with "NONE", "1".."5" and shows "NONE".
    virtual void resetReferences() = 0;
    // Puts updMKR(i) back to position 0.
    virtual void resetStep(int i) = 0;
};

// The controls whose enabled state the mode decides.
enum class TGControl {
    // The TG frame, in the order TGFrameEnable sets them.
    Normal,
    OnOff,
    LevelSpin,
    OffsetSpin,
    LevelBox,
    OffsetBox,
    // The measurement controls of the frame "Basic Funtion" (the RBW ones
    // through SettingControls::setRbwArrowsEnabled).
    CenterFreq,
    Span,
    RefLevel,
    CenterFreqSpin,
    SpanSpin,
    RefLevelSpin,
};

// cmdTGMode, cmdTGON and the boxes txtTGLevel and txtTGOffset, as the
// logic sees them.
class TGControls {
public:
    virtual ~TGControls() = default;
    virtual void setTGModeCaption(const std::string& caption) = 0;
    virtual void setTGOutputCaption(const std::string& caption) = 0;
    // Show MeasurementState::TGLevel and TGOffset.
    virtual void setTGLevelText(const std::string& text) = 0;
    virtual void setTGOffsetText(const std::string& text) = 0;
    virtual void setTGControlEnabled(TGControl control, bool enabled) = 0;
};

// The display window as the panel's logic uses it.
class DisplayControls {
public:
    virtual ~DisplayControls() = default;
    // DrawGrid and then DrawTrace on the display window, after clearing it
    // when clearFirst.
    virtual void redraw(bool clearFirst) = 0;
    virtual void setBaseColor(Color color) = 0;
    // Paints the five marker pictures on `background` in `markerColor`.
    virtual void makeMarkers(Color background, Color markerColor) = 0;
};

// The whole control panel as its logic sees it.
class ControlPanelView : public SettingControls,
                         public RunControls,
                         public MarkerPanel,
                         public DisplayControls,
                         public LimitPanel,
                         public TGControls {};

// Holds the busy pointer for as long as it lives (a handler's duration,
// across its waits).
class BusyHold {
public:
    explicit BusyHold(RunControls& controls) : controls_(&controls) { controls_->holdBusy(); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    ~BusyHold() { controls_->releaseBusy(); }

private:
    RunControls* controls_;
};

}  // namespace rva::panel
