#include "screen_layer_cache.h"

#include "qpainter_surface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rva::panel {

namespace {

// Makes every call on two surfaces, the first one first.
class TeeSurface : public DrawSurface {
public:
    TeeSurface(DrawSurface& first, DrawSurface& second) : first_(first), second_(second) {}

    bool isPrinterPage() const override { return first_.isPrinterPage(); }
    void clear(Color color) override {
        first_.clear(color);
        second_.clear(color);
    }
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override {
        first_.fillRect(a, b, color);
        second_.fillRect(a, b, color);
    }
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override {
        first_.outlineRect(a, b, color);
        second_.outlineRect(a, b, color);
    }
    void line(DisplayPoint from, DisplayPoint to, Color color) override {
        first_.line(from, to, color);
        second_.line(from, to, color);
    }
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override {
        first_.polyline(points, count, color);
        second_.polyline(points, count, color);
    }
    void setLineStyle(LineStyle style) override {
        first_.setLineStyle(style);
        second_.setLineStyle(style);
    }
    void dot(DisplayPoint at, int pixels, Color color) override {
        first_.dot(at, pixels, color);
        second_.dot(at, pixels, color);
    }
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override {
        first_.text(topLeft, utf8, color, pointSize);
        second_.text(topLeft, utf8, color, pointSize);
    }

private:
    DrawSurface& first_;
    DrawSurface& second_;
};

// Passes every call on to `inner` and adds to `area` the device pixels the
// call may touch on the picture `geometry` draws on, with a margin for the
// pen and the smoothing of text. A text's pixels are either measured with
// the font (exact to the margin, but as slow as laying the text out again)
// or taken as the band from a font size left of its position to the
// picture's right edge and from a font size above it to two below.
class ChangeTracker : public DrawSurface {
public:
    ChangeTracker(const QPainterSurface& geometry, QPainter& painter, DrawSurface& inner, QRegion& area,
                  bool measureTexts)
        : geometry_(geometry),
          inner_(inner),
          area_(area),
          device_(painter.device()),
          font_(painter.font()),
          measureTexts_(measureTexts) {}

    bool isPrinterPage() const override { return inner_.isPrinterPage(); }
    void clear(Color color) override {
        area_ = QRegion(0, 0, device_->width(), device_->height());
        inner_.clear(color);
    }
    void fillRect(DisplayPoint a, DisplayPoint b, Color color) override {
        add(a, b, 1);
        inner_.fillRect(a, b, color);
    }
    void outlineRect(DisplayPoint a, DisplayPoint b, Color color) override {
        add(a, b, 2);
        inner_.outlineRect(a, b, color);
    }
    void line(DisplayPoint from, DisplayPoint to, Color color) override {
        add(from, to, 2);
        inner_.line(from, to, color);
    }
    void polyline(const DisplayPoint* points, std::size_t count, Color color) override {
        if (count > 0) {
            double left = points[0].x, right = left, bottom = points[0].y, top = bottom;
            for (std::size_t i = 1; i < count; ++i) {
                left = std::min(left, points[i].x);
                right = std::max(right, points[i].x);
                bottom = std::min(bottom, points[i].y);
                top = std::max(top, points[i].y);
            }
            add({left, bottom}, {right, top}, 2);
        }
        inner_.polyline(points, count, color);
    }
    void setLineStyle(LineStyle style) override { inner_.setLineStyle(style); }
    void dot(DisplayPoint at, int pixels, Color color) override {
        const QPointF c = geometry_.toDevice(at);
        const double r = std::max(1, pixels) / 2.0 + 2;
        area_ += QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect();
        inner_.dot(at, pixels, color);
    }
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override {
        // The pixel size QPainterSurface gives the font.
        const int pixels = std::max(1, int(std::lround(pointSize * device_->logicalDpiY() / 72)));
        const QPointF corner = geometry_.toDevice(topLeft);
        if (measureTexts_) {
            QFont font = font_;
            font.setPixelSize(pixels);
            const QFontMetricsF metrics(font, device_);
            const QRectF ink = metrics.boundingRect(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
            area_ += ink.translated(corner.x(), corner.y() + metrics.ascent()).adjusted(-2, -2, 2, 2).toAlignedRect();
        } else {
            const int left = int(std::floor(corner.x())) - pixels;
            const int top = int(std::floor(corner.y())) - pixels;
            const int bottom = int(std::ceil(corner.y())) + 2 * pixels;
            area_ += QRect(QPoint(left, top), QPoint(device_->width(), bottom));
        }
        inner_.text(topLeft, utf8, color, pointSize);
    }

private:
    void add(DisplayPoint a, DisplayPoint b, double margin) {
        area_ += QRectF(geometry_.toDevice(a), geometry_.toDevice(b))
                     .normalized()
                     .adjusted(-margin, -margin, margin, margin)
                     .toAlignedRect();
    }

    const QPainterSurface& geometry_;
    DrawSurface& inner_;
    QRegion& area_;
    const QPaintDevice* device_;
    QFont font_;
    bool measureTexts_;
};

}  // namespace

ScreenLayerCache::Key ScreenLayerCache::keyOf(const QImage& picture, Color clearColor, const DrawInputs& inputs,
                                              const MeasurementState& state) const {
    return {
        .grid = gridLayerKey(inputs, state),
        .clearColor = clearColor,
        .size = picture.size(),
        .format = picture.format(),
        .dotsPerMeterX = picture.dotsPerMeterX(),
        .dotsPerMeterY = picture.dotsPerMeterY(),
        .devicePixelRatio = picture.devicePixelRatio(),
        // The font a painter on an image starts with.
        .font = QFont(),
    };
}

void ScreenLayerCache::drawLayer(const QImage& picture, const DrawInputs& inputs, const MeasurementState& state) {
    layer_ = QImage(picture.size(), picture.format());
    layer_.setDotsPerMeterX(picture.dotsPerMeterX());
    layer_.setDotsPerMeterY(picture.dotsPerMeterY());
    layer_.setDevicePixelRatio(picture.devicePixelRatio());
    base_.reset();
    annotations_.reset();

    QPainter painter(&layer_);
    QPainterSurface surface(painter);
    surface.clear(key_->clearColor);
    TeeSurface base(surface, base_);
    DrawGridBase(base, inputs, state);

    QRegion annotationPixels;
    ChangeTracker measured(surface, painter, annotations_, annotationPixels, true);
    TeeSurface annotations(measured, surface);
    DrawGridAnnotations(annotations, inputs, state);

    // Where any time stamp may land: the band of its text, whatever it reads.
    QRegion clockPixels;
    DrawingList nowhere;
    ChangeTracker clock(surface, painter, nowhere, clockPixels, false);
    DrawGridClock(clock, state, 0);
    clockUnderAnnotations_ = clockPixels.intersects(annotationPixels);
}

void ScreenLayerCache::restore(QImage& picture) {
    const bool onlyChanges = pictureKey_ != 0 && picture.cacheKey() == pictureKey_ && picture.depth() % 8 == 0;
    uchar* to = picture.bits();
    const uchar* from = layer_.constBits();
    if (!onlyChanges) {
        std::memcpy(to, from, std::size_t(picture.sizeInBytes()));
    } else {
        const qsizetype line = picture.bytesPerLine();
        const int bytesPerPixel = picture.depth() / 8;
        for (const QRect& r : changed_.intersected(picture.rect())) {
            const qsizetype start = qsizetype(r.left()) * bytesPerPixel;
            const std::size_t length = std::size_t(r.width()) * std::size_t(bytesPerPixel);
            for (int y = r.top(); y <= r.bottom(); ++y) {
                std::memcpy(to + y * line + start, from + y * line + start, length);
            }
        }
    }
    changed_ = QRegion();
}

std::array<MarkerPicture, 5> ScreenLayerCache::draw(QImage& picture, Color clearColor, const DrawInputs& inputs,
                                                    MeasurementState& state, const DateClock& now,
                                                    DrawSurface& alsoTo) {
    Key key = keyOf(picture, clearColor, inputs, state);
    if (key_ != key) {
        key_ = std::move(key);
        drawLayer(picture, inputs, state);
        ++layerDraws_;
        pictureKey_ = 0;
    }
    if (!clockUnderAnnotations_) restore(picture);

    alsoTo.clear(clearColor);
    base_.replay(alsoTo);
    state.TraceTime = gridTraceTime(inputs, state, now);
    std::array<MarkerPicture, 5> pictures;
    {
        QPainter painter(&picture);
        QPainterSurface surface(painter);
        ChangeTracker tracked(surface, painter, surface, changed_, false);
        TeeSurface drawn(tracked, alsoTo);
        if (clockUnderAnnotations_) {
            // The whole screen in DrawGrid's order.
            surface.clear(clearColor);
            DrawGridBase(surface, inputs, state);
            DrawGridClock(drawn, state, state.TraceTime);
            DrawGridAnnotations(surface, inputs, state);
        } else {
            DrawGridClock(drawn, state, state.TraceTime);
        }
        annotations_.replay(alsoTo);
        pictures = DrawTrace(drawn, inputs, state);
    }
    pictureKey_ = clockUnderAnnotations_ ? 0 : picture.cacheKey();
    return pictures;
}

}  // namespace rva::panel
