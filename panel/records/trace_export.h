// "Save trace": the trace the display shows as the main trace, written as
// a CSV file in the levels format of rva236-convert --levels (a header
// line and one line), in the level unit the program shows.
#pragma once

#include "levels.h"
#include "measurement_state.h"
#include "sweep.h"
#include "trace_record.h"

#include <string>
#include <string_view>

namespace rva::panel {

// The level unit the screen shows: dBm when the settings' level unit reads
// "dBm" (blanks trimmed), dBu otherwise, as the markers do.
LevelUnit shownLevelUnit(const SettingsRecord& settings);

// The record of the trace the display shows as its main trace. During
// playback `played` is the record played (it is returned as it is, with its
// own time stamp and settings); otherwise, with `played` null, the record
// is made of the state and the settings the controls show: the time stamp
// of the sweep on screen (state.TraceTime, the display's, when the trace on
// screen is not that sweep's), the centre in MHz, the span
// and RBW texts trimmed (UTF-8 turned into the record's single bytes), the
// reference level's leading number rounded to an integer, and
// state.DisplayTrace.
TraceRecord shownTraceRecord(const MeasurementState& state, const MeasureSetting& measure,
                             const TraceRecord* played = nullptr);

// The CSV file of one record in `unit`: appendLevelsHeader then
// appendLevelsLine, CR LF ended, exactly as rva236-convert --levels writes
// a file of that one record.
std::string traceCsv(const TraceRecord& record, LevelUnit unit);

// The name the save dialogs propose for a file of the trace at `traceTime`:
// `folder` (may be empty), a "/" unless it ends with one, the time as
// "YYYYMMDD_HHMMSS" and `extension` (".csv": "/data/20011205_153709.csv").
std::string exportFileName(std::string_view folder, double traceTime, std::string_view extension);

// Writes `contents` to `path` for good: a temporary file beside it, flushed
// and renamed over any old file. "" on success; otherwise
// "<path>: <reason>", the old file untouched and nothing left behind. For
// the DiskWriter's thread.
std::string writeExportFile(const std::string& path, std::string_view contents);

}  // namespace rva::panel
