// What the display draws besides the measurement state, gathered from the
// panel's logic: the settings, playback and a record picked for a
// look, the markers, the limit slots and whether the trace is live. The
// control panel hands it to the display before every redraw; nothing here
// reads a control, nor a loaded file (its records come from the copies
// playback keeps).
#pragma once

#include "display_inputs.h"
#include "limit_slots.h"
#include "measurement_state.h"
#include "record_panel.h"
#include "trace_record.h"

namespace rva::panel {

DrawInputs screenInputs(const MeasurementState& state, const RecordsState& records, const LimitSlots& limits,
                        bool traceLive);

// The record of the trace the display shows as its main trace
// (shownTraceRecord): while playback runs the record played last, otherwise
// DisplayTrace with the settings the panel shows.
TraceRecord shownTrace(const MeasurementState& state, const RecordsState& records);

}  // namespace rva::panel
