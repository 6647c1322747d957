// Recording the displayed trace at the recording interval, timed (in memory,
// for Save and Play) or continuous (every record handed at once to the disk
// writer, which appends it to the recording's file and makes it durable),
// and the Save and Load buttons. No file is written on the GUI thread.
#pragma once

#include "disk_writer.h"
#include "limit_verdict.h"
#include "panel_context.h"
#include "panel_controls.h"
#include "record_file.h"
#include "record_panel.h"
#include "task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What the status line says of the recording under way, or of the last
// one once it has ended: "Recording: 37 records, 00:01:12", "Recorded: 1
// record, 01:00:00" (hours, minutes and seconds elapsed since its start;
// the hours grow past 99).
std::string recordingStatusText(std::int32_t records, std::int32_t elapsedSeconds, bool recording);

class Recorder {
public:
    // The verdict of the trace on screen against the limit lines with a
    // role (limitVerdict); without one no sweep is judged.
    using VerdictSource = std::function<LimitVerdict()>;

    // Every reference must outlive the object. Files are written by
    // `writer`; its `done` functions come back through the context's
    // dispatcher.
    Recorder(RecordPanel& panel, RunControls& run, PanelContext& context, RecordsState& records, DiskWriter& writer,
             VerdictSource verdict = {});
    ~Recorder();

    // cmdRecord: starts a recording while acquisition runs (nothing happens
    // while it is stopped), or stops the one under way. A continuous
    // recording creates its file new (answering Yes to replace a file
    // removes the old one first); a file that cannot be created is
    // reported and the recording does not start.
    void cmdRecord_Click();
    // One TimerPlay tick while recording: takes one record of the last live
    // sweep (its time stamp, its reported settings, its levels as shown)
    // and counts it in the tally when a limit judged it. Takes nothing
    // while the analyzer's adapter is away or before the first sweep. A
    // hidden or minimised window, or a record picked for a look, changes
    // nothing that is recorded.
    // A timed recording stops by itself once its time has passed, or when
    // its last slot is filled, and beeps. A continuous recording hands the
    // record to the writer, which appends it to the file and makes it
    // durable; RecordFileCount counts it then. When an append fails (disk
    // full, the file removed or another put in its place) the recording
    // stops and says why with the path.
    void tick();
    // Stops the recording under way (the Stop caption, or the timed end).
    // After a continuous recording the records are those of its file, so
    // that Save and Play act on them (records still on their way to the
    // file join it as they are written).
    void stop();
    // cmdSaveRecord: the records in use, in order, as a new file, written
    // by the writer; an existing file is replaced only once the new one is
    // complete. A name that another Save is still writing counts as taken.
    // Records held in their file are copied beside the other writes, with
    // the progress shown.
    void cmdSaveRecord_Click();
    // Stops the Saves under way: each leaves its file as it was, and says
    // nothing more.
    void cancelSaves();
    // cmdLoadRecord: the records of a file replace those in memory; they
    // stay in the file, which is read as they are shown, whatever its
    // length (a final partial slot is left out and said so); Play is
    // enabled in any case.
    void cmdLoadRecord_Click();

    void abandon() { scope_.abandonAll(); }

private:
    struct Appends;

    Task<> start();
    // The start of a continuous recording is undone (a dialog cancelled).
    void undoStart();
    // Ends the recording; `taken` records it took.
    void finish(std::int32_t taken);
    // Takes the records of a file; false when it could not be opened
    // (said in a message).
    bool takeRecordsOf(const std::string& path, bool keepOnEmpty);
    // Counts the record just taken in the tally and shows it.
    void judge(const TraceRecord& record);
    // Hands a continuous recording's record to the writer.
    void handOver(const TraceRecord& record);
    Task<> flush(std::shared_ptr<Appends> appends);
    Task<> save();
    // Shows the recording's status once a second while it runs.
    Task<> followRecording(std::uint64_t recording);
    void showStatus(std::int32_t taken, bool recording);

    RecordPanel& panel_;
    RunControls& run_;
    PanelContext& context_;
    RecordsState& records_;
    DiskWriter& writer_;
    VerdictSource verdict_;
    // The continuous recording under way.
    std::shared_ptr<Appends> appends_;
    // The Saves handed to the writer.
    std::vector<std::weak_ptr<BulkCopy>> saves_;
    // Counts the recordings started and ended: a status loop of an earlier
    // one stops.
    std::uint64_t recording_ = 0;
    // The status line follows the recording under way.
    bool following_ = false;
    TaskScope scope_;
};

}  // namespace rva::panel
