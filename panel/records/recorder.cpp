#include "recorder.h"

#include "text_rules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rva::panel {

namespace {

constexpr double kShortestIntervalS = 0.2;
constexpr double kLongestIntervalS = 60;
constexpr int kReplaceWaitMs = 1000;
// How often the status line follows a Save that copies a file.
constexpr int kProgressMs = 100;
// How often it follows a recording.
constexpr int kStatusMs = 1000;
constexpr const char* kNotStarted = "\nThe recording did not start.";
constexpr const char* kNotSaved = "\nThe records were not saved.";

constexpr const char* kStillWriting = " is still being written.\nChoose another name, or wait until it is written.";

// Shows the copy's progress every kProgressMs until it has ended.
Task<> followProgress(Dispatcher& gui, std::shared_ptr<BulkCopy> copy, std::function<void()> show) {
    while (!copy->ended()) {
        show();
        co_await sleepFor(gui, kProgressMs);
    }
}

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

std::string recordingStatusText(std::int32_t records, std::int32_t elapsedSeconds, bool recording) {
    const std::int32_t seconds = std::max(elapsedSeconds, 0);
    const auto twoDigits = [](std::int32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return std::string(recording ? "Recording: " : "Recorded: ") + std::to_string(records) +
           (records == 1 ? " record, " : " records, ") + twoDigits(seconds / 3600) + ":" +
           twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

// A continuous recording's file and the records on their way to it,
// shared by the GUI thread (which hands records over) and the writer
// (which appends them). Whatever is pending when a flush job runs goes to
// disk with one flush, so a slow disk takes the records in batches and
// never falls behind for good.
struct Recorder::Appends {
    explicit Appends(RecordingFile opened) : file(std::move(opened)) {}

    // Writer only, after creation.
    RecordingFile file;
    std::uint64_t written = 0;  // records in the file
    bool failed = false;        // an append failed: nothing more is written

    std::mutex mutex;
    std::vector<std::uint8_t> pending;  // whole slots, in the order taken
    bool flushQueued = false;

    // Writer: appends what is pending and makes it durable.
    RecordingFile::Appended flush() {
        std::vector<std::uint8_t> slots;
        {
            const std::lock_guard lock(mutex);
            slots.swap(pending);
            flushQueued = false;
        }
        if (failed || slots.empty()) return {};
        RecordingFile::Appended appended = file.write(slots, written);
        written += appended.records;
        failed = !appended.error.empty();
        return appended;
    }
};

Recorder::Recorder(RecordPanel& panel, RunControls& run, PanelContext& context, RecordsState& records,
                   DiskWriter& writer, VerdictSource verdict)
    : panel_(panel),
      run_(run),
      context_(context),
      records_(records),
      writer_(writer),
      verdict_(std::move(verdict)) {}

Recorder::~Recorder() {
    scope_.abandonAll();
    // The file is closed by the writer, after the records still on their way.
    if (appends_) writer_.submit([appends = std::move(appends_)] {}, {});
}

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
        std::optional<std::string> chosen =
            context_.presenter.saveFile("Save As", records_.lastDialogName, kRecordFilter);
        if (trimmedName(chosen).empty()) {
            undoStart();
            co_return;
        }
        records_.lastDialogName = *chosen;
        records_.TraceRecords.assign(100);
        PendingPaths& pending = writer_.pendingPaths();
        while (nameTaken(*chosen, pending)) {
            Presenter::Answer answer = Presenter::Answer::No;
            if (pending.contains(*chosen)) {
                // A Save on its way to the name would replace the recording's
                // file once it lands: that name cannot be taken yet.
                context_.presenter.message(*chosen + kStillWriting, "rvapanel");
            } else {
                answer = context_.presenter.message(*chosen + " existed!\nReplace it?", "rvapanel",
                                                    Presenter::Buttons::YesNo);
            }
            if (answer == Presenter::Answer::Yes) {
                // The recording starts a new file: the old one goes first.
                const std::string path = *chosen;
                DiskJob<int> removal(writer_,
                                     [path] { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; });
                const int error = co_await removal;
                if (error != 0) {
                    if (st.RecordOn) {
                        context_.presenter.message(describeFileError(path, error) + kNotStarted, "rvapanel");
                        undoStart();
                    }
                    co_return;
                }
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
        const std::string path = *chosen;
        auto created = std::make_shared<RecordingFile>();
        auto claim = std::make_shared<PendingPaths::Claim>(pending.claim(path));
        DiskJob<bool> creation(writer_, [path, created, claim] {
            *created = RecordingFile(path, RecordingFile::Opening::CreateNew);
            claim->release();
            return created->ok();
        });
        co_await creation;
        if (!created->ok()) {
            if (st.RecordOn) {
                context_.presenter.message(created->error() + kNotStarted, "rvapanel");
                undoStart();
            }
            co_return;
        }
        if (!st.RecordOn) {
            // Stopped before it began: the file it made goes again.
            writer_.submit([created] { created->removeIfEmpty(); }, {});
            co_return;
        }
        records_.RecordFileName = path;
        appends_ = std::make_shared<Appends>(std::move(*created));
    } else {
        const double slots = minutes * 60.0 * 1000.0 / recordIntervalMs(st.Settings);
        const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(roundHalfEven(slots), 0, 32767));
        records_.TraceRecords.assign(static_cast<std::size_t>(n) + 1);
    }
    panel_.setButtonEnabled(RecordPanel::Button::Save, false);
    records_.tally = {};
    panel_.showTally({});
    panel_.setRecordCaption("Stop");
    panel_.setTimerPlayInterval(recordIntervalMs(st.Settings));
    records_.RecordStartTime = context_.now();
    following_ = true;
    scope_.spawn(followRecording(++recording_));
}

Task<> Recorder::followRecording(std::uint64_t recording) {
    // Once a second, not at every record: a screen reader speaks each
    // change of the status line.
    while (context_.state.RecordOn && recording == recording_) {
        showStatus(records_.RecordIndex, true);
        co_await sleepFor(context_.gui, kStatusMs);
    }
}

void Recorder::showStatus(std::int32_t taken, bool recording) {
    panel_.showRecordStatus(
        recordingStatusText(taken, wholeSecondsBetween(records_.RecordStartTime, context_.now()), recording));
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
    if (!st.RecordOn || records_.TraceRecords.empty() || records_.TraceRecords.inFile()) return;
    // Only sweeps the analyzer sent: none while its adapter is away.
    if (st.AdapterAway) return;
    // The last live sweep, as it arrived: its own time stamp and settings,
    // whether or not a window drew it, and whatever a picked record shows.
    const SweepRef& sweep = st.sweeps.lastLive();
    if (!sweep) return;
    records_.RecordElapsed = wholeSecondsBetween(records_.RecordStartTime, sweep->timeStamp);
    const std::size_t index = records_.continuous ? 0 : static_cast<std::size_t>(records_.RecordIndex);
    if (index >= records_.TraceRecords.size()) {
        stop();
        return;
    }
    TraceRecord& record = records_.TraceRecords.slot(index);
    record.TimeStamp = sweep->timeStamp;
    record.CenterFreq = sweep->settings.centerMHz;
    record.Span = sweep->settings.span.shown;
    record.RefLevel = static_cast<std::int16_t>(sweep->settings.refLevelDbm);
    record.RBW = sweep->settings.rbw.shown;
    record.Points = sweep->levels;
    judge(record);

    if (!records_.continuous) {
        // The time is up, or the slots are: a recording whose trace time
        // lags (acquisition stopped meanwhile) never writes past its last.
        const double seconds = leadingNumber(st.Settings.RecordSetting.RecordTime.trimmed()) * 60.0;
        const bool last = index + 1 >= records_.TraceRecords.size();
        if (seconds <= records_.RecordElapsed || last) {
            // Stopped as Stop does, counting the record just taken.
            finish(records_.RecordIndex + 1);
            panel_.beep();
        }
        ++records_.RecordIndex;
        return;
    }
    if (!appends_) return;
    handOver(record);
    ++records_.RecordIndex;
}

void Recorder::handOver(const TraceRecord& record) {
    const RecordSlot slot = encodeTraceRecord(record);
    bool queue = false;
    {
        const std::lock_guard lock(appends_->mutex);
        appends_->pending.insert(appends_->pending.end(), slot.begin(), slot.end());
        queue = !appends_->flushQueued;
        appends_->flushQueued = true;
    }
    if (queue) scope_.spawn(flush(appends_));
}

Task<> Recorder::flush(std::shared_ptr<Appends> appends) {
    DiskJob<RecordingFile::Appended> job(writer_, [appends] { return appends->flush(); });
    const RecordingFile::Appended appended = co_await job;
    records_.RecordFileCount += static_cast<std::int32_t>(appended.records);
    if (appended.error.empty()) co_return;
    // This recording's file failed; a later recording has files of its own.
    const bool current = appends == appends_;
    std::string text = appended.error;
    if (current && context_.state.RecordOn) text += "\nThe recording stopped.";
    text += " The file holds the " + std::to_string(records_.RecordFileCount) + " records taken before.";
    if (current && context_.state.RecordOn) finish(records_.RecordIndex);
    context_.presenter.message(text, "rvapanel");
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

void Recorder::stop() { finish(records_.RecordIndex); }

void Recorder::finish(std::int32_t taken) {
    BusyHold busy(run_);
    context_.state.RecordOn = false;
    panel_.setButtonEnabled(RecordPanel::Button::Play, true);
    panel_.setButtonEnabled(RecordPanel::Button::Save, true);
    panel_.setButtonEnabled(RecordPanel::Button::Load, true);
    panel_.setRecordCaption("Record");
    panel_.setTimerPlayInterval(0);
    panel_.showTally(tallyText(records_.tally, false));
    if (following_) showStatus(taken, false);
    following_ = false;
    ++recording_;
    records_.RecordStartTime = context_.now();
    if (records_.continuous && appends_) {
        // Save and Play act on what the recording wrote, not on the one
        // record it kept in memory: the file itself, through a descriptor
        // of its own (the path may name another file by now).
        records_.TraceRecords.clear();
        if (records_.RecordIndex > 0) {
            Fd fd = appends_->file.duplicate();
            if (fd.get() >= 0) records_.TraceRecords.useFile(std::move(fd), records_.RecordFileName);
            // The file is closed by the writer, after the records still on
            // their way to it.
            writer_.submit([appends = std::move(appends_)] {}, {});
        } else {
            // Stopped before its first record: the empty file the recording
            // made goes again (a file put at its name meanwhile stays).
            writer_.submit([appends = std::move(appends_)] { appends->file.removeIfEmpty(); }, {});
        }
    }
}

bool Recorder::takeRecordsOf(const std::string& path, bool keepOnEmpty) {
    RecordOpenResult opened = openRecordFile(path);
    if (opened.status != RecordLoadStatus::Loaded) {
        context_.presenter.message(opened.error + "\nThe records were not loaded.", "rvapanel");
        return false;
    }
    // An empty file leaves the records in memory as they were.
    if (opened.records != 0 || !keepOnEmpty) records_.TraceRecords.useFile(std::move(opened.fd), path);
    if (opened.tailBytes != 0)
        context_.presenter.message(path + ": the last " + std::to_string(opened.tailBytes) +
                                       " bytes are not a whole record and were not loaded.",
                                   "rvapanel");
    return true;
}

void Recorder::cmdSaveRecord_Click() { scope_.spawn(save()); }

Task<> Recorder::save() {
    PendingPaths& pending = writer_.pendingPaths();
    std::optional<std::string> chosen = context_.presenter.saveFile("Save As", "", kRecordFilter);
    // A name another Save is still writing counts as taken: the second
    // Save then follows the first on the writer and replaces it.
    while (!trimmedName(chosen).empty() && nameTaken(*chosen, pending)) {
        // The old file is replaced only once the new one is complete.
        const Presenter::Answer answer =
            context_.presenter.message(*chosen + " existed!\nReplace it?", "rvapanel", Presenter::Buttons::YesNo);
        if (answer == Presenter::Answer::Yes) break;
        chosen = context_.presenter.saveFile("Save As", "", kRecordFilter);
    }
    if (trimmedName(chosen).empty()) co_return;
    const std::string path = *chosen;
    auto claim = std::make_shared<PendingPaths::Claim>(pending.claim(path));
    auto copy = std::make_shared<BulkCopy>("Saving " + path);
    std::erase_if(saves_, [](const std::weak_ptr<BulkCopy>& s) { return s.expired(); });
    saves_.push_back(copy);
    std::string error;
    const RecordStore& store = records_.TraceRecords;
    if (!store.inFile()) {
        BusyHold busy(run_);
        // The bytes are made here; the writer only writes them.
        std::vector<std::uint8_t> bytes = encodeRecordsInUse(store.inMemory());
        const std::uint64_t records = bytes.size() / kRecordSlotBytes;
        copy->advance(0, records);
        DiskJob<std::string> job(
            writer_,
            [path, bytes = std::move(bytes), records, copy, claim] {
                std::string written =
                    copy->cancelled() ? describeFileError(path, ECANCELED) : replaceFile(path, bytes, OldTail::Drop);
                if (written.empty()) copy->advance(records, records);
                claim->release();
                return written;
            },
            copy);
        error = co_await job;
    } else {
        // A file of any length: copied on the writer's bulk lane, a block at
        // a time, while the status line follows it; a recording's records
        // and the other writes go on meanwhile.
        auto source = std::make_shared<Fd>(::fcntl(store.fd(), F_DUPFD_CLOEXEC, 0));
        if (source->get() < 0) {
            context_.presenter.message(describeFileError(store.path(), errno) + kNotSaved, "rvapanel");
            co_return;
        }
        copy->advance(0, store.size());
        scope_.spawn(followProgress(context_.gui, copy, [this, copy] { panel_.showProgress(copy->progressText()); }));
        // A file written anew by another program meanwhile is not copied.
        const HeldRecordFile held {source->get(), store.path(), store.knownRecords()};
        DiskJob<std::string> job(
            writer_,
            [path, source, held, copy, claim] {
                std::string copied = copyRecordFile(
                    held, path, [&](std::uint64_t done, std::uint64_t total) { return copy->advance(done, total); });
                claim->release();
                return copied;
            },
            copy);
        error = co_await job;
        panel_.showProgress({});
    }
    // Cancelled by the operator: the old file stays, and nothing is to be said.
    if (copy->cancelled()) co_return;
    if (!error.empty()) context_.presenter.message(error + kNotSaved, "rvapanel");
}

void Recorder::cancelSaves() {
    for (const std::weak_ptr<BulkCopy>& save : saves_)
        if (const auto copy = save.lock()) copy->cancel();
}

void Recorder::cmdLoadRecord_Click() {
    BusyHold busy(run_);
    const std::optional<std::string> chosen = context_.presenter.openFile("Open", "", kRecordFilter);
    if (!trimmedName(chosen).empty() && takeRecordsOf(*chosen, true)) {
        records_.RecordIndex = 0;
        records_.RecordShown = 0;
    }
    panel_.setButtonEnabled(RecordPanel::Button::Play, true);
}

}  // namespace rva::panel
