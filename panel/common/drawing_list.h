// A drawing kept as the list of its DrawSurface calls, to be drawn again on
// another surface later: the display window keeps what it drew, so that a
// vector picture of it (SVG) shows exactly the lines, texts and dots on
// screen without running the measurement screen's drawing a second time.
#pragma once

#include "draw_surface.h"

#include <string>
#include <vector>

namespace rva::panel {

class DrawingList : public DrawSurface {
public:
    // The list answers like the surface it stands beside: a window's list
    // says false.
    explicit DrawingList(bool printerPage = false) : printerPage_(printerPage) {}

    bool isPrinterPage() const override { return printerPage_; }
    void clear(Color color) override;
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override;
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override;
    void line(DisplayPoint from, DisplayPoint to, Color color) override;
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override;
    void setLineStyle(LineStyle style) override;
    void dot(DisplayPoint at, int pixels, Color color) override;
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override;

    // Forgets every call; the line style is solid again.
    void reset();
    bool empty() const { return calls_.empty(); }
    // Makes every call kept, in the order it came, on `surface`.
    void replay(DrawSurface& surface) const;

private:
    enum class Kind { Clear, FillRect, OutlineRect, Line, Polyline, LineStyle, Dot, Text };
    struct Call {
        Kind kind = Kind::Clear;
        Color color = 0;
        // The points of the call: two corners, a line's ends, a polyline's
        // vertices, a dot's or a text's position.
        std::vector<DisplayPoint> points {};
        LineStyle style = LineStyle::Solid;
        int pixels = 0;
        double pointSize = 0;
        std::string text {};
    };

    bool printerPage_;
    // The style in force, kept across a clear.
    LineStyle style_ = LineStyle::Solid;
    std::vector<Call> calls_;
};

}  // namespace rva::panel
