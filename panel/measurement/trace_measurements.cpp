#include "trace_measurements.h"

#include "limit_verdict.h"
#include "text_rules.h"

#include <algorithm>
#include <cmath>

namespace rva::panel {

namespace {

constexpr double kHzPerMHz = 1e6;

// Levels in dB cannot be added, so powers are summed in milliwatts: -30 dBm becomes 0.001.
double tmLinear(double dBm) { return std::pow(10.0, dBm / 10.0); }

// The bins of the points inside a channel: for each point its power (mW,
// 10^(L/10) x share of its bin inside the channel, not yet scaled by
// Δ / NBW) and the part of its bin inside the channel.
struct TmChannelBins {
    std::size_t first = 0;  // index of the first point with a share
    std::vector<double> power;
    std::vector<double> lowMHz;
    std::vector<double> highMHz;
    double total = 0;
};

// Why the channel cannot be measured on the sweep, or nothing.
std::optional<NotMeasured> tmChannelProblem(const MeasuredSweep& sweep, Channel channel) {
    // The negated comparisons in these checks also refuse a NaN.
    if (!(sweep.stepMHz > 0)) return NotMeasured {kZeroSpanReason};
    if (!(sweep.rbwHz > 0)) return NotMeasured {kNoRbwReason};
    if (sweep.levelsDbm.size() < 2) return NotMeasured {kOutsideSpanReason};
    if (!(channel.widthMHz >= sweep.stepMHz)) return NotMeasured {kTooNarrowReason};
    // A little slack, so that an edge on the first or last point is inside
    // whatever the rounding of the frequencies.
    const double slack = sweep.stepMHz * 1e-9;
    const double lastMHz = sweep.firstMHz + sweep.stepMHz * static_cast<double>(sweep.levelsDbm.size() - 1);
    const double low = channel.centerMHz - channel.widthMHz / 2;
    const double high = channel.centerMHz + channel.widthMHz / 2;
    if (low < sweep.firstMHz - slack || high > lastMHz + slack) return NotMeasured {kOutsideSpanReason};
    return std::nullopt;
}

TmChannelBins tmChannelBins(const MeasuredSweep& sweep, Channel channel) {
    const double low = channel.centerMHz - channel.widthMHz / 2;
    const double high = channel.centerMHz + channel.widthMHz / 2;
    const double step = sweep.stepMHz;
    const auto count = static_cast<std::ptrdiff_t>(sweep.levelsDbm.size());
    // Point i's bin is (i - 1/2 .. i + 1/2) x step from the first point.
    auto clampIndex = [count](double i) {
        return static_cast<std::ptrdiff_t>(std::clamp(i, 0.0, static_cast<double>(count - 1)));
    };
    // The first and last points whose bins reach into the channel. With the first point at 0, a
    // step of 1 and a channel from 2.3 to 4.6, these are floor(2.8) = 2 and ceil(4.1) = 5; their
    // shares are 0.2 and 0.1, and with two whole bins between them they add up to the width of
    // 2.3.
    const std::ptrdiff_t from = clampIndex(std::floor((low - sweep.firstMHz) / step + 0.5));
    const std::ptrdiff_t to = clampIndex(std::ceil((high - sweep.firstMHz) / step - 0.5));
    TmChannelBins bins;
    bins.first = static_cast<std::size_t>(from);
    for (std::ptrdiff_t i = from; i <= to; ++i) {
        const double centre = sweep.firstMHz + step * static_cast<double>(i);
        const double binLow = std::max(centre - step / 2, low);
        const double binHigh = std::min(centre + step / 2, high);
        // Rounding can pick a bin that merely touches the channel's edge; its share is then held
        // at zero instead of going slightly negative.
        const double share = std::max(binHigh - binLow, 0.0) / step;
        const double power = tmLinear(sweep.levelsDbm[static_cast<std::size_t>(i)]) * share;
        bins.power.push_back(power);
        bins.lowMHz.push_back(binLow);
        // Keeps a bin's upper edge from falling below its lower one, so that interpolating inside
        // it never runs backwards.
        bins.highMHz.push_back(std::max(binHigh, binLow));
        bins.total += power;
    }
    return bins;
}

// A frequency in kHz to the hertz, without trailing zeros: "10", "0.04",
// "4000".
std::string tmKHzText(double MHz) {
    std::string text = formatFixed(MHz * 1000, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// The point spacing and the RBW are held in single precision on the way
// (the span per division is a float): a width of exactly one of them may
// come out a little below it, and must not count as narrower.
constexpr double kWidthSlack = 1e-6;

bool tmNarrower(double widthMHz, double thanMHz) {
    return std::isfinite(thanMHz) && thanMHz > 0 && widthMHz < thanMHz * (1 - kWidthSlack);
}

// The caveat of a measured width (see the header), or "".
std::string tmCaveat(const MeasuredSweep& sweep, double widthMHz, bool rbwToo) {
    if (tmNarrower(widthMHz, sweep.stepMHz))
        return "below one point (" + tmKHzText(sweep.stepMHz) + " kHz): not resolved";
    const double rbwMHz = sweep.rbwHz / kHzPerMHz;
    if (rbwToo && tmNarrower(widthMHz, rbwMHz))
        return "narrower than the RBW (" + tmKHzText(rbwMHz) +
               " kHz): the filter's shape rather than the signal's width";
    return {};
}

// The frequency where `level` is crossed between point `outer` (at or below
// it) and point `inner` (above it), linear in dB.
double tmCrossing(const MeasuredSweep& sweep, std::size_t outer, std::size_t inner, double level) {
    const double outerDbm = sweep.levelsDbm[outer];
    const double innerDbm = sweep.levelsDbm[inner];
    // The inner level lies above `level` and the outer one does not, so the divisor is positive.
    // With -33 outside, -29 inside and a level of -32 the crossing is a quarter of a step from the
    // outer point.
    const double fraction = (level - outerDbm) / (innerDbm - outerDbm);
    const double outerMHz = sweep.firstMHz + sweep.stepMHz * static_cast<double>(outer);
    const double direction = inner > outer ? 1.0 : -1.0;
    return outerMHz + direction * fraction * sweep.stepMHz;
}

}  // namespace

Measured<ChannelPower> channelPower(const MeasuredSweep& sweep, Channel channel) {
    if (auto problem = tmChannelProblem(sweep, channel)) return *problem;
    const TmChannelBins bins = tmChannelBins(sweep, channel);
    const double noiseBandwidthHz = kNoiseBandwidthPerRbw * sweep.rbwHz;
    // Each point reads the power within the noise bandwidth, not within its own bin, so the sum is
    // scaled by step over noise bandwidth. With a 20 kHz step and a 200 kHz noise bandwidth, ten
    // whole bins at -30 dBm sum to 0.01 mW and scale to 0.001 mW, which is -30 dBm again.
    const double milliwatts = bins.total * sweep.stepMHz * kHzPerMHz / noiseBandwidthHz;
    ChannelPower result;
    result.dBm = 10 * std::log10(milliwatts);
    // Spreads the power evenly over the channel: a width of 2 MHz takes off about 63 dB.
    result.dBmPerHz = result.dBm - 10 * std::log10(channel.widthMHz * kHzPerMHz);
    return result;
}

Measured<OccupiedBandwidth> occupiedBandwidth(const MeasuredSweep& sweep, Channel channel, double percent) {
    if (auto problem = tmChannelProblem(sweep, channel)) return *problem;
    if (!(percent > 0 && percent <= 100)) return NotMeasured {kPercentReason};
    const TmChannelBins bins = tmChannelBins(sweep, channel);
    const double outside = bins.total * (100 - percent) / 200;
    const std::size_t n = bins.power.size();

    OccupiedBandwidth result;
    result.lowerMHz = bins.lowMHz.front();
    double below = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (below + bins.power[k] > outside) {
            const double fraction = (outside - below) / bins.power[k];
            result.lowerMHz = bins.lowMHz[k] + fraction * (bins.highMHz[k] - bins.lowMHz[k]);
            break;
        }
        below += bins.power[k];
    }
    result.upperMHz = bins.highMHz.back();
    double above = 0;
    for (std::size_t k = n; k-- > 0;) {
        if (above + bins.power[k] > outside) {
            const double fraction = (outside - above) / bins.power[k];
            result.upperMHz = bins.highMHz[k] - fraction * (bins.highMHz[k] - bins.lowMHz[k]);
            break;
        }
        above += bins.power[k];
    }
    result.widthMHz = result.upperMHz - result.lowerMHz;
    result.caveat = tmCaveat(sweep, result.widthMHz, false);
    return result;
}

Measured<NdbBandwidth> ndbBandwidth(const MeasuredSweep& sweep, std::size_t referencePoint, double dropDb) {
    if (!(sweep.stepMHz > 0)) return NotMeasured {kZeroSpanReason};
    if (referencePoint >= sweep.levelsDbm.size()) return NotMeasured {kNoPointReason};
    if (!(dropDb > 0)) return NotMeasured {kDropReason};
    const std::span<const double> levels = sweep.levelsDbm;
    const double level = levels[referencePoint] - dropDb;

    std::size_t low = referencePoint;
    while (low > 0 && levels[low] > level) --low;
    if (levels[low] > level) return NotMeasured {kLowerEdgeReason};
    std::size_t high = referencePoint;
    while (high + 1 < levels.size() && levels[high] > level) ++high;
    if (levels[high] > level) return NotMeasured {kUpperEdgeReason};

    NdbBandwidth result;
    result.referencePoint = referencePoint;
    result.referenceDbm = levels[referencePoint];
    result.lowerMHz = tmCrossing(sweep, low, low + 1, level);
    result.upperMHz = tmCrossing(sweep, high, high - 1, level);
    result.widthMHz = result.upperMHz - result.lowerMHz;
    result.centerMHz = (result.lowerMHz + result.upperMHz) / 2;
    result.q = result.centerMHz / result.widthMHz;
    result.caveat = tmCaveat(sweep, result.widthMHz, true);
    return result;
}

Measured<NdbBandwidth> ndbBandwidthAtPeak(const MeasuredSweep& sweep, double dropDb) {
    if (sweep.levelsDbm.empty()) return NotMeasured {kNoPointReason};
    // Of several equal highest points this takes the first.
    const auto highest = std::max_element(sweep.levelsDbm.begin(), sweep.levelsDbm.end());
    return ndbBandwidth(sweep, static_cast<std::size_t>(highest - sweep.levelsDbm.begin()), dropDb);
}

PeakTable peakTable(const MeasuredSweep& sweep, const PeakSearch& search) {
    const std::span<const double> levels = sweep.levelsDbm;
    const std::size_t n = levels.size();
    std::vector<TracePeak> found;
    std::size_t runStart = 0;
    while (runStart < n) {
        // A flat top is handled as one candidate, otherwise none of its points would stand above
        // both neighbours.
        std::size_t runEnd = runStart;  // last point of the run of equal levels
        while (runEnd + 1 < n && levels[runEnd + 1] == levels[runStart]) ++runEnd;
        const double top = levels[runStart];
        const bool hasLeft = runStart > 0;
        const bool hasRight = runEnd + 1 < n;
        const bool aboveLeft = !hasLeft || levels[runStart - 1] < top;
        const bool aboveRight = !hasRight || levels[runEnd + 1] < top;
        // A run at one end of the trace needs to be higher than its single neighbour only; a trace
        // that is level throughout has no neighbour and gives no peak.
        if ((hasLeft || hasRight) && aboveLeft && aboveRight && top >= search.thresholdDbm) {
            // The lowest point on each side before a higher point (going
            // left: an equal one too) or the trace's end.
            double base = -HUGE_VAL;
            if (hasLeft) {
                double lowest = top;
                // Stopping at an equal level on this side only lets one of two equal tops survive
                // a shallow dip. For -60, -20, -21, -20, -60 the left top has a base of -60, while
                // the right one has a base of -21 and rises just 1 dB.
                for (std::size_t i = runStart; i-- > 0 && levels[i] < top;) lowest = std::min(lowest, levels[i]);
                base = std::max(base, lowest);
            }
            if (hasRight) {
                double lowest = top;
                for (std::size_t i = runEnd + 1; i < n && levels[i] <= top; ++i) lowest = std::min(lowest, levels[i]);
                base = std::max(base, lowest);
            }
            // The base is the higher of the two sides' lowest points: a top of -20 with lows of
            // -60 and -35 rises 15 dB.
            if (top - base >= search.excursionDb) {
                // The middle of the flat top, the left one of two: a run from 10 to 13 gives 11.
                const std::size_t point = runStart + (runEnd - runStart) / 2;
                TracePeak peak;
                peak.point = point;
                peak.freqMHz = sweep.firstMHz + sweep.stepMHz * static_cast<double>(point);
                peak.levelDbm = top;
                found.push_back(peak);
            }
        }
        runStart = runEnd + 1;
    }

    PeakTable table;
    if (found.empty()) {
        table.reason = kNoPeakReason;
        return table;
    }
    // Peaks were found in rising frequency, and the stable sort keeps that order among equal
    // levels, so the cut below drops the higher frequencies first.
    std::stable_sort(found.begin(), found.end(),
                     [](const TracePeak& a, const TracePeak& b) { return a.levelDbm > b.levelDbm; });
    // Cut while still sorted by level, so that the strongest peaks remain whatever order is asked
    // for.
    if (found.size() > search.maxPeaks) found.resize(search.maxPeaks);
    if (search.order == PeakOrder::ByFrequency) {
        std::sort(found.begin(), found.end(), [](const TracePeak& a, const TracePeak& b) { return a.point < b.point; });
    }
    if (!search.upperLimit.empty()) {
        const LimitLineLookup line(search.upperLimit);
        for (TracePeak& peak : found) {
            // Positive below the limit: a limit of -30 and a peak at -42 give 12. Where the line
            // has no level for the frequency the margin is not set.
            if (auto limit = line.levelAt(peak.freqMHz, LimitRole::Upper)) peak.limitMarginDb = *limit - peak.levelDbm;
        }
    }
    table.peaks = std::move(found);
    // A maxPeaks of 0 empties the list after peaks were found, and the table must still carry a
    // reason.
    if (table.peaks.empty()) table.reason = kNoPeakReason;
    return table;
}

}  // namespace rva::panel
