// The drawing surface on a QPainter: a window, an image of it, or a
// printer page.
#pragma once

#include "draw_surface.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>

#include <vector>

namespace rva::panel {

// A rectangle of display coordinates: left edge, top edge, and extents. The
// height is negative because y grows upward.
struct LogicalArea {
    double left = -50;
    double top = 1100;
    double width = 570;     // right edge 520
    double height = -1530;  // bottom edge -430
};

// The area the display window shows.
inline constexpr LogicalArea kScreenArea {};

// A colour of the program (red in the lowest byte) as Qt's colour.
inline QColor toQColor(Color c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
}

// Draws on a painter that is already active on its device. The logical area
// is stretched over the whole device (the painter's own transform is not
// used), so the picture follows the device size while every coordinate
// stays the same.
//
// Lines are cosmetic: one device pixel wide whatever the scale, dotted as
// Qt::DotLine. Text is drawn with its top-left corner at the position, in
// the application's default font family at a pixel size of
// pointSize x (the device's logical dots per inch) / 72, rounded: a 9-point
// text is 12 pixels high on a 96-dpi window or image, and keeps its
// physical size on a printer. Text size does not follow the window size.
//
// The painter must outlive the surface; its pen, brush and font are
// changed by the drawing calls.
class QPainterSurface : public DrawSurface {
public:
    explicit QPainterSurface(QPainter& painter, bool printerPage = false, LogicalArea area = kScreenArea);

    bool isPrinterPage() const override { return printerPage_; }
    void clear(Color color) override;
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override;
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override;
    void line(DisplayPoint from, DisplayPoint to, Color color) override;
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override;
    void setLineStyle(LineStyle style) override;
    void dot(DisplayPoint at, int pixels, Color color) override;
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override;

    // Device coordinates (pixels from the device's top-left) of a display point.
    QPointF toDevice(DisplayPoint p) const;

    // Pen widths in device pixels, for a page whose pixels are small (a
    // printer's): `linePixels` for lines and rectangle outlines,
    // `polylinePixels` for polylines (the traces). Both 1 at first; a
    // width below 1 counts as 1.
    void setPenWidths(double linePixels, double polylinePixels);
    // The width of `utf8` at `pointSize`, in display x units.
    double textWidth(std::string_view utf8, double pointSize) const;

private:
    void usePen(Color color, double widthPixels);
    QFont fontOf(double pointSize) const;

    QPainter& painter_;
    bool printerPage_;
    double scaleX_;
    double scaleY_;
    double offsetX_;
    double offsetY_;
    Qt::PenStyle penStyle_ = Qt::SolidLine;
    double linePixels_ = 1;
    double polylinePixels_ = 1;
    int dpiY_;
    QFont font_;
    double fontPoints_ = -1;
    double ascent_ = 0;
    std::vector<QPointF> vertices_;
};

}  // namespace rva::panel
