/*
 * Plays stored records back one per timer tick, with the play button's caption serving as the
 * playing flag. A click on the button flips the caption and sets or zeroes the timer interval;
 * step() then takes the record at RecordIndex and moves the index on. With acquisition running the
 * points go only to PlayTrace, otherwise the record fills the controls and the display.
 * showRecord() shares that second path for a single record but leaves RecordIndex and RecordShown
 * alone.
 */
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
        if (upperAscii(panel_.playCaption()) == "PLAY") {
            panel_.setButtonEnabled(RecordPanel::Button::Record, false);
            panel_.setButtonEnabled(RecordPanel::Button::Load, false);
            panel_.setButtonEnabled(RecordPanel::Button::Save, false);
            panel_.setPlayCaption("Pause");
            // Replay can leave the index one past the end: with 3 records it may be 3, and 3 > 2
            // restarts at 0. The cast to signed makes the last index -1 when there are no records,
            // where an unsigned size would wrap.
            if (records_.RecordIndex > static_cast<std::int32_t>(records_.TraceRecords.size()) - 1)
                records_.RecordIndex = 0;
            panel_.setTimerPlayInterval(recordIntervalMs(st.Settings));
        } else {
            panel_.setButtonEnabled(RecordPanel::Button::Record, true);
            panel_.setButtonEnabled(RecordPanel::Button::Load, true);
            panel_.setButtonEnabled(RecordPanel::Button::Save, true);
            panel_.setPlayCaption("Play");
            panel_.setTimerPlayInterval(0);
        }
    }
    if (!st.TraceRunning) st.CurrentTraceColor = st.Settings.PlayColor;
}

void Player::step() {
    // A tick arriving after playback was stopped is dropped here.
    if (panel_.playCaption() != "Pause") return;
    MeasurementState& st = context_.state;
    const auto last = static_cast<std::int32_t>(records_.TraceRecords.size()) - 1;
    if (records_.RecordIndex > last || records_.RecordIndex < 0) {
        records_.RecordIndex = 0;
        return;
    }
    const TraceRecord& record = records_.TraceRecords[static_cast<std::size_t>(records_.RecordIndex)];
    // With slots 0..4 of 10 in use, index 5 ends the cycle, and this tick shows nothing.
    if (!record.inUse()) {
        records_.RecordIndex = 0;
        return;
    }
    records_.RecordShown = records_.RecordIndex;
    if (st.TraceRunning) {
        // Overlay: the next acquisition tick draws it over the live trace.
        st.PlayTrace = record.Points;
        // Wraps within the same tick, so the overlay has no empty step after the last record.
        ++records_.RecordIndex;
        if (records_.RecordIndex > last) records_.RecordIndex = 0;
        return;
    }
    // Replay: the texts only show the record's settings; nothing is sent.
    putOnScreen(record);
    display_.sweepShown({record.Points, record.TimeStamp, settingsOf(record)});
    // The graticule takes its time stamp from the record at RecordIndex.
    display_.redraw(true);
    // Not wrapped here: the next step() finds the index past the end and spends its tick resetting
    // it.
    ++records_.RecordIndex;
}

void Player::putOnScreen(const TraceRecord& record) {
    settings_.setCenterText(formatGeneral(record.CenterFreq));
    // Record texts are single bytes, so those above 0x7F need converting to UTF-8.
    settings_.setSelectorText(Selector::Span, latin1ToUtf8(record.Span.padded()));
    settings_.setSelectorText(Selector::RefLevel, std::to_string(record.RefLevel));
    settings_.setSelectorText(Selector::Rbw, latin1ToUtf8(record.RBW.padded()));
    MeasurementState& st = context_.state;
    st.DisplayTrace = record.Points;
    st.TraceShown = true;
}

void Player::showRecord(const TraceRecord& record) {
    if (!record.inUse()) return;
    MeasurementState& st = context_.state;
    putOnScreen(record);
    if (!st.TraceRunning) st.CurrentTraceColor = st.Settings.PlayColor;
    display_.sweepShown({record.Points, record.TimeStamp, settingsOf(record), false});
    display_.redraw(true);
}

}  // namespace rva::panel
