#include "recorder.h"

#include "measurement_screen.h"
#include "text_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <unistd.h>

namespace rva::panel {

namespace {

constexpr double kShortestIntervalS = 0.2;
constexpr double kLongestIntervalS = 60;
constexpr int kReplaceWaitMs = 1000;

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string trimmedName(const std::optional<std::string>& chosen) { return chosen ? trimmed(*chosen) : std::string(); }

}  // namespace

int recordIntervalMs(const SettingsRecord& settings) {
    double seconds = leadingNumber(settings.RecordSetting.RecordInterval.trimmed());
    if (!(seconds >= kShortestIntervalS)) seconds = kShortestIntervalS;
    seconds = std::min(seconds, kLongestIntervalS);
    return static_cast<int>(roundHalfEven(seconds * 1000));
}

std::int32_t wholeSecondsBetween(double fromDateValue, double toDateValue) {
    // The clock gives whole seconds: count them as whole seconds. A
    // difference of day fractions would come out just below 60 for a minute
    // and truncate to 59.
    const double difference = std::round(toDateValue * 86400.0) - std::round(fromDateValue * 86400.0);
    return static_cast<std::int32_t>(std::clamp(difference, -2147483648.0, 2147483647.0));
}

std::string tallyText(const RecordTally& tally, bool recording) {
    if (tally.judged == 0) return {};
    const std::string sweeps = tally.judged == 1 ? " sweep" : " sweeps";
    std::string text = recording ? "Recording: " : "Recorded: ";
    if (tally.failed == 0) return text + std::to_string(tally.judged) + sweeps + " judged, all passed the limit";
    const LimitVerdict first {true, false, tally.firstFailMHz, tally.firstFailExcessDb};
    return text + std::to_string(tally.failed) + " of " + std::to_string(tally.judged) + sweeps +
           " failed the limit, the first at " + formatClockTime(tally.firstFailTime) + " (" + verdictText(first) + ")";
}

Recorder::Recorder(RecordPanel& panel, RunControls& run, PanelContext& context, RecordsState& records,
                   VerdictSource verdict)
    : panel_(panel), run_(run), context_(context), records_(records), verdict_(std::move(verdict)) {}

void Recorder::cmdRecord_Click() {
    if (context_.state.RecordOn) {
        stop();
        return;
    }
    scope_.spawn(start());
}

Task<> Recorder::start() {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    st.RecordOn = true;
    records_.RecordIndex = 0;
    if (!st.TraceRunning) {
        st.RecordOn = false;
        co_return;
    }
    panel_.setButtonEnabled(RecordPanel::Button::Play, false);
    panel_.setButtonEnabled(RecordPanel::Button::Save, false);
    panel_.setButtonEnabled(RecordPanel::Button::Load, false);

    const double minutes = leadingNumber(st.Settings.RecordSetting.RecordTime.trimmed());
    // "Continuous" reads 0; a time of 0 or less cannot be timed either.
    records_.continuous = !(minutes > 0);
    if (records_.continuous) {
        records_.RecordFileCount = 0;
        std::optional<std::string> chosen = context_.presenter.saveFile("Save As", records_.lastDialogName, kRecordFilter);
        if (trimmedName(chosen).empty()) {
            undoStart();
            co_return;
        }
        records_.lastDialogName = *chosen;
        records_.TraceRecords.assign(100, TraceRecord {});
        while (fileExists(*chosen)) {
            const Presenter::Answer answer = context_.presenter.message(*chosen + " existed!\nReplace it?", "rvapanel",
                                                                        Presenter::Buttons::YesNo);
            if (answer == Presenter::Answer::Yes) {
                // The recording starts a new file: its first record empties
                // it, whether or not it could be removed here.
                ::unlink(chosen->c_str());
                co_await context_.facade.WaitMs(kReplaceWaitMs);
                break;
            }
            chosen = context_.presenter.saveFile("Save As", records_.lastDialogName, kRecordFilter);
            if (trimmedName(chosen).empty()) {
                undoStart();
                co_return;
            }
            records_.lastDialogName = *chosen;
        }
        // Acquisition may have been stopped while the dialogs were open.
        if (!st.RecordOn) co_return;
        records_.RecordFileName = *chosen;
        appender_.emplace(*chosen);
    } else {
        const double slots = minutes * 60.0 * 1000.0 / recordIntervalMs(st.Settings);
        const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(roundHalfEven(slots), 0, 32767));
        records_.TraceRecords.assign(static_cast<std::size_t>(n) + 1, TraceRecord {});
    }
    panel_.setButtonEnabled(RecordPanel::Button::Save, false);
    records_.tally = {};
    panel_.showTally({});
    panel_.setRecordCaption("Stop");
    panel_.setTimerPlayInterval(recordIntervalMs(st.Settings));
    records_.RecordStartTime = context_.now();
}

void Recorder::undoStart() {
    panel_.setButtonEnabled(RecordPanel::Button::Play, false);
    panel_.setButtonEnabled(RecordPanel::Button::Load, true);
    panel_.setButtonEnabled(RecordPanel::Button::Save, false);
    context_.state.RecordOn = false;
    panel_.setRecordCaption("Record");
}

void Recorder::tick() {
    MeasurementState& st = context_.state;
    if (!st.RecordOn || records_.TraceRecords.empty()) return;
    // Only sweeps the analyzer sent: none while its adapter is away.
    if (st.AdapterAway) return;
    const InstrumentFacade& facade = context_.facade;
    records_.RecordElapsed = wholeSecondsBetween(records_.RecordStartTime, st.TraceTime);
    const std::size_t index = records_.continuous ? 0 : static_cast<std::size_t>(records_.RecordIndex);
    if (index >= records_.TraceRecords.size()) {
        stop();
        return;
    }
    TraceRecord& record = records_.TraceRecords[index];
    record.TimeStamp = st.TraceTime;
    record.CenterFreq = facade.FrameCenterFreq();
    record.Span = facade.FrameSpan();
    record.RefLevel = facade.FrameRefLevel();
    record.RBW = facade.FrameRBW();
    record.Points = st.DisplayTrace;
    judge(record);

    if (!records_.continuous) {
        // The time is up, or the slots are: a recording whose trace time
        // lags (acquisition stopped meanwhile) never writes past its last.
        const double seconds = leadingNumber(st.Settings.RecordSetting.RecordTime.trimmed()) * 60.0;
        const bool last = index + 1 >= records_.TraceRecords.size();
        if (seconds <= records_.RecordElapsed || last) {
            stop();
            panel_.beep();
        }
        ++records_.RecordIndex;
        return;
    }

    const std::string error = appender_ ? appender_->append(record, static_cast<std::uint64_t>(records_.RecordFileCount))
                                        : records_.RecordFileName + ": no file to record into";
    if (!error.empty()) {
        context_.presenter.message(error + "\nThe recording stopped. The file holds the " +
                                       std::to_string(records_.RecordFileCount) + " records taken before.",
                                   "rvapanel");
        // The file may be gone with its folder: that was said just now.
        finish(false);
        return;
    }
    ++records_.RecordIndex;
    ++records_.RecordFileCount;
}

void Recorder::judge(const TraceRecord& record) {
    if (!verdict_) return;
    const LimitVerdict verdict = verdict_();
    if (!verdict.judged) return;
    RecordTally& tally = records_.tally;
    ++tally.judged;
    if (!verdict.pass && tally.failed++ == 0) {
        tally.firstFailTime = record.TimeStamp;
        tally.firstFailMHz = verdict.failMHz;
        tally.firstFailExcessDb = verdict.excessDb;
    }
    panel_.showTally(tallyText(tally, true));
}

void Recorder::stop() { finish(true); }

void Recorder::finish(bool reportUnreadableFile) {
    BusyHold busy(run_);
    context_.state.RecordOn = false;
    panel_.setButtonEnabled(RecordPanel::Button::Play, true);
    panel_.setButtonEnabled(RecordPanel::Button::Save, true);
    panel_.setButtonEnabled(RecordPanel::Button::Load, true);
    panel_.setRecordCaption("Record");
    panel_.setTimerPlayInterval(0);
    panel_.showTally(tallyText(records_.tally, false));
    records_.RecordStartTime = context_.now();
    if (records_.continuous && appender_) {
        // Save and Play act on what the recording wrote, not on the one
        // record it kept in memory.
        appender_.reset();
        records_.TraceRecords.clear();
        if (records_.RecordFileCount > 0) takeRecordsOf(records_.RecordFileName, false, reportUnreadableFile);
    }
}

bool Recorder::takeRecordsOf(const std::string& path, bool keepOnEmpty, bool reportFailure) {
    RecordLoadResult loaded = loadRecordFile(path);
    if (loaded.status != RecordLoadStatus::Loaded) {
        if (reportFailure) context_.presenter.message(loaded.error + "\nThe records were not loaded.", "rvapanel");
        return false;
    }
    // An empty file leaves the records in memory as they were.
    if (!loaded.records.empty() || !keepOnEmpty) records_.TraceRecords = std::move(loaded.records);
    if (loaded.tailBytes != 0)
        context_.presenter.message(path + ": the last " + std::to_string(loaded.tailBytes) +
                                       " bytes are not a whole record and were not loaded.",
                                   "rvapanel");
    return true;
}

void Recorder::cmdSaveRecord_Click() {
    std::optional<std::string> chosen = context_.presenter.saveFile("Save As", "", kRecordFilter);
    while (!trimmedName(chosen).empty() && fileExists(*chosen)) {
        // The old file is replaced only once the new one is complete.
        const Presenter::Answer answer =
            context_.presenter.message(*chosen + " existed!\nReplace it?", "rvapanel", Presenter::Buttons::YesNo);
        if (answer == Presenter::Answer::Yes) break;
        chosen = context_.presenter.saveFile("Save As", "", kRecordFilter);
    }
    if (trimmedName(chosen).empty()) return;
    BusyHold busy(run_);
    const std::string error = saveRecordFile(*chosen, records_.TraceRecords);
    if (!error.empty()) context_.presenter.message(error + "\nThe records were not saved.", "rvapanel");
}

void Recorder::cmdLoadRecord_Click() {
    BusyHold busy(run_);
    const std::optional<std::string> chosen = context_.presenter.openFile("Open", "", kRecordFilter);
    if (!trimmedName(chosen).empty() && takeRecordsOf(*chosen, true, true)) {
        records_.RecordIndex = 0;
        records_.RecordShown = 0;
    }
    panel_.setButtonEnabled(RecordPanel::Button::Play, true);
}

}  // namespace rva::panel
