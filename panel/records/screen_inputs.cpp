#include "screen_inputs.h"

#include "text_rules.h"
#include "trace_export.h"

#include <optional>

namespace rva::panel {

namespace {

// The record at `index` when there is one at hand: in memory, or of a
// loaded file the copy playback read ahead. The file itself is never read
// here: a redraw must not wait on a disk, and a file changed meanwhile
// would show another file's record.
std::optional<TraceRecord> recordAt(const RecordsState& records, std::int32_t index) {
    if (index < 0) return std::nullopt;
    return records.TraceRecords.atHand(static_cast<std::size_t>(index));
}

void annotate(PlaybackInputs& playback, const TraceRecord& record) {
    playback.shownCenterFreqMHz = record.CenterFreq;
    playback.shownSpan = latin1ToUtf8(record.Span.padded());
    playback.shownRefLevelDbm = record.RefLevel;
}

}  // namespace

DrawInputs screenInputs(const MeasurementState& state, const RecordsState& records, const LimitSlots& limits,
                        bool traceLive) {
    DrawInputs in;
    in.measure = state.Measure;
    in.playback.playing = state.Playback == PlayState::Playing;
    if (const auto next = recordAt(records, records.RecordIndex)) in.playback.indexTimeStamp = next->TimeStamp;
    if (const auto shown = recordAt(records, records.RecordShown)) annotate(in.playback, *shown);
    if (records.picked && state.TraceRunning) {
        annotate(in.playback, *records.picked);
        in.playback.picked = PickedRecord {records.picked->Points, records.picked->TimeStamp};
    }
    in.markers = state.Markers;
    for (int i = 0; i < LimitSlots::kSlots; ++i) {
        LimitSlot& slot = in.limits[static_cast<std::size_t>(i)];
        slot.checked = limits.on(i);
        slot.selection = limits.selection(i);
        slot.points = limits.points(i);
        slot.role = limits.role(i);
    }
    in.traceLive = traceLive;
    return in;
}

TraceRecord shownTrace(const MeasurementState& state, const RecordsState& records) {
    if (state.Playback == PlayState::Playing) {
        if (const auto played = recordAt(records, records.RecordShown); played && played->inUse())
            return shownTraceRecord(state, state.Measure, &*played);
    }
    return shownTraceRecord(state, state.Measure);
}

}  // namespace rva::panel
