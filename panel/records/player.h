// Playback of the records in memory at the recording interval, in an
// endless cycle: replayed as the trace on screen while acquisition is
// stopped, laid over the live trace while it runs.
#pragma once

#include "panel_context.h"
#include "panel_controls.h"
#include "record_panel.h"

namespace rva::panel {

class Player {
public:
    // Every reference must outlive the object.
    Player(RecordPanel& panel, SettingControls& settings, DisplayControls& display, PanelContext& context,
           RecordsState& records);

    // cmdPlayRecord: "Play" starts playback (Record, Load and Save
    // disabled; it continues after the record last shown), "Pause" stops
    // it. While acquisition is stopped the trace is then drawn in the play
    // colour.
    void cmdPlayRecord_Click();
    // One TimerPlay tick while not recording. Replay (acquisition stopped):
    // the next record in use becomes the trace on screen with its settings
    // in the controls (nothing is sent to the analyzer), and the display is
    // redrawn; after the last record one step shows nothing, then record 0
    // follows. Overlay (acquisition running): the next record in use
    // becomes PlayTrace for the next acquisition tick to draw; after the
    // last record comes record 0. A record not in use starts the cycle
    // again. With no records nothing happens.
    void step();
    // Shows one record as replay shows it, without playback: its settings
    // in the controls (nothing is sent to the analyzer), its points as the
    // trace on screen in the play colour, and the display redrawn. The
    // waterfall's picked row comes here; it is shown as no new sweep: the
    // Measure window measures it, the waterfall gets no row.
    void showRecord(const TraceRecord& record);

private:
    // The record's settings in the controls and its points as the trace on
    // screen.
    void putOnScreen(const TraceRecord& record);

    RecordPanel& panel_;
    SettingControls& settings_;
    DisplayControls& display_;
    PanelContext& context_;
    RecordsState& records_;
};

}  // namespace rva::panel
