/*
 * Turns drawing calls into entries appended to one list, so what was drawn can be looked up
 * afterwards. The only other state carried from call to call is the line style: setLineStyle
 * stores it, and later lines and polylines take a copy. The lookups scan that list, forwards for
 * the first match and backwards for the topmost text.
 */
#include "recording_surface.h"

namespace rva::panel {

using Kind = RecordedCall::Kind;

void RecordingSurface::clear(Color color) { calls_.push_back({.kind = Kind::Clear, .color = color}); }

void RecordingSurface::fillRect(DisplayPoint a, DisplayPoint b, Color color) {
    calls_.push_back({.kind = Kind::FillRect, .points = {a, b}, .color = color});
}

void RecordingSurface::outlineRect(DisplayPoint a, DisplayPoint b, Color color) {
    calls_.push_back({.kind = Kind::OutlineRect, .points = {a, b}, .color = color});
}

void RecordingSurface::line(DisplayPoint from, DisplayPoint to, Color color) {
    calls_.push_back({.kind = Kind::Line, .points = {from, to}, .color = color, .style = style_});
}

void RecordingSurface::polyline(const DisplayPoint* points, std::size_t count, Color color) {
    // Copies the vertices, so the caller's array need not outlive the call; a count of 0 records
    // an empty list.
    calls_.push_back({.kind = Kind::Polyline, .points = {points, points + count}, .color = color, .style = style_});
}

void RecordingSurface::setLineStyle(LineStyle style) {
    // Kept apart from calls_, so the style in force survives forget().
    style_ = style;
    calls_.push_back({.kind = Kind::SetLineStyle, .style = style});
}

void RecordingSurface::dot(DisplayPoint at, int pixels, Color color) {
    calls_.push_back({.kind = Kind::Dot, .points = {at}, .color = color, .pixels = pixels});
}

void RecordingSurface::text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) {
    calls_.push_back(
        {.kind = Kind::Text, .points = {topLeft}, .color = color, .text = std::string(utf8), .pointSize = pointSize});
}

std::vector<RecordedCall> RecordingSurface::callsOf(Kind kind) const {
    std::vector<RecordedCall> found;
    for (const RecordedCall& c : calls_) {
        if (c.kind == kind) found.push_back(c);
    }
    return found;
}

const RecordedCall* RecordingSurface::findText(std::string_view text) const {
    for (const RecordedCall& c : calls_) {
        if (c.kind == Kind::Text && c.text == text) return &c;
    }
    return nullptr;
}

const RecordedCall* RecordingSurface::textAt(double x, double y) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        // The kind is tested first because a Clear or SetLineStyle entry has no points, and
        // front() needs one.
        if (it->kind == Kind::Text && it->points.front() == DisplayPoint {x, y}) return &*it;
    }
    return nullptr;
}

}  // namespace rva::panel
