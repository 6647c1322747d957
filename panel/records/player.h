// Playback of the records held at the recording interval, in an endless
// cycle: replayed as the trace on screen while acquisition is stopped, laid
// over the live trace while it runs. Records held in their file (a loaded
// file) are read one step ahead off the GUI thread and kept in the store,
// so that neither a step nor a redraw waits on the file.
#pragma once

#include "disk_writer.h"
#include "panel_context.h"
#include "panel_controls.h"
#include "record_panel.h"
#include "task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace rva::panel {

class Player {
public:
    // Every reference must outlive the object. The records of a loaded
    // file are read by `disk`, off the GUI thread.
    Player(RecordPanel& panel, SettingControls& settings, DisplayControls& display, PanelContext& context,
           RecordsState& records, DiskWriter& disk);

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
    // Records in their file: a step shows the record read ahead for it,
    // and asks for the next; one not read yet (a slow disk) leaves the step
    // showing nothing, and the next tick tries again. A file that changed
    // on disk (written anew by another program, or another file put in its
    // place) stops playback with "<path> changed on disk"; a read error
    // stops it with the path and the reason.
    void step();
    // The position slider moved to record `index` (0-based) while playback
    // plays: record `index` is shown at once as a step shows it (settings,
    // trace, time stamp; laid over the live trace while acquiring), and
    // playback goes on from it, a whole interval later. An index beyond the
    // records in use means the last. A record of a file not read yet is
    // shown once it is. Does nothing while nothing plays.
    void seek(std::int32_t index);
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
    // Stops playback as the Pause click does.
    void pause();
    // The position slider at record `shown` (the first when it is none of
    // those in use), or disabled when there are none.
    void showPosition(std::int32_t shown);
    // Reads the record at RecordIndex ahead, when the records are in their
    // file and it is neither kept nor known to be past the last; one read
    // at a time.
    void readAhead();
    Task<> read(std::uint64_t generation, std::uint64_t index);
    // The record at RecordIndex: from memory or read ahead (nullopt: not
    // read yet, or, with `pastLast` set, the file holds no such record);
    // `last` is then the last index held.
    std::optional<TraceRecord> recordToShow(bool& pastLast, std::int32_t& last);
    // The record's settings in the controls and its points as the trace on
    // screen.
    void putOnScreen(const TraceRecord& record);
    static SweepRef recordSweep(const TraceRecord& record, SweepOrigin origin);

    RecordPanel& panel_;
    SettingControls& settings_;
    DisplayControls& display_;
    PanelContext& context_;
    RecordsState& records_;
    DiskWriter& disk_;
    // A read ahead is under way.
    bool reading_ = false;
    // The interval Play set, in ms.
    int intervalMs_ = 0;
    // The record at RecordIndex was sought and is not shown yet.
    bool seekPending_ = false;
    // The file was found to hold no record at this index (of that
    // generation of records): the step that meets it starts the cycle
    // again.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pastLast_;
    TaskScope scope_;
};

}  // namespace rva::panel
