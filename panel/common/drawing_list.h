// A drawing kept as the list of its DrawSurface calls, to be drawn again on
// another surface later: the display window keeps what it drew, so that a
// vector picture of it (SVG) shows exactly the lines, texts and dots on
// screen without running the measurement screen's drawing a second time.
#pragma once

#include "draw_surface.h"

#include <initializer_list>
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
    // The same calls with the same arguments, in the same order (after a
    // reset or a clear on both).
    bool operator==(const DrawingList& other) const {
        return printerPage_ == other.printerPage_ && style_ == other.style_ && calls_ == other.calls_ &&
               points_ == other.points_ && text_ == other.text_;
    }

private:
    enum class Kind { Clear, FillRect, OutlineRect, Line, Polyline, LineStyle, Dot, Text };
    // A call's points and text stand in the list's own two buffers, so that
    // keeping a screen's calls, sweep after sweep, takes no allocation once
    // the buffers have grown to a screen's size.
    struct Call {
        Kind kind = Kind::Clear;
        Color color = 0;
        LineStyle style = LineStyle::Solid;
        int pixels = 0;
        double pointSize = 0;
        // The points of the call in points_: two corners, a line's ends, a
        // polyline's vertices, a dot's or a text's position.
        std::size_t firstPoint = 0;
        std::size_t pointCount = 0;
        // The text in text_.
        std::size_t firstChar = 0;
        std::size_t charCount = 0;
        bool operator==(const Call&) const = default;
    };
    void add(Kind kind, Color color, std::initializer_list<DisplayPoint> points);

    bool printerPage_;
    // The style in force, kept across a clear.
    LineStyle style_ = LineStyle::Solid;
    std::vector<Call> calls_;
    std::vector<DisplayPoint> points_;
    std::string text_;
};

}  // namespace rva::panel
