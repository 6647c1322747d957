// The figures SCPI asks of a sweep, worked out the way the Measure window
// and the display work them out: levels in dBm, channel power, occupied
// and N dB bandwidth, a marker's level, and a limit line crossed. For the
// window's server and the headless one alike.
#pragma once

#include "limit_file.h"
#include "scpi_instrument.h"
#include "sweep_settings.h"
#include "trace.h"

#include <optional>
#include <vector>

namespace rva::remote {

// A sweep's points 0..498 as levels in dBm on its axis.
struct FigureSweep {
    std::vector<double> levelsDbm;
    double firstMHz = 0;  // point 0 (the centre in zero span)
    double stepMHz = 0;   // 0 in zero span
    double rbwHz = 0;     // 0 when the sweep reports no RBW
    panel::SweepSettings settings;
};
FigureSweep figureSweep(const panel::Trace& counts, const panel::SweepSettings& settings);

// Points 0..498 of `counts` in dBm under `refLevelDbm`.
std::vector<double> levelsDbm(const panel::Trace& counts, double refLevelDbm);

// The measurements in a channel of `centerMHz` (the sweep's centre when
// none) and `widthMHz` (one division when none). A figure that cannot be
// worked out is -221 "Settings conflict" with the reason.
ScpiResult<ChannelPowerFigures> channelPowerOf(const FigureSweep& sweep, std::optional<double> centerMHz,
                                               std::optional<double> widthMHz);
ScpiResult<OccupiedBandwidthFigures> occupiedBandwidthOf(const FigureSweep& sweep, std::optional<double> centerMHz,
                                                         std::optional<double> widthMHz, double percent);
ScpiResult<NdbBandwidthFigures> ndbBandwidthOf(const FigureSweep& sweep, double dropDb);

// The level in dBm at a marker's frequency: the point the display puts the
// marker on. -221 for a frequency outside the span.
ScpiResult<double> markerLevelOf(const FigureSweep& sweep, double markerMHz);
// The frequency of the sweep's highest point, as Peak puts marker 1 there.
double peakMHzOf(const panel::Trace& counts, const panel::SweepSettings& settings);

// True when a point of the sweep lies above the line (as an Upper limit).
bool crossesLine(const FigureSweep& sweep, const std::vector<panel::LimitPoint>& line);

}  // namespace rva::remote
