#include "player.h"

#include "record_reduction.h"
#include "recorder.h"
#include "text_rules.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>

namespace rva::panel {

namespace {

// The last index of the records held, as far as known without asking the
// file; -1 for none.
std::int32_t lastIndex(const RecordStore& store) {
    const std::uint64_t held = std::min<std::uint64_t>(store.knownRecords(), std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(held) - 1;
}

// The records playback goes round: those before the first not in use, in
// memory; the whole slots of a file as far as known.
std::int32_t recordsInUse(const RecordStore& store) {
    if (store.inFile()) return lastIndex(store) + 1;
    const std::span<const TraceRecord> records = store.inMemory();
    const auto end = std::find_if(records.begin(), records.end(), [](const TraceRecord& r) { return !r.inUse(); });
    return static_cast<std::int32_t>(
        std::min<std::ptrdiff_t>(end - records.begin(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Player::Player(RecordPanel& panel, SettingControls& settings, DisplayControls& display, PanelContext& context,
               RecordsState& records, DiskWriter& disk)
    : panel_(panel),
      settings_(settings),
      display_(display),
      context_(context),
      records_(records),
      disk_(disk) {}

void Player::cmdPlayRecord_Click() {
    MeasurementState& st = context_.state;
    if (!st.RecordOn) {
        if (st.Playback != PlayState::Playing) {
            panel_.setButtonEnabled(RecordPanel::Button::Record, false);
            panel_.setButtonEnabled(RecordPanel::Button::Load, false);
            panel_.setButtonEnabled(RecordPanel::Button::Save, false);
            st.Playback = PlayState::Playing;
            if (records_.RecordIndex > lastIndex(records_.TraceRecords)) records_.RecordIndex = 0;
            intervalMs_ = recordIntervalMs(st.Settings);
            panel_.setTimerPlayInterval(intervalMs_);
            showPosition(records_.RecordIndex);
            // The first step's record is there by the first tick.
            readAhead();
        } else {
            pause();
        }
    }
    if (!st.TraceRunning) st.CurrentTraceColor = st.Settings.PlayColor;
}

void Player::pause() {
    panel_.setButtonEnabled(RecordPanel::Button::Record, true);
    panel_.setButtonEnabled(RecordPanel::Button::Load, true);
    panel_.setButtonEnabled(RecordPanel::Button::Save, true);
    context_.state.Playback = PlayState::Paused;
    panel_.setTimerPlayInterval(0);
    seekPending_ = false;
    panel_.showPlayPosition(std::nullopt);
}

void Player::showPosition(std::int32_t shown) {
    const std::int32_t count = recordsInUse(records_.TraceRecords);
    if (count <= 0) {
        panel_.showPlayPosition(std::nullopt);
        return;
    }
    panel_.showPlayPosition(RecordPanel::PlayPosition {shown >= 0 && shown < count ? shown : 0, count});
}

void Player::seek(std::int32_t index) {
    const MeasurementState& st = context_.state;
    if (st.RecordOn || st.Playback != PlayState::Playing) return;
    const std::int32_t count = recordsInUse(records_.TraceRecords);
    if (count <= 0) return;
    records_.RecordIndex = std::clamp(index, 0, count - 1);
    // The record sought stands a whole interval.
    panel_.setTimerPlayInterval(intervalMs_);
    seekPending_ = true;
    step();
}

std::optional<TraceRecord> Player::recordToShow(bool& pastLast, std::int32_t& last) {
    const RecordStore& store = records_.TraceRecords;
    const std::int32_t index = records_.RecordIndex;
    last = lastIndex(store);
    pastLast = index < 0 || (!store.inFile() && index > last);
    if (pastLast) return std::nullopt;
    if (auto record = store.atHand(static_cast<std::size_t>(index))) return record;
    const std::pair<std::uint64_t, std::uint64_t> here {store.generation(), static_cast<std::uint64_t>(index)};
    if (pastLast_ == here) {
        pastLast_.reset();
        pastLast = true;
    }
    return std::nullopt;
}

void Player::step() {
    MeasurementState& st = context_.state;
    if (st.Playback != PlayState::Playing) return;
    bool pastLast = false;
    std::int32_t last = -1;
    const std::optional<TraceRecord> found = recordToShow(pastLast, last);
    if (!found || !found->inUse()) {
        // Past the last, or a record not in use: the cycle starts again. A
        // record of the file not read yet: this tick shows nothing (a
        // record sought is shown once it is read).
        if (found || pastLast) {
            records_.RecordIndex = 0;
            seekPending_ = false;
        }
        readAhead();
        return;
    }
    const TraceRecord& record = *found;
    seekPending_ = false;
    records_.RecordShown = records_.RecordIndex;
    showPosition(records_.RecordShown);
    if (st.TraceRunning) {
        // Overlay: the next acquisition tick draws it over the live trace.
        st.PlayTrace = record.Points;
        ++records_.RecordIndex;
        if (records_.RecordIndex > last) records_.RecordIndex = 0;
        readAhead();
        return;
    }
    // Replay: the texts only show the record's settings; nothing is sent.
    putOnScreen(record);
    st.sweeps.publish(recordSweep(record, SweepOrigin::Replayed));
    // The graticule takes its time stamp from the record at RecordIndex.
    display_.redraw(true);
    ++records_.RecordIndex;
    readAhead();
}

void Player::readAhead() {
    const RecordStore& store = records_.TraceRecords;
    if (!store.inFile() || reading_ || records_.RecordIndex < 0) return;
    const auto index = static_cast<std::uint64_t>(records_.RecordIndex);
    const std::pair<std::uint64_t, std::uint64_t> here {store.generation(), index};
    if (store.atHand(static_cast<std::size_t>(index)) || pastLast_ == here) return;
    reading_ = true;
    scope_.spawn(read(store.generation(), index));
}

Task<> Player::read(std::uint64_t generation, std::uint64_t index) {
    const RecordStore& store = records_.TraceRecords;
    // A descriptor of its own: the store may close its one while the read
    // runs (another file loaded).
    auto fd = std::make_shared<Fd>(::fcntl(store.fd(), F_DUPFD_CLOEXEC, 0));
    HeldRecordRead got;
    if (fd->get() < 0) {
        got.problem = describeFileError(store.path(), errno);
    } else {
        const HeldRecordFile held {fd->get(), store.path(), store.knownRecords()};
        DiskJob<HeldRecordRead> job(disk_, [fd, held, index] { return readHeldRecord(held, index); });
        got = co_await job;
    }
    reading_ = false;
    RecordStore& records = records_.TraceRecords;
    if (records.generation() != generation) {
        // Other records meanwhile: this read is of no use.
        readAhead();
        co_return;
    }
    if (!got.problem.empty()) {
        // Told once, while playing; a paused playback finds it on Play.
        MeasurementState& st = context_.state;
        if (st.Playback != PlayState::Playing) co_return;
        pause();
        if (!st.TraceRunning) st.CurrentTraceColor = st.Settings.PlayColor;
        context_.presenter.message(got.problem, "rvapanel");
        co_return;
    }
    records.noteRecords(got.records);
    if (got.record) {
        records.keep(static_cast<std::size_t>(index), *got.record);
    } else {
        pastLast_.emplace(generation, index);
    }
    // The record sought is there now: shown as the seek would have.
    if (seekPending_ && records_.RecordIndex >= 0 && static_cast<std::uint64_t>(records_.RecordIndex) == index &&
        context_.state.Playback == PlayState::Playing && !context_.state.RecordOn) {
        step();
        co_return;
    }
    // Playback may have moved on meanwhile.
    readAhead();
}

SweepRef Player::recordSweep(const TraceRecord& record, SweepOrigin origin) {
    return std::make_shared<const SweepValue>(SweepValue {record.Points, settingsOf(record), record.TimeStamp, origin});
}

void Player::putOnScreen(const TraceRecord& record) {
    MeasurementState& st = context_.state;
    st.Measure.center = CenterSetting::general(record.CenterFreq);
    st.Measure.span = SpanSetting::fromText(latin1ToUtf8(record.Span.padded()));
    st.Measure.refLevel = RefLevelSetting::fromText(std::to_string(record.RefLevel));
    st.Measure.rbw = RbwSetting::fromText(latin1ToUtf8(record.RBW.padded()));
    showMeasure(settings_, st.Measure);
    st.DisplayTrace = record.Points;
    st.TraceShown = true;
}

void Player::showRecord(const TraceRecord& record) {
    if (!record.inUse()) return;
    MeasurementState& st = context_.state;
    if (st.TraceRunning || st.RecordOn) {
        // A look only: the live trace, the settings and the recording stay
        // as they are; the record lies over the live trace until live.
        records_.picked = record;
        display_.redraw(true);
        return;
    }
    records_.picked.reset();
    putOnScreen(record);
    st.CurrentTraceColor = st.Settings.PlayColor;
    st.sweeps.publish(recordSweep(record, SweepOrigin::Picked));
    display_.redraw(true);
}

void Player::showLive() {
    if (!records_.picked) return;
    records_.picked.reset();
    display_.redraw(true);
}

}  // namespace rva::panel
