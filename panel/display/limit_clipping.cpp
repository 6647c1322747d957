#include "limit_clipping.h"

#include "screen_conversions.h"

#include <cmath>

namespace rva::panel {

namespace {

bool finite(DisplayPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Only called where a's x and b's x differ (one end left of or right of the
// edge the other end does not cross), so the division is safe.
double heightAt(double x, DisplayPoint a, DisplayPoint b) { return (x - a.x) * (b.y - a.y) / (b.x - a.x) + a.y; }

}  // namespace

std::vector<DisplaySegment> clipLimitSegments(std::span<const DisplayPoint> points) {
    std::vector<DisplaySegment> segments;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const DisplayPoint a = points[k];
        const DisplayPoint b = points[k + 1];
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

std::vector<DisplaySegment> limitLineSegments(std::span<const LimitPoint> points, const ScreenTexts& texts) {
    std::vector<DisplayPoint> mapped;
    mapped.reserve(points.size());
    for (const LimitPoint& p : points) mapped.push_back({LimiterX(p.Freq, texts), LimiterY(p.Level, texts)});
    return clipLimitSegments(mapped);
}

}  // namespace rva::panel
