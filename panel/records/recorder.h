// Recording the displayed trace at the recording interval, timed (in memory,
// for Save and Play) or continuous (every record appended to its file at
// once and made durable), and the Save and Load buttons.
#pragma once

#include "panel_context.h"
#include "panel_controls.h"
#include "limit_verdict.h"
#include "record_file.h"
#include "record_panel.h"
#include "task.h"

#include <functional>
#include <optional>
#include <string>

namespace rva::panel {

// The file dialogs' filter for trace record files.
inline const Presenter::Filter kRecordFilter {{"RVA-236 Files(*.spf)", "*.spf"}};

// The recording interval in milliseconds: RecordInterval seconds, kept
// within the settings window's 0.2 .. 60 s (a state file may hold anything,
// and an interval of 0 would never tick or divide by zero).
int recordIntervalMs(const SettingsRecord& settings);

// Whole seconds between two date values that hold whole seconds.
std::int32_t wholeSecondsBetween(double fromDateValue, double toDateValue);

// The tally as the operator reads it: "Recording: 2 of 40 sweeps failed the
// limit, the first at 14:05:09 (FAIL 81.240MHZ +3.2dB)", or "Recorded: 40
// sweeps judged, all passed the limit"; empty when no sweep was judged.
std::string tallyText(const RecordTally& tally, bool recording);

class Recorder {
public:
    // The verdict of the trace on screen against the limit lines with a
    // role (limitVerdict); without one no sweep is judged.
    using VerdictSource = std::function<LimitVerdict()>;

    // Every reference must outlive the object.
    Recorder(RecordPanel& panel, RunControls& run, PanelContext& context, RecordsState& records,
             VerdictSource verdict = {});

    // cmdRecord: starts a recording while acquisition runs (nothing happens
    // while it is stopped), or stops the one under way.
    void cmdRecord_Click();
    // One TimerPlay tick while recording: takes one record (TraceTime, the
    // reported settings, DisplayTrace) and counts it in the tally when a
    // limit judged it. Takes nothing while the analyzer's adapter is away. A timed recording stops by itself
    // once its time has passed, or when its last slot is filled, and beeps.
    // A continuous recording appends the record to its file and makes it
    // durable; when that fails the recording stops and says why.
    void tick();
    // Stops the recording under way (the Stop caption, or the timed end).
    // After a continuous recording the records of its file are loaded, so
    // that Save and Play act on them.
    void stop();
    // cmdSaveRecord: the records in use, in order, as a new file; an
    // existing file is replaced only once the new one is complete.
    void cmdSaveRecord_Click();
    // cmdLoadRecord: the records of a file replace those in memory (a final
    // partial slot is left out and said so; a file too large for memory is
    // refused); Play is enabled in any case.
    void cmdLoadRecord_Click();

    void abandon() { scope_.abandonAll(); }

private:
    Task<> start();
    // The start of a continuous recording is undone (a dialog cancelled).
    void undoStart();
    void finish(bool reportUnreadableFile);
    // Takes the records of a file into memory; false when it could not be
    // read (said in a message when `reportFailure`).
    bool takeRecordsOf(const std::string& path, bool keepOnEmpty, bool reportFailure);
    // Counts the record just taken in the tally and shows it.
    void judge(const TraceRecord& record);

    RecordPanel& panel_;
    RunControls& run_;
    PanelContext& context_;
    RecordsState& records_;
    VerdictSource verdict_;
    std::optional<RecordAppender> appender_;
    TaskScope scope_;
};

}  // namespace rva::panel
