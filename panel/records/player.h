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
    // A record picked for a look (a waterfall row). While acquisition is
    // stopped and nothing is recorded it is shown as replay shows it,
    // without playback: its settings in the controls (nothing is sent to
    // the analyzer), its points as the trace on screen in the play colour,
    // and the banner its time; it is published as a picked record, which
    // the Measure window measures and the waterfall takes no row of.
    // While acquiring or recording it is only a view: laid over the live
    // trace in the play colour with its settings and time beside it, until
    // showLive(); no setting, no sweep and no record changes.
    void showRecord(const TraceRecord& record);
    // The waterfall went back to live: a record laid over the live trace
    // goes.
    void showLive();

private:
    // The record's settings in the controls and its points as the trace on
    // screen.
    void putOnScreen(const TraceRecord& record);
    static SweepRef recordSweep(const TraceRecord& record, SweepOrigin origin);

    RecordPanel& panel_;
    SettingControls& settings_;
    DisplayControls& display_;
    PanelContext& context_;
    RecordsState& records_;
};

}  // namespace rva::panel
