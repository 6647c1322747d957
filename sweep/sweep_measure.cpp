#include "sweep_measure.h"

#include "levels.h"
#include "sweep.h"
#include "text_rules.h"
#include "trace_measurements.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <variant>

namespace rva::sweep {

namespace {

using panel::NotMeasured;

// Points 0..498 carry the trace; point 499 is never decoded.
constexpr std::size_t kMeasuredPoints = 499;

// What note says of a field left empty because its number could not be
// written (see appendFigure).
constexpr const char* kOutOfRangeNote = "figure out of range";

// The next field: a number in its shortest form. False, and an empty field,
// for a value that is not finite.
bool appendNumber(std::string& out, double value) {
    out += ',';
    if (!std::isfinite(value)) return false;
    // 32 characters hold the shortest form of any double.
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error != std::errc {}) return false;
    out.append(digits, static_cast<std::size_t>(end - digits));
    return true;
}

bool appendNumbers(std::string& out, std::initializer_list<double> values) {
    bool all = true;
    for (const double value : values) all = appendNumber(out, value) && all;
    return all;
}

// A measured figure with a fixed number of decimals: frequencies to the
// hertz, levels to 0.01 dB, Q to 0.1. A point's frequency is a sum of steps
// whose shortest text would carry float noise ("84.80000000000001").
constexpr int kMHzDecimals = 6;
constexpr int kDbDecimals = 2;
constexpr int kQDecimals = 1;

// Each comma opens one empty field, so 3 fields add ",,,", just as three figures would each add a
// comma before their digits.
void appendEmpty(std::string& out, std::size_t fields) { out.append(fields, ','); }

// The last field and the end of the line. The reasons and caveats are the
// measurements' own texts, none with a comma or a quote.
void endLine(std::string& out, const std::string& note) {
    out += ',';
    out += note;
    out += "\r\n";
}

// A record's levels in dBm and its axis, as the measurements read a sweep.
struct RecordSweep {
    std::array<double, kMeasuredPoints> levels {};
    panel::MeasureSetting measure;
    panel::MeasuredSweep sweep;

    explicit RecordSweep(const panel::TraceRecord& record) : measure(panel::measureOf(record)) {
        for (std::size_t n = 0; n < kMeasuredPoints; ++n)
            levels[n] = panel::countToDbm(record.Points[n], record.RefLevel);
        sweep.levelsDbm = levels;
        const panel::PointAxis axis = panel::pointAxisOf(record.CenterFreq, measure.span);
        sweep.firstMHz = axis.firstMHz;
        sweep.stepMHz = axis.stepMHz;
        sweep.rbwHz = measure.rbw.hz.value_or(0);
    }
};

panel::Channel channelOf(const SweepOptions& options, const panel::TraceRecord& record, const RecordSweep& sweep) {
    return {options.channelCenterMHz.value_or(record.CenterFreq),
            options.channelWidthMHz.value_or(static_cast<double>(sweep.measure.span.perDivMHz))};
}

}  // namespace

bool appendFigure(std::string& out, double value, int decimals) {
    out += ',';
    // to_chars writes "inf" and "nan" as they are, and on a buffer too
    // short it writes nothing and says so.
    if (!std::isfinite(value)) return false;
    char digits[kFigureChars];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (error != std::errc {}) return false;
    std::string_view text(digits, static_cast<std::size_t>(end - digits));
    // Never "-0.00".
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
    out += text;
    return true;
}

void appendMeasureHeader(std::string& out, const SweepOptions& options) {
    out += "time,center_MHz";
    switch (*options.measure) {
    case Measure::ChannelPower:
        out += ",channel_center_MHz,channel_width_MHz,power_dBm,density_dBm_per_Hz";
        break;
    case Measure::OccupiedBandwidth:
        out += ",channel_center_MHz,channel_width_MHz,percent,lower_MHz,upper_MHz,width_MHz";
        break;
    case Measure::NdbBandwidth:
        out += ",n_dB,reference_MHz,reference_dBm,lower_MHz,upper_MHz,width_MHz,ndb_center_MHz,q";
        break;
    case Measure::Peaks:
        out += ",peaks";
        // maxPeaks of 2 gives ",peak1_MHz,peak1_dBm,peak2_MHz,peak2_dBm"; the columns depend on
        // the limit, not on how many peaks a sweep has.
        for (std::size_t k = 1; k <= options.maxPeaks; ++k) {
            const std::string peak = ",peak" + std::to_string(k);
            out += peak + "_MHz" + peak + "_dBm";
        }
        break;
    }
    out += ",note\r\n";
}

void appendMeasureLine(std::string& out, const SweepOptions& options, const panel::TraceRecord& record) {
    const RecordSweep measured(record);
    out += panel::formatRecordDateMilliseconds(record.TimeStamp);
    out += ',';
    // Set once a number could not be written: its field stays empty.
    bool unwritten = false;
    if (std::isfinite(record.CenterFreq)) {
        out += panel::formatGeneral(record.CenterFreq);
    } else {
        unwritten = true;
    }
    auto figure = [&](double value, int decimals) { unwritten = !appendFigure(out, value, decimals) || unwritten; };
    auto numbers = [&](std::initializer_list<double> values) { unwritten = !appendNumbers(out, values) || unwritten; };
    std::string note;
    switch (*options.measure) {
    case Measure::ChannelPower: {
        const panel::Channel channel = channelOf(options, record, measured);
        numbers({channel.centerMHz, channel.widthMHz});
        const auto power = panel::channelPower(measured.sweep, channel);
        if (const auto* measuredPower = std::get_if<panel::ChannelPower>(&power)) {
            figure(measuredPower->dBm, kDbDecimals);
            figure(measuredPower->dBmPerHz, kDbDecimals);
        } else {
            appendEmpty(out, 2);
            note = std::get<NotMeasured>(power).reason;
        }
        break;
    }
    case Measure::OccupiedBandwidth: {
        const panel::Channel channel = channelOf(options, record, measured);
        numbers({channel.centerMHz, channel.widthMHz, options.percent});
        const auto band = panel::occupiedBandwidth(measured.sweep, channel, options.percent);
        if (const auto* occupied = std::get_if<panel::OccupiedBandwidth>(&band)) {
            for (const double MHz : {occupied->lowerMHz, occupied->upperMHz, occupied->widthMHz})
                figure(MHz, kMHzDecimals);
            note = occupied->caveat;
        } else {
            appendEmpty(out, 3);
            note = std::get<NotMeasured>(band).reason;
        }
        break;
    }
    case Measure::NdbBandwidth: {
        numbers({options.ndbDb});
        const auto band = panel::ndbBandwidthAtPeak(measured.sweep, options.ndbDb);
        if (const auto* width = std::get_if<panel::NdbBandwidth>(&band)) {
            const double referenceMHz =
                measured.sweep.firstMHz + static_cast<double>(width->referencePoint) * measured.sweep.stepMHz;
            figure(referenceMHz, kMHzDecimals);
            figure(width->referenceDbm, kDbDecimals);
            for (const double MHz : {width->lowerMHz, width->upperMHz, width->widthMHz, width->centerMHz})
                figure(MHz, kMHzDecimals);
            figure(width->q, kQDecimals);
            note = width->caveat;
        } else {
            appendEmpty(out, 7);
            note = std::get<NotMeasured>(band).reason;
        }
        break;
    }
    case Measure::Peaks: {
        panel::PeakSearch search;
        search.thresholdDbm = options.thresholdDbm;
        search.excursionDb = options.excursionDb;
        search.maxPeaks = options.maxPeaks;
        search.order = options.peaksByFrequency ? panel::PeakOrder::ByFrequency : panel::PeakOrder::ByLevel;
        const panel::PeakTable table = panel::peakTable(measured.sweep, search);
        out += ',';
        out += std::to_string(table.peaks.size());
        for (const panel::TracePeak& peak : table.peaks) {
            figure(peak.freqMHz, kMHzDecimals);
            figure(peak.levelDbm, kDbDecimals);
        }
        appendEmpty(out, 2 * (options.maxPeaks - table.peaks.size()));
        note = table.reason;
        break;
    }
    }
    if (unwritten) note += (note.empty() ? "" : "; ") + std::string(kOutOfRangeNote);
    endLine(out, note);
}

}  // namespace rva::sweep
