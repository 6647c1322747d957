// What the records' logic reads and writes of the control panel: the frame
// "Trace Record" (cmdRecord, cmdPlayRecord, cmdSaveRecord, cmdLoadRecord),
// the timer TimerPlay and the system beep. The control panel window
// implements it over its widgets; tests over plain fields. Setters raise no
// handlers.
#pragma once

#include "measurement_state.h"
#include "record_file.h"
#include "trace_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rva::panel {

class RecordPanel {
public:
    enum class Button { Record, Play, Save, Load };
    // Where playback stands: the record shown (0-based) of the records in
    // use.
    struct PlayPosition {
        std::int32_t shown = 0;
        std::int32_t count = 0;
        bool operator==(const PlayPosition&) const = default;
    };

    virtual ~RecordPanel() = default;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // cmdRecord's caption: "Record" or "Stop". (cmdPlayRecord's follows
    // the state Playback, to which the window subscribes.)
    virtual void setRecordCaption(const std::string& caption) = 0;
    // TimerPlay: 0 stops it; each tick takes a record (Recorder::tick) while
    // recording, else steps playback (Player::step).
    virtual void setTimerPlayInterval(int ms) = 0;
    virtual int timerPlayInterval() const = 0;
    virtual void beep() = 0;
    // The count of failing sweeps of the recording under way or last made
    // (tallyText); empty when none of its sweeps was judged.
    virtual void showTally(const std::string& text) = 0;
    // The records the recording under way has taken and the time it has
    // run (recordingStatusText), about once a second; what the last one
    // took once it ended; empty before the first.
    virtual void showRecordStatus(const std::string& text) = 0;
    // Playback's position slider and "Record k of n": where it stands while
    // it plays (a seek or a step of the slider goes to Player::seek); none,
    // slider disabled, while nothing plays.
    virtual void showPlayPosition(std::optional<PlayPosition> position) = 0;
    // How far a Save that copies a recording's file has got ("Saving
    // run.spf: 120000 of 480000 records (25 %)"); empty when none is under
    // way.
    virtual void showProgress(const std::string& text) = 0;
};

// How the sweeps of a recording fared against the limit lines with a role.
struct RecordTally {
    std::int32_t judged = 0;  // recorded sweeps judged against a limit
    std::int32_t failed = 0;
    double firstFailTime = 0;  // date value of the first failing sweep
    double firstFailMHz = 0;
    double firstFailExcessDb = 0;
};

// The records of the control panel and where recording and playback stand.
struct RecordsState {
    // The records being recorded, loaded from a file, or played: in
    // memory while a recording fills them, in their file once loaded or
    // recorded continuously.
    RecordStore TraceRecords;
    // Recording: the next record to fill. Playback: the next to show.
    std::int32_t RecordIndex = 0;
    // The record playback showed last (the drawing annotates it).
    std::int32_t RecordShown = 0;
    // A record picked from the waterfall while acquiring or recording: laid
    // over the live trace, annotated, until the waterfall goes back to
    // live. It changes no setting and nothing recorded.
    std::optional<TraceRecord> picked;
    double RecordStartTime = 0;      // date value: the start of the recording
    std::int32_t RecordElapsed = 0;  // whole seconds from RecordStartTime to the sweep recorded last
    // A continuous recording's file and the records of it on disk so far
    // (a record counts once it is durable).
    std::string RecordFileName;
    std::int32_t RecordFileCount = 0;
    // The file name the recording's save dialog proposes: the last chosen.
    std::string lastDialogName;
    // The recording under way is continuous (into RecordFileName).
    bool continuous = false;
    // The limit verdicts of the recording under way or last made.
    RecordTally tally;
};

}  // namespace rva::panel
