// The frequency, span, reference-level and RBW controls of the frame
// "Basic Funtion": stepping them, choosing from their lists, sending a
// changed setting and confirming it, and showing what the analyzer reports
// with every sweep. The analyzer is the master of its settings: the panel
// sends only what the operator changes and always shows what the analyzer
// last reported.
#pragma once

#include "acquisition_timer.h"
#include "panel_context.h"
#include "panel_controls.h"
#include "sweep.h"
#include "task.h"

#include <array>
#include <functional>

namespace rva::panel {

class SettingApply {
public:
    // Every reference must outlive the object.
    SettingApply(SettingControls& controls, RunControls& run, AcquisitionTimer& timer, PanelContext& context);

    // --- Events of the controls.

    // A mouse button went down on one of the four spin controls (or an
    // arrow key was pressed on it): the tick stops showing reported
    // settings until the click has been applied (EditPending).
    void spinPressed();
    // A spin control's position changed (by a click, or through
    // setSpinPosition).
    void positionChanged(Spin spin, int position);
    // The operator edited txtCenterFreq: its number is the centre from now
    // on (the box shows the text as typed).
    void centerTyped(const std::string& text);
    // An up or down click on a spin control, after its position changed:
    // sends the setting (ApplyCenterFreq, ApplySpan, ApplyRefLevel, ApplyRBW).
    void spinClicked(Spin spin);
    // Enter in txtCenterFreq: the text becomes its number with three
    // decimals, the keyboard focus moves to Start and the centre is sent.
    void centerEnter();
    // A centre set from elsewhere (a remote client): shown with three
    // decimals and sent as Enter sends it, the focus left where it is, and
    // also while acquisition is stopped: a client's setting must reach the
    // analyzer before its next sweep, where the operator's waits for Start.
    void centerSet(double mhz);
    // An entry set from elsewhere, as entryChosen, sent in either state
    // (the RBW in zero span only).
    void entrySet(Selector selector, int index);
    // An entry chosen from a selector's list, with the mouse or the keys:
    // acts exactly like stepping the arrows to that entry. The RBW can be
    // chosen only while its arrows are enabled (zero span).
    void entryChosen(Selector selector, int index);
    // A centre and a span chosen together on the display (a band dragged
    // or set, a span step around the pointer, a marker put in the centre;
    // spanCode a code of kSpanNames): both texts change at once. While acquiring, each of
    // the two that differs from what the analyzer reports is sent as Enter
    // in CENTER and a span entry send it, the centre first, with no
    // acquisition tick in between; a view chosen while one is on its way
    // is sent when that one is done. While stopped only the texts change,
    // as typing does, and nothing is sent.
    void viewChosen(double centerMHz, int spanCode);

    // --- Procedures.

    // Sets a spin control's position as program code does, kept within
    // its range: its position-change handler runs when the position really
    // changes.
    void setSpinPosition(Spin spin, int position);
    int position(Spin spin) const { return positions_[static_cast<std::size_t>(spin)]; }
    // Copies the centre frequency, span, reference level and RBW of the
    // last frame into the controls (the centre only while the operator is
    // not typing in it).
    void ShowMeasureSetting();

    // Send a changed setting and wait until the analyzer confirms it.
    // Each holds the acquisition timer stopped while it talks to the
    // analyzer, and clears EditPending at its end. The operator's changes
    // are sent while acquiring only; a remote client's always.
    enum class SendWhen { Acquiring, Always };
    Task<> ApplyCenterFreq(SendWhen when = SendWhen::Acquiring);
    Task<> ApplySpan(SendWhen when = SendWhen::Acquiring);
    Task<> ApplyRefLevel(SendWhen when = SendWhen::Acquiring);
    Task<> ApplyRBW(SendWhen when = SendWhen::Acquiring);

    // Abandons the applies under way (the program is closing).
    void abandon() { scope_.abandonAll(); }
    // Applies under way.
    std::size_t pending() const { return scope_.size(); }

private:
    // Waits 200 ms, then fetches until the analyzer reports what `agrees`
    // looks for, at most six sweeps (kWindowSettle).
    Task<> settleCheck(std::function<bool()> agrees);
    void choose(Selector selector, int index, SendWhen when);
    // Sends the view last chosen, and again while another is chosen
    // meanwhile.
    Task<> sendViews();
    Task<> apply(Spin spin, SendWhen when = SendWhen::Acquiring);
    bool sends(SendWhen when) const { return when == SendWhen::Always || context_.state.TraceRunning; }
    // The centre from now on, shown in txtCenterFreq.
    void setCenter(CenterSetting center);
    MeasureSetting& measure() { return context_.state.Measure; }

    SettingControls& controls_;
    RunControls& run_;
    AcquisitionTimer& timer_;
    PanelContext& context_;
    TaskScope scope_;
    // The positions of updCenterFreq, updSpan, updRefLevel and updRBW.
    std::array<int, 4> positions_ {};
    // The centre as last entered or shown in the box: a typed text that is
    // no frequency goes back to it.
    CenterSetting entered_;
    bool typing_ = false;
    // A view chosen on the display waits to be sent; sendViews is under way.
    bool viewWanted_ = false;
    bool viewSending_ = false;
};

}  // namespace rva::panel
