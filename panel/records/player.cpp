#include "player.h"

#include "record_reduction.h"
#include "recorder.h"
#include "text_rules.h"

namespace rva::panel {

Player::Player(RecordPanel& panel, SettingControls& settings, DisplayControls& display, PanelContext& context,
               RecordsState& records)
    : panel_(panel),
      settings_(settings),
      display_(display),
      context_(context),
      records_(records) {}

void Player::cmdPlayRecord_Click() {
    MeasurementState& st = context_.state;
    if (!st.RecordOn) {
        const bool start = st.Playback != PlayState::Playing;
        panel_.setButtonEnabled(RecordPanel::Button::Record, !start);
        panel_.setButtonEnabled(RecordPanel::Button::Load, !start);
        panel_.setButtonEnabled(RecordPanel::Button::Save, !start);
        st.Playback = start ? PlayState::Playing : PlayState::Paused;
        if (start) {
            if (records_.RecordIndex > static_cast<std::int32_t>(records_.TraceRecords.size()) - 1)
                records_.RecordIndex = 0;
            panel_.setTimerPlayInterval(recordIntervalMs(st.Settings));
        } else {
            panel_.setTimerPlayInterval(0);
        }
    }
    if (!st.TraceRunning) st.CurrentTraceColor = st.Settings.PlayColor;
}

void Player::step() {
    MeasurementState& st = context_.state;
    if (st.Playback != PlayState::Playing) return;
    const auto last = static_cast<std::int32_t>(records_.TraceRecords.size()) - 1;
    if (records_.RecordIndex > last || records_.RecordIndex < 0) {
        records_.RecordIndex = 0;
        return;
    }
    const TraceRecord& record = records_.TraceRecords[static_cast<std::size_t>(records_.RecordIndex)];
    if (!record.inUse()) {
        records_.RecordIndex = 0;
        return;
    }
    records_.RecordShown = records_.RecordIndex;
    if (st.TraceRunning) {
        // Overlay: the next acquisition tick draws it over the live trace.
        st.PlayTrace = record.Points;
        ++records_.RecordIndex;
        if (records_.RecordIndex > last) records_.RecordIndex = 0;
        return;
    }
    // Replay: the texts only show the record's settings; nothing is sent.
    putOnScreen(record);
    st.sweeps.publish(recordSweep(record, SweepOrigin::Replayed));
    // The graticule takes its time stamp from the record at RecordIndex.
    display_.redraw(true);
    ++records_.RecordIndex;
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
