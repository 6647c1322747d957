/*
 * Drawing calls are recorded as small entries that refer by offset and count to one shared point
 * buffer and one shared text buffer, and replay walks the entries in order to repeat them on
 * another surface. The recording methods append to the buffers and never reorder them, so offsets
 * stay valid until a clear or reset empties all three containers together.
 */
#include "drawing_list.h"

namespace rva::panel {

void DrawingList::add(Kind kind, Color color, std::initializer_list<DisplayPoint> points) {
    // The offset is taken before the points are appended. After a line and a three-point polyline,
    // the next call gets firstPoint 5.
    calls_.push_back({.kind = kind, .color = color, .firstPoint = points_.size(), .pointCount = points.size()});
    points_.insert(points_.end(), points);
}

void DrawingList::clear(Color color) {
    // Everything before is covered: only the fill is kept.
    calls_.clear();
    points_.clear();
    text_.clear();
    add(Kind::Clear, color, {});
    // The style call recorded earlier has just been discarded, so a dotted style is recorded again
    // for the lines that follow the fill.
    if (style_ != LineStyle::Solid) setLineStyle(style_);
}

void DrawingList::fillRect(DisplayPoint a, DisplayPoint b, Color color) { add(Kind::FillRect, color, {a, b}); }

void DrawingList::outlineRect(DisplayPoint a, DisplayPoint b, Color color) { add(Kind::OutlineRect, color, {a, b}); }

void DrawingList::line(DisplayPoint from, DisplayPoint to, Color color) { add(Kind::Line, color, {from, to}); }

void DrawingList::polyline(const DisplayPoint* points, std::size_t count, Color color) {
    calls_.push_back({.kind = Kind::Polyline, .color = color, .firstPoint = points_.size(), .pointCount = count});
    points_.insert(points_.end(), points, points + count);
}

void DrawingList::setLineStyle(LineStyle style) {
    style_ = style;
    add(Kind::LineStyle, 0, {});
    calls_.back().style = style;
}

void DrawingList::dot(DisplayPoint at, int pixels, Color color) {
    add(Kind::Dot, color, {at});
    calls_.back().pixels = pixels;
}

void DrawingList::text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) {
    add(Kind::Text, color, {topLeft});
    // The reference is valid because add() has already pushed the entry and nothing more is pushed
    // here.
    Call& call = calls_.back();
    call.pointSize = pointSize;
    call.firstChar = text_.size();
    call.charCount = utf8.size();
    text_.append(utf8);
}

void DrawingList::reset() {
    calls_.clear();
    points_.clear();
    text_.clear();
    style_ = LineStyle::Solid;
}

// Solid style is recorded only when set explicitly, so the target surface should start out solid.
void DrawingList::replay(DrawSurface& surface) const {
    for (const Call& call : calls_) {
        // Offsets are resolved only now, since the buffers may have moved while growing. Clear and
        // LineStyle have no points and never dereference p.
        const DisplayPoint* p = points_.data() + call.firstPoint;
        switch (call.kind) {
        case Kind::Clear:
            surface.clear(call.color);
            break;
        case Kind::FillRect:
            surface.fillRect(p[0], p[1], call.color);
            break;
        case Kind::OutlineRect:
            surface.outlineRect(p[0], p[1], call.color);
            break;
        case Kind::Line:
            surface.line(p[0], p[1], call.color);
            break;
        case Kind::Polyline:
            surface.polyline(p, call.pointCount, call.color);
            break;
        case Kind::LineStyle:
            surface.setLineStyle(call.style);
            break;
        case Kind::Dot:
            surface.dot(p[0], call.pixels, call.color);
            break;
        case Kind::Text:
            surface.text(p[0], std::string_view(text_).substr(call.firstChar, call.charCount), call.color,
                         call.pointSize);
            break;
        }
    }
}

}  // namespace rva::panel
