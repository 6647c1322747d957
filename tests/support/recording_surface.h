// A drawing surface that paints nothing and keeps every call with its
// arguments, in order: the picture as a list of primitives. Lets code that
// draws be checked primitive by primitive ("the text CF = 80.000MHZ at
// (230, -3)") without comparing pixels.
#pragma once

#include "draw_surface.h"

#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

struct RecordedCall {
    enum class Kind { Clear, FillRect, OutlineRect, Line, Polyline, SetLineStyle, Text, Dot };

    Kind kind = Kind::Clear;
    // The corners (FillRect, OutlineRect), the ends (Line), the vertices
    // (Polyline), the top-left corner (Text) or the centre (Dot); empty
    // otherwise.
    std::vector<DisplayPoint> points {};
    Color color = 0;  // unused for SetLineStyle
    // SetLineStyle: the style set. Line and Polyline: the style in force.
    LineStyle style = LineStyle::Solid;
    std::string text {};   // Text only
    double pointSize = 0;  // Text only
    int pixels = 0;        // Dot only
};

class RecordingSurface : public DrawSurface {
public:
    explicit RecordingSurface(bool printerPage = false) : printerPage_(printerPage) {}

    bool isPrinterPage() const override { return printerPage_; }
    void clear(Color color) override;
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override;
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override;
    void line(DisplayPoint from, DisplayPoint to, Color color) override;
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override;
    void setLineStyle(LineStyle style) override;
    void dot(DisplayPoint at, int pixels, Color color) override;
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override;

    // Every call so far, oldest first.
    const std::vector<RecordedCall>& calls() const { return calls_; }
    // The calls of one kind, oldest first (copies).
    std::vector<RecordedCall> callsOf(RecordedCall::Kind kind) const;
    // The first Text call with exactly this text; nullptr when there is none.
    // The pointer stays valid until the next call on the surface.
    const RecordedCall* findText(std::string_view text) const;
    // The Text call whose top-left corner is exactly at (x, y); nullptr when
    // there is none. When several are there, the last one (on top).
    const RecordedCall* textAt(double x, double y) const;
    void forget() { calls_.clear(); }

private:
    bool printerPage_;
    LineStyle style_ = LineStyle::Solid;
    std::vector<RecordedCall> calls_;
};

}  // namespace rva::panel
