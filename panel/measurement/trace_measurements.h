// Measurements on one sweep: channel power and its density, occupied
// bandwidth, the N-dB bandwidth around a point with its Q, and a table of
// the peaks. Pure functions of the levels (dBm), the frequency axis and the
// resolution bandwidth; none of them keeps state.
//
// Each point of a trace stands for one point spacing Δ centred on it: point
// i covers f_i - Δ/2 .. f_i + Δ/2, its power spread evenly over that bin.
// The sweep itself runs from the first point's frequency to the last one's;
// a channel must lie inside that range.
//
// The RBW filter is taken as Gaussian, with a noise bandwidth of 1.065 x
// RBW (kNoiseBandwidthPerRbw). Each point reads the power that falls in the
// filter, so a point's power density is its power / NBW and the power a
// point stands for is 10^(L/10) mW x Δ / NBW.
#pragma once

#include "limit_file.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rva::panel {

// Noise bandwidth of the (Gaussian) RBW filter per hertz of RBW.
inline constexpr double kNoiseBandwidthPerRbw = 1.065;

// A sweep as the measurements read it: the level of each point in dBm
// (point 0 first, 499 points for a sweep of the analyzer), the frequency of
// point 0 and the spacing of the points in MHz (0 in zero span), and the
// resolution bandwidth in Hz.
struct MeasuredSweep {
    std::span<const double> levelsDbm;
    double firstMHz = 0;
    double stepMHz = 0;
    double rbwHz = 0;
};

// Why a measurement gives no figure, for the user: one of the k...Reason
// texts below. None holds a comma: rva236-sweep writes it as one CSV field.
struct NotMeasured {
    std::string reason;
    bool operator==(const NotMeasured&) const = default;
};

inline constexpr const char* kZeroSpanReason = "zero span";
inline constexpr const char* kNoRbwReason = "no resolution bandwidth";
inline constexpr const char* kOutsideSpanReason = "channel outside the span";
inline constexpr const char* kTooNarrowReason = "channel narrower than one point spacing";
inline constexpr const char* kPercentReason = "percentage outside 0..100";
inline constexpr const char* kNoPointReason = "point outside the trace";
inline constexpr const char* kDropReason = "N dB not above 0";
inline constexpr const char* kLowerEdgeReason = "lower edge outside the span";
inline constexpr const char* kUpperEdgeReason = "upper edge outside the span";
inline constexpr const char* kNoPeakReason = "no peak above the threshold";

template <class T>
using Measured = std::variant<T, NotMeasured>;

// A width that is measured but is not the signal's carries a caveat, for
// the user beside the figure (empty when the figure stands as it is),
// without a comma, the spacing and the RBW in kHz:
//   narrower than one point spacing: "below one point (10 kHz): not
//   resolved";
//   an N dB width narrower than the RBW: "narrower than the RBW (220 kHz):
//   the filter's shape rather than the signal's width".
// Below one point is said alone, whatever the RBW.

// A channel: centre and full width in MHz.
struct Channel {
    double centerMHz = 0;
    double widthMHz = 0;
};

struct ChannelPower {
    double dBm = 0;
    // Power spectral density: dBm - 10 log10(width in Hz).
    double dBmPerHz = 0;
};

// The power in `channel`: P = 10 log10( Σ 10^(L_i/10) x w_i x Δ / NBW ) dBm,
// where w_i is the share of point i's bin that lies inside the channel (1
// inside, between 0 and 1 for the bins the channel's edges cut, so a channel
// edge on a point counts half of it) and NBW = 1.065 x RBW.
// Not measured: zero span, no RBW (not above 0), a channel narrower than one
// point spacing, an edge outside first..last point.
Measured<ChannelPower> channelPower(const MeasuredSweep& sweep, Channel channel);

struct OccupiedBandwidth {
    double lowerMHz = 0;
    double upperMHz = 0;
    double widthMHz = 0;
    // "below one point ..." when the band is narrower than one point spacing.
    std::string caveat;
};

// The band holding `percent` % of the power in `channel`: its lower edge has
// (100 - percent) / 2 % of the channel's power below it, its upper edge as
// much above it. The power grows linearly across each bin (each point's
// power spread evenly over its spacing), so an edge falls between the two
// half-way marks around a point, in proportion to the power still missing.
// Not measured: as channelPower, and a percentage not in 0 < p <= 100.
// A band narrower than one point spacing is measured with its caveat.
Measured<OccupiedBandwidth> occupiedBandwidth(const MeasuredSweep& sweep, Channel channel, double percent = 99);

struct NdbBandwidth {
    std::size_t referencePoint = 0;
    double referenceDbm = 0;
    double lowerMHz = 0;
    double upperMHz = 0;
    double widthMHz = 0;
    double centerMHz = 0;  // half-way between the edges
    // centerMHz / widthMHz: a filter's Q when the trace is its response to
    // the tracking generator.
    double q = 0;
    // "below one point ..." when the width is narrower than one point
    // spacing, else "narrower than the RBW ..." when it is narrower than
    // the RBW; the same holds for q.
    std::string caveat;
};

// The width around `referencePoint` at `dropDb` below its level: on each
// side the first point at or below that level, the edge interpolated
// linearly in dB between it and its neighbour towards the reference.
// Not measured: zero span, a reference point outside the trace, a drop not
// above 0, a side on which the level never falls that far (that edge lies
// outside the span). A width narrower than one point spacing or the RBW is
// measured with its caveat.
Measured<NdbBandwidth> ndbBandwidth(const MeasuredSweep& sweep, std::size_t referencePoint, double dropDb = 3);
// The same around the highest point (the first of equal highest points).
Measured<NdbBandwidth> ndbBandwidthAtPeak(const MeasuredSweep& sweep, double dropDb = 3);

enum class PeakOrder { ByLevel, ByFrequency };

struct PeakSearch {
    double thresholdDbm = -200;  // a peak lies at or above this level
    double excursionDb = 6;      // and stands out by at least this much
    std::size_t maxPeaks = 10;
    PeakOrder order = PeakOrder::ByLevel;
    // An upper limit line (ascending frequency); empty for none.
    std::span<const LimitPoint> upperLimit;
};

struct TracePeak {
    std::size_t point = 0;
    double freqMHz = 0;
    double levelDbm = 0;
    // The upper limit's level at the peak's frequency minus the peak's
    // level: negative where the peak crosses the line. None without a line
    // or where the line does not reach the frequency.
    std::optional<double> limitMarginDb;
};

struct PeakTable {
    std::vector<TracePeak> peaks;
    std::string reason;  // kNoPeakReason when peaks is empty
};

// The peaks of the sweep. A peak is a local maximum: a point, or a run of
// equal points (then its middle, the left of the two middles for an even
// run), higher than the points on either side of it; an end of the trace
// counts when it is higher than its one neighbour. It stands out by the
// drop to the higher of the two lowest points found going left and going
// right from it until a higher point or the trace's end (going left an
// equal point also stops, so of two equal peaks only the leftmost keeps
// the full drop). A side without points does not count; a peak must stand
// out by at least the excursion. Of the peaks at or above the threshold the
// maxPeaks highest are kept (the lower frequency first among equal levels),
// then sorted by level (descending) or frequency (ascending).
PeakTable peakTable(const MeasuredSweep& sweep, const PeakSearch& search = {});

}  // namespace rva::panel
