#include "limit_clipping.h"

#include "screen_conversions.h"

#include <cmath>

namespace rva::panel {

namespace {

bool finite(DisplayPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Only called where a's x and b's x differ (one end left of or right of the
// edge the other end does not cross), so the division is safe.
double heightAt(double x, DisplayPoint a, DisplayPoint b) { return (x - a.x) * (b.y - a.y) / (b.x - a.x) + a.y; }

// The clipping of clipLimitSegments over `count` points, point k being
// pointAt(k).
template <typename PointAt>
std::vector<DisplaySegment> clipSegments(std::size_t count, PointAt pointAt) {
    std::vector<DisplaySegment> segments;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const DisplayPoint a = pointAt(k);
        const DisplayPoint b = pointAt(k + 1);
        if (!finite(a) || !finite(b)) continue;
        if (a.x > kLimitRightEdge) break;
        if (b.x < 0) continue;
        const DisplayPoint from = a.x < 0 ? DisplayPoint {0, heightAt(0, a, b)} : a;
        if (b.x <= kLimitRightEdge) {
            segments.push_back({from, b});
        } else {
            segments.push_back({from, {kLimitRightEdge, heightAt(kLimitRightEdge, a, b)}});
            break;
        }
    }
    return segments;
}

}  // namespace

std::vector<DisplaySegment> clipLimitSegments(std::span<const DisplayPoint> points) {
    return clipSegments(points.size(), [&](std::size_t k) { return points[k]; });
}

std::vector<DisplaySegment> limitLineSegments(std::span<const LimitPoint> points, const MeasureSetting& measure) {
    // Points are mapped only as far as the clipping goes: a long line is
    // mostly off the screen.
    const LimiterMapping mapping(measure);
    return clipSegments(points.size(), [&](std::size_t k) {
        return DisplayPoint {mapping.x(points[k].Freq), mapping.y(points[k].Level)};
    });
}

}  // namespace rva::panel
