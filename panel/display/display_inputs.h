// What the measurement screen reads from the control panel besides the
// program-wide measurement state: the settings of the frame "Basic
// Funtion", the playback, the markers, the limit slots and the record on
// show during playback. The control panel fills a DrawInputs before every redraw; the
// drawing and the conversions only read it.
#pragma once

#include "limit_file.h"
#include "limit_verdict.h"
#include "measurement_state.h"
#include "sweep.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rva::panel {

// The line colours of the two limit slots ("Limit 1" dark blue, "Limit 2" red).
inline constexpr Color kLimit1Color = rgb(0, 0, 192);
inline constexpr Color kLimit2Color = rgb(255, 0, 0);

// One limit slot: `chkLim` checked, the `cboLim` selection ("NONE" or the
// name of a limit file) and the points read from that file in ascending
// frequency order. The line is drawn only when the slot is checked and the
// selection is not exactly "NONE".
//
// `role` makes the line a limit the trace is judged against (Upper, Lower)
// or leaves it a visual reference (Line).
struct LimitSlot {
    bool checked = false;
    std::string selection = "NONE";
    std::vector<LimitPoint> points {};
    Color color = 0;
    LimitRole role = LimitRole::Line;
};

// A record picked for a look while acquisition runs: drawn over the live
// trace in the play colour, annotated with its settings and its time.
struct PickedRecord {
    Trace points {};
    double timeStamp = 0;  // date value
};

// Playback as the drawing sees it. `playing`: playback runs (cmdPlayRecord
// shows "Pause"). `indexTimeStamp` is the TimeStamp (date value) of
// TraceRecords(RecordIndex), shown as the time stamp while playback runs
// with acquisition stopped. The next three fields annotate the record laid
// over the live trace: TraceRecords(RecordShown) while playback and
// acquisition run together, or the picked record.
struct PlaybackInputs {
    bool playing = false;
    double indexTimeStamp = 0;
    double shownCenterFreqMHz = 0;
    std::string shownSpan;  // 12-character record text, blank padded
    std::int16_t shownRefLevelDbm = 0;
    std::optional<PickedRecord> picked;
};

// The channel the Measure window measures while it is open, in MHz: its
// edges are drawn as two dotted vertical lines over the graticule, on the
// screen only (not on the printed page).
struct ChannelEdges {
    double lowerMHz = 0;
    double upperMHz = 0;
    bool operator==(const ChannelEdges&) const = default;
};
inline constexpr Color kChannelEdgeColor = rgb(255, 255, 0);

struct DrawInputs {
    // The centre, span, RBW and reference level: values, with the texts
    // their controls show.
    MeasureSetting measure;
    // False while the analyzer does not answer: the trace on screen is the
    // last one received.
    bool traceLive = true;
    PlaybackInputs playback;
    std::array<MarkerSetting, 5> markers {};
    std::array<LimitSlot, 2> limits {LimitSlot {.color = kLimit1Color}, LimitSlot {.color = kLimit2Color}};
    std::optional<ChannelEdges> measureChannel;
};

}  // namespace rva::panel
