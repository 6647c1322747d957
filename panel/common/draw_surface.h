// The one narrow drawing interface behind every picture: the display
// window, the printed page, a JPEG snapshot, the limit editor's preview and
// the recording test double all implement it, and DrawGrid/DrawTrace and
// the preview draw only through it.
#pragma once

#include "color.h"

#include <cstddef>
#include <string_view>

namespace rva::panel {

// A point in the surface's logical coordinates, y growing upward. On the
// measurement screen: x = trace point index (-50 .. 520 on screen), y =
// level count (-430 .. 1100 on screen).
struct DisplayPoint {
    double x = 0;
    double y = 0;
    bool operator==(const DisplayPoint&) const = default;
};

enum class LineStyle { Solid, Dotted };

class DrawSurface {
public:
    virtual ~DrawSurface() = default;

    // True for the printer page (white paper, wider annotation areas),
    // false for a window or an image of the window.
    virtual bool isPrinterPage() const = 0;

    // Fills the whole surface with a colour.
    virtual void clear(Color color) = 0;
    // A filled rectangle between two opposite corners.
    virtual void fillRect(DisplayPoint a, DisplayPoint b, Color color) = 0;
    // The outline of the rectangle between two opposite corners.
    virtual void outlineRect(DisplayPoint a, DisplayPoint b, Color color) = 0;
    // A line in the current line style, one pixel wide.
    virtual void line(DisplayPoint from, DisplayPoint to, Color color) = 0;
    // Connected segments through the points in the current line style.
    virtual void polyline(const DisplayPoint* points, std::size_t count, Color color) = 0;
    virtual void setLineStyle(LineStyle style) = 0;
    // A round dot `pixels` device pixels across, centred on `at`.
    virtual void dot(DisplayPoint at, int pixels, Color color) = 0;
    // UTF-8 text with its top-left corner at `topLeft`, running right and
    // down, in the given colour and point size.
    virtual void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) = 0;
};

}  // namespace rva::panel
