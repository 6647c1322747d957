/*
 * Works out the figures of one sweep: channel power, occupied and n-dB bandwidth, a marker's
 * level, the peak's frequency and whether a limit line is crossed. figureSweep() turns raw counts
 * into levels and a frequency axis once, and most functions here start from its result;
 * peakMHzOf() takes the counts themselves. Frequencies come in as MHz, and the bandwidth figures
 * leave in whole hertz. A measurement that cannot be made comes back as error -221 with the
 * panel's reason.
 */
#include "sweep_figures.h"

#include "levels.h"
#include "limit_verdict.h"
#include "measure_setting.h"
#include "sweep.h"
#include "trace_measurements.h"

#include <cmath>
#include <string>
#include <variant>

namespace rva::remote {

namespace {

constexpr double kHzPerMHz = 1e6;

// The conversions of the panel for a sweep's settings.
panel::MeasureSetting measureOf(const panel::SweepSettings& settings) {
    // Serves the conversions between points and frequencies only; the measurements take
    // measuredOf() instead.
    panel::MeasureSetting m;
    m.center = panel::CenterSetting::general(settings.centerMHz);
    m.span = settings.span;
    m.refLevel = panel::RefLevelSetting {static_cast<double>(settings.refLevelDbm), {}};
    m.rbw = settings.rbw;
    return m;
}

panel::MeasuredSweep measuredOf(const FigureSweep& sweep) {
    return {sweep.levelsDbm, sweep.firstMHz, sweep.stepMHz, sweep.rbwHz};
}

// Centre and width default separately: the sweep's centre, and one division of the span. At 2 MHz
// a division a channel without a given width is 2 MHz wide.
panel::Channel channelOf(const FigureSweep& sweep, std::optional<double> centerMHz, std::optional<double> widthMHz) {
    return {centerMHz.value_or(sweep.settings.centerMHz),
            widthMHz.value_or(static_cast<double>(sweep.settings.span.perDivMHz))};
}

// A measured frequency in whole hertz, as the Measure window shows it (six
// decimals in MHz): the digits below come from the single-precision axis.
double wholeHz(double mhz) { return std::round(mhz * kHzPerMHz); }

// `measured` holds either a reason or a result; `make` runs only on a result, so it needs no error
// case of its own.
template <class Figures, class T, class Make>
ScpiResult<Figures> figuresOf(const panel::Measured<T>& measured, Make make) {
    if (const auto* reason = std::get_if<panel::NotMeasured>(&measured))
        return ScpiResult<Figures>::failed(-221, reason->reason);
    return ScpiResult<Figures>::of(make(std::get<T>(measured)));
}

}  // namespace

// The last shown point is included, hence the + 1. A level's index is its point number, which
// markerLevelOf() and crossesLine() rely on.
std::vector<double> levelsDbm(const panel::Trace& counts, double refLevelDbm) {
    std::vector<double> levels;
    levels.reserve(panel::kLastShownPoint + 1);
    for (int n = 0; n <= panel::kLastShownPoint; ++n)
        levels.push_back(panel::countToDbm(counts[static_cast<std::size_t>(n)], refLevelDbm));
    return levels;
}

FigureSweep figureSweep(const panel::Trace& counts, const panel::SweepSettings& settings) {
    FigureSweep sweep;
    sweep.settings = settings;
    sweep.levelsDbm = levelsDbm(counts, settings.refLevelDbm);
    const panel::PointAxis axis = panel::pointAxisOf(settings.centerMHz, settings.span);
    sweep.firstMHz = axis.firstMHz;
    sweep.stepMHz = axis.stepMHz;
    // An RBW setting without a value in hertz is passed on as 0.
    sweep.rbwHz = settings.rbw.hz.value_or(0);
    return sweep;
}

ScpiResult<ChannelPowerFigures> channelPowerOf(const FigureSweep& sweep, std::optional<double> centerMHz,
                                               std::optional<double> widthMHz) {
    return figuresOf<ChannelPowerFigures>(panel::channelPower(measuredOf(sweep), channelOf(sweep, centerMHz, widthMHz)),
                                          [](const panel::ChannelPower& p) {
                                              return ChannelPowerFigures {p.dBm, p.dBmPerHz};
                                          });
}

ScpiResult<OccupiedBandwidthFigures> occupiedBandwidthOf(const FigureSweep& sweep, std::optional<double> centerMHz,
                                                         std::optional<double> widthMHz, double percent) {
    return figuresOf<OccupiedBandwidthFigures>(
        panel::occupiedBandwidth(measuredOf(sweep), channelOf(sweep, centerMHz, widthMHz), percent),
        [](const panel::OccupiedBandwidth& b) {
            // Width and edges are rounded separately, so the width may differ by a hertz from the
            // edges' difference: edges at 0.4 and 1.6 Hz become 0 and 2, their width of 1.2 Hz
            // becomes 1.
            return OccupiedBandwidthFigures {wholeHz(b.widthMHz), wholeHz(b.lowerMHz), wholeHz(b.upperMHz)};
        });
}

ScpiResult<NdbBandwidthFigures> ndbBandwidthOf(const FigureSweep& sweep, double dropDb) {
    return figuresOf<NdbBandwidthFigures>(
        panel::ndbBandwidthAtPeak(measuredOf(sweep), dropDb), [](const panel::NdbBandwidth& b) {
            // q is not a frequency and stays unrounded.
            return NdbBandwidthFigures {wholeHz(b.widthMHz), wholeHz(b.lowerMHz), wholeHz(b.upperMHz),
                                        wholeHz(b.centerMHz), b.q};
        });
}

// In zero span the whole trace lies at one frequency, so the marker's frequency cannot choose a
// point and the level of point 0 is given.
ScpiResult<double> markerLevelOf(const FigureSweep& sweep, double markerMHz) {
    int point = 0;
    if (!sweep.settings.span.zero) {
        point = panel::ConvertMHzToNthPoint(markerMHz, measureOf(sweep.settings));
        // Point 0 is also what a frequency off the trace converts to.
        if (point <= 0) return ScpiResult<double>::failed(-221, "marker outside the span");
    }
    return ScpiResult<double>::of(sweep.levelsDbm[static_cast<std::size_t>(point)]);
}

// In zero span every point has the centre's frequency, so the peak need not be looked for.
double peakMHzOf(const panel::Trace& counts, const panel::SweepSettings& settings) {
    if (settings.span.zero) return settings.centerMHz;
    return panel::ConvertNthPointToMHz(panel::PeakPoint(counts), measureOf(settings));
}

// Rebuilds the frequency of each level from the axis, so both lists have the same length and
// order: from 100 MHz in steps of 0.5 MHz, level 4 lies at 102 MHz.
bool crossesLine(const FigureSweep& sweep, const std::vector<panel::LimitPoint>& line) {
    std::vector<double> freqs;
    freqs.reserve(sweep.levelsDbm.size());
    for (std::size_t k = 0; k < sweep.levelsDbm.size(); ++k)
        freqs.push_back(sweep.firstMHz + static_cast<double>(k) * sweep.stepMHz);
    const panel::LimitVerdict verdict = panel::judgeTrace(line, panel::LimitRole::Upper, freqs, sweep.levelsDbm);
    // A trace that could not be judged against the line counts as not crossing it.
    return verdict.judged && !verdict.pass;
}

}  // namespace rva::remote
