// A limit verdict: a trace judged against a limit line that serves as an
// upper or a lower limit. Only the points whose frequency the line covers
// are judged; touching the line passes.
#pragma once

#include "limit_file.h"

#include <optional>
#include <span>
#include <string_view>

namespace rva::panel {

// What a limit slot's line means: a visual reference only, or a limit the
// trace must stay below (Upper) or above (Lower).
enum class LimitRole { Line, Upper, Lower };
// The role selector's entries, in LimitRole order.
inline constexpr std::string_view kLimitRoleNames[] = {"Line", "Upper", "Lower"};

// The level of the line `points` (ascending frequency, as the limit editor
// writes it) at `freqMHz`, linear between neighbouring points; nothing
// outside the line's first..last frequency. Where the line steps (two
// points of the same frequency) the stricter level counts: the lower one
// for an upper limit, the higher one for a lower limit.
std::optional<double> limitLevelAt(std::span<const LimitPoint> points, double freqMHz, LimitRole role);

struct LimitVerdict {
    bool judged = false;  // at least one point lay under the line
    bool pass = true;
    // The first failing point (lowest frequency) and by how many dB it
    // crosses the line (positive).
    double failMHz = 0;
    double excessDb = 0;
};

// Judges the trace given as levels (dBm) at frequencies (MHz), point by
// point, in ascending frequency. A Line role judges nothing.
LimitVerdict judgeTrace(std::span<const LimitPoint> line, LimitRole role, std::span<const double> freqsMHz,
                        std::span<const double> levelsDbm);

}  // namespace rva::panel
