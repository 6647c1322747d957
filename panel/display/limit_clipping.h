// Clipping of a limit line at the left edge (x = 0) and the right edge
// (x = 500) of the screen. Levels are not clipped: the annotation areas
// painted afterwards hide whatever lies above or below the graticule.
#pragma once

#include "display_inputs.h"
#include "draw_surface.h"

#include <span>
#include <vector>

namespace rva::panel {

inline constexpr double kLimitRightEdge = 500;

struct DisplaySegment {
    DisplayPoint from;
    DisplayPoint to;
    bool operator==(const DisplaySegment&) const = default;
};

// The segments to draw for a polyline of display points given in ascending
// x. For each consecutive pair (x1, y1) - (x2, y2):
//   x1 < 0,          0 <= x2 <= 500: from (0, y(0)) to (x2, y2)
//   x1 < 0,          x2 > 500:       from (0, y(0)) to (500, y(500)), then stop
//   0 <= x1 <= 500,  0 <= x2 <= 500: as it is (also a vertical segment)
//   0 <= x1 <= 500,  x2 > 500:       from (x1, y1) to (500, y(500)), then stop
//   x2 < 0:                          nothing
//   x1 > 500:                        stop
// where y(x) is the height of the segment's line at x. A pair with a
// coordinate that is not finite draws nothing. Fewer than two points give
// no segment.
std::vector<DisplaySegment> clipLimitSegments(std::span<const DisplayPoint> points);

// A limit line's points mapped with LimiterX/LimiterY under the current
// settings, then clipped as above.
std::vector<DisplaySegment> limitLineSegments(std::span<const LimitPoint> points, const MeasureSetting& measure);

}  // namespace rva::panel
