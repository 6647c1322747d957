// The control panel frmMain behind its widgets: start-up and shutdown, and
// the units that handle its controls (the acquisition, the setting
// controls, the markers, the limit slots, the tracking generator). The window builds the controls,
// implements ControlPanelView over them and forwards their events to the
// units; everything decided is decided here, without a window.
#pragma once

#include "acquisition.h"
#include "acquisition_timer.h"
#include "display_actions.h"
#include "limit_slots.h"
#include "markers.h"
#include "panel_context.h"
#include "panel_controls.h"
#include "port_watch.h"
#include "setting_apply.h"
#include "tracking_generator.h"

#include <string>

namespace rva::panel {

class ControlPanelLogic {
public:
    // `view` and `context` must outlive the logic.
    ControlPanelLogic(ControlPanelView& view, PanelContext context);
    ~ControlPanelLogic();
    ControlPanelLogic(const ControlPanelLogic&) = delete;
    ControlPanelLogic& operator=(const ControlPanelLogic&) = delete;

    // Start-up, first stage: buffers cleared, the operation state file read
    // (an unreadable one is reported and the defaults used), the control
    // texts restored, colours and scales set, the empty graticule drawn.
    void load();
    // Start-up, second stage, on the first activation only: the selector
    // lists filled, the limit selectors refreshed, the focus on Start, and
    // the library moved to the configured port unless another application
    // holds it. Whether one does is asked without holding up the window:
    // the port is moved (or the status line and a message box say it is
    // taken) when the answer comes.
    void activate();

    // Closing the panel (its window, the main window): acquisition ends,
    // nothing further is shown, and the operation state file is written
    // once. A save that fails is reported with the file and the reason.
    void close();
    // The panel's Quit button: as close().
    void cmdQuit_Click() { close(); }
    // The main window's "&Quit": end without writing the state file.
    void skipSaving() { skipSave_ = true; }
    bool closed() const { return closed_; }

    // Moves the library to `port` (the settings window's OK); when the port
    // cannot be opened the status line says why.
    void selectPort(int port);

    // cboHold: the held traces start afresh in the chosen mode (an index
    // of kHoldModeNames), and the display is redrawn.
    void holdChosen(int index);

    // Abandons every handler still waiting (the window is going away).
    void abandon();

    // The drawing's view of the limit slots and the link.
    const LimitSlots& limits() const { return limits_; }
    LimitSlots& limits() { return limits_; }
    bool traceLive() const { return traceLiveIn(acquisition_.linkState()); }

    Acquisition& acquisition() { return acquisition_; }
    SettingApply& settings() { return settings_; }
    Markers& markers() { return markers_; }
    DisplayActions& display() { return display_; }
    TrackingGenerator& trackingGenerator() { return tg_; }
    AcquisitionTimer& timer() { return timer_; }
    PortWatch& portWatch() { return port_; }
    PanelContext& context() { return context_; }

private:
    void saveOperationOnce();
    Task<> openConfiguredPort(int port);
    Task<> selectAndExplain(int port);
    // After the library was moved to `port`: the status line says why it
    // did not open, or no longer that it could not.
    Task<> explainOpening(int port, bool opened);

    ControlPanelView& view_;
    PanelContext context_;
    AcquisitionTimer timer_;
    SettingApply settings_;
    PortWatch port_;
    Acquisition acquisition_;
    Markers markers_;
    DisplayActions display_;
    TrackingGenerator tg_;
    LimitSlots limits_;
    TaskScope scope_;
    bool skipSave_ = false;
    bool saved_ = false;
    bool closed_ = false;
};

}  // namespace rva::panel
