/*
 * Draws on a QPainter in logical coordinates: a scale and offset per axis, fixed at construction
 * from the device size and the logical area, map each point to pixels. Pen widths and line style
 * are kept here and put on the painter anew by each outline, line or polyline, so a change affects
 * only later drawing. Text sizes come in points and go through the device's vertical dpi.
 */
#include "qpainter_surface.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>

namespace rva::panel {

QPainterSurface::QPainterSurface(QPainter& painter, bool printerPage, LogicalArea area)
    : painter_(painter),
      printerPage_(printerPage),
      dpiY_(painter.device()->logicalDpiY()),
      font_(painter.font()) {
    const QPaintDevice& device = *painter.device();
    scaleX_ = device.width() / area.width;
    scaleY_ = device.height() / area.height;
    // Puts the area's left edge at pixel 0. With left -10 and width 200 on 1000 pixels, the scale
    // is 5 and the offset 50: x = -10 lands on 0, x = 190 on 1000.
    offsetX_ = -area.left * scaleX_;
    offsetY_ = -area.top * scaleY_;
}

QPointF QPainterSurface::toDevice(DisplayPoint p) const { return {p.x * scaleX_ + offsetX_, p.y * scaleY_ + offsetY_}; }

void QPainterSurface::setPenWidths(double linePixels, double polylinePixels) {
    linePixels_ = std::max(1.0, linePixels);
    polylinePixels_ = std::max(1.0, polylinePixels);
}

QFont QPainterSurface::fontOf(double pointSize) const {
    QFont font = font_;
    // At 96 dpi, 12 points become 12 * 96 / 72 = 16 pixels. The floor of 1 is needed because Qt
    // takes no pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(pointSize * dpiY_ / 72))));
    return font;
}

double QPainterSurface::textWidth(std::string_view utf8, double pointSize) const {
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The advance is in pixels; dividing by the scale returns logical units, and fabs keeps the
    // width positive when the axis is mirrored.
    return QFontMetricsF(fontOf(pointSize), painter_.device()).horizontalAdvance(text) / std::fabs(scaleX_);
}

void QPainterSurface::usePen(Color color, double widthPixels) {
    QPen pen(toQColor(color), widthPixels, penStyle_);
    // A wide trace without gaps where it turns.
    if (widthPixels > 1) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    // A cosmetic pen keeps its width in pixels whatever transform the painter carries.
    pen.setCosmetic(true);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
}

void QPainterSurface::clear(Color color) {
    const QPaintDevice& device = *painter_.device();
    painter_.fillRect(QRect(0, 0, device.width(), device.height()), toQColor(color));
}

void QPainterSurface::fillRect(DisplayPoint a, DisplayPoint b, Color color) {
    // The corners may come in any order, and a negative scale swaps them too; normalized()
    // restores a positive width and height.
    painter_.fillRect(QRectF(toDevice(a), toDevice(b)).normalized(), toQColor(color));
}

void QPainterSurface::outlineRect(DisplayPoint a, DisplayPoint b, Color color) {
    usePen(color, linePixels_);
    painter_.drawRect(QRectF(toDevice(a), toDevice(b)).normalized());
}

void QPainterSurface::line(DisplayPoint from, DisplayPoint to, Color color) {
    usePen(color, linePixels_);
    painter_.drawLine(toDevice(from), toDevice(to));
}

void QPainterSurface::polyline(const DisplayPoint* points, std::size_t count, Color color) {
    if (count == 0) return;
    vertices_.resize(count);
    std::transform(points, points + count, vertices_.begin(), [this](DisplayPoint p) { return toDevice(p); });
    usePen(color, polylinePixels_);
    painter_.drawPolyline(vertices_.data(), int(count));
}

void QPainterSurface::setLineStyle(LineStyle style) {
    penStyle_ = style == LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine;
}

void QPainterSurface::dot(DisplayPoint at, int pixels, Color color) {
    // The round cap makes the point a disc `pixels` wide; the pen is solid even while the line
    // style is dotted.
    QPen pen(toQColor(color), std::max(1, pixels), Qt::SolidLine, Qt::RoundCap);
    pen.setCosmetic(true);
    painter_.setPen(pen);
    painter_.drawPoint(toDevice(at));
}

void QPainterSurface::text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) {
    if (pointSize != fontPoints_) {
        // Points are 1/72 inch; the device's dots per inch turn them into
        // pixels, so text keeps its physical size on any device.
        font_ = fontOf(pointSize);
        ascent_ = QFontMetricsF(font_, painter_.device()).ascent();
        fontPoints_ = pointSize;
    }
    painter_.setFont(font_);
    painter_.setPen(toQColor(color));
    const QPointF corner = toDevice(topLeft);
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // drawText places the baseline, so the ascent is added to make the given point the top of the
    // text.
    painter_.drawText(QPointF(corner.x(), corner.y() + ascent_), text);
}

}  // namespace rva::panel
