#include "drawing_list.h"

namespace rva::panel {

void DrawingList::clear(Color color) {
    // Everything before is covered: only the fill is kept.
    calls_.clear();
    calls_.push_back({.kind = Kind::Clear, .color = color});
    if (style_ != LineStyle::Solid) setLineStyle(style_);
}

void DrawingList::fillRect(DisplayPoint a, DisplayPoint b, Color color) {
    calls_.push_back({.kind = Kind::FillRect, .color = color, .points = {a, b}});
}

void DrawingList::outlineRect(DisplayPoint a, DisplayPoint b, Color color) {
    calls_.push_back({.kind = Kind::OutlineRect, .color = color, .points = {a, b}});
}

void DrawingList::line(DisplayPoint from, DisplayPoint to, Color color) {
    calls_.push_back({.kind = Kind::Line, .color = color, .points = {from, to}});
}

void DrawingList::polyline(const DisplayPoint* points, std::size_t count, Color color) {
    calls_.push_back(
        {.kind = Kind::Polyline, .color = color, .points = std::vector<DisplayPoint>(points, points + count)});
}

void DrawingList::setLineStyle(LineStyle style) {
    style_ = style;
    Call call {.kind = Kind::LineStyle};
    call.style = style;
    calls_.push_back(std::move(call));
}

void DrawingList::dot(DisplayPoint at, int pixels, Color color) {
    Call call {.kind = Kind::Dot, .color = color, .points = {at}};
    call.pixels = pixels;
    calls_.push_back(std::move(call));
}

void DrawingList::text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) {
    Call call {.kind = Kind::Text, .color = color, .points = {topLeft}};
    call.pointSize = pointSize;
    call.text = std::string(utf8);
    calls_.push_back(std::move(call));
}

void DrawingList::reset() {
    calls_.clear();
    style_ = LineStyle::Solid;
}

void DrawingList::replay(DrawSurface& surface) const {
    for (const Call& call : calls_) {
        const auto& p = call.points;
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
            surface.polyline(p.data(), p.size(), call.color);
            break;
        case Kind::LineStyle:
            surface.setLineStyle(call.style);
            break;
        case Kind::Dot:
            surface.dot(p[0], call.pixels, call.color);
            break;
        case Kind::Text:
            surface.text(p[0], call.text, call.color, call.pointSize);
            break;
        }
    }
}

}  // namespace rva::panel
