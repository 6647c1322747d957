/*
 * Turns the trace on screen into an export file in separate steps that share no state. A record is
 * taken from playback or built from the live state, rendered as a header and one line of CSV text,
 * and written as bytes under a name made from a folder, a time and an extension.
 */
#include "trace_export.h"

#include "export_formats.h"
#include "file_io.h"
#include "text_rules.h"

#include <cstdint>
#include <span>

namespace rva::panel {

LevelUnit shownLevelUnit(const SettingsRecord& settings) {
    return settings.LevelUnit.trimmed() == "dBm" ? LevelUnit::Dbm : LevelUnit::Dbu;
}

TraceRecord shownTraceRecord(const MeasurementState& state, const MeasureSetting& measure, const TraceRecord* played) {
    if (played != nullptr) return *played;
    TraceRecord record;
    // The sweep on screen carries the time it arrived; the display's own
    // time stamp stands still while its window is minimised.
    const SweepRef& shown = state.sweeps.shown();
    // The null test comes first because the sweep is dereferenced right after it. Comparing the
    // levels keeps a sweep's time from being put on a trace it did not produce.
    record.TimeStamp = shown && shown->levels == state.DisplayTrace ? shown->timeStamp : state.TraceTime;
    record.CenterFreq = measure.center.mhz;
    record.Span.assignUtf8(trimmed(measure.span.shown));
    record.RBW.assignUtf8(trimmed(measure.rbw.shown));
    record.RefLevel = roundToInt16(measure.refLevel.dBm);
    record.Points = state.DisplayTrace;
    return record;
}

std::string traceCsv(const TraceRecord& record, LevelUnit unit) {
    std::string out;
    appendLevelsHeader(out, unit);
    appendLevelsLine(out, record, unit);
    return out;
}

std::string exportFileName(std::string_view folder, double traceTime, std::string_view extension) {
    std::string name(folder);
    // An empty folder gets no slash, which would turn a bare file name into one in the root
    // folder; the test also keeps back() off an empty string.
    if (!name.empty() && name.back() != '/') name += '/';
    name += formatFileStamp(traceTime);
    name += extension;
    return name;
}

std::string writeExportFile(const std::string& path, std::string_view contents) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
    return replaceFile(path, bytes, OldTail::Drop);
}

}  // namespace rva::panel
