/*
 * Keeps the grid as a finished image and, before a sweep is painted, brings the picture back to it
 * by copying the bytes of the pixels that the last sweep touched. draw() compares keys and redraws
 * the layer if they differ, calls restore(), then paints the time stamp and the trace through a
 * ChangeTracker, which notes their pixels for the next call's restore(). Those notes, changed_ and
 * clockChanged_, may cover too much but not too little: a pixel missed would stay on the picture
 * as a remnant of an older sweep. Where the time stamp may lie under the annotations, copying is
 * given up and the whole screen is painted.
 */
#include "screen_layer_cache.h"

#include "qpainter_surface.h"
#include "tee_surface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

namespace rva::panel {

// Rounds the number of columns up, so that a last, narrower column is tracked too: a width of 801
// gives 808 / 8 = 101 columns. Each starts as {INT_MAX, INT_MIN}, an empty band that min and max
// can widen without a special case.
void TouchedPixels::reset(int width) {
    everything = false;
    rects.clear();
    columns.assign(std::size_t(std::max(0, width + kColumnWidth - 1) / kColumnWidth), {INT_MAX, INT_MIN});
}

// Takes inclusive device pixels and widens the band of each column they meet. Columns are limited
// to the picture but rows are not, so users of the bands must cut them to the height. A `right` of
// -3 divides to 0 and marks column 0 although it lies off the picture, which costs a little extra
// copying and loses nothing.
void TouchedPixels::addColumns(int left, int right, int top, int bottom) {
    left = std::max(left, 0) / kColumnWidth;
    right = std::min(right / kColumnWidth, int(columns.size()) - 1);
    for (int x = left; x <= right; ++x) {
        auto& [first, last] = columns[std::size_t(x)];
        first = std::min(first, top);
        last = std::max(last, bottom);
    }
}

// Compares all four pairings of rectangles and column bands, so the answer does not depend on how
// either side recorded its pixels. Columns count as touched over their full 8 pixels, so it may
// say yes for drawings that just miss each other, but not no for recorded pixels that meet.
bool TouchedPixels::intersects(const TouchedPixels& other) const {
    if (everything || other.everything) return true;
    auto columnsMeet = [](const TouchedPixels& a, const QRect& r) {
        const int first = std::max(r.left(), 0) / kColumnWidth;
        const int last = std::min(r.right() / kColumnWidth, int(a.columns.size()) - 1);
        for (int x = first; x <= last; ++x) {
            // An untouched column has top INT_MAX and bottom INT_MIN and so fails this test
            // without a check of its own.
            const auto [top, bottom] = a.columns[std::size_t(x)];
            if (top <= r.bottom() && bottom >= r.top()) return true;
        }
        return false;
    };
    for (const QRect& r : rects) {
        for (const QRect& o : other.rects)
            if (r.intersects(o)) return true;
        if (columnsMeet(other, r)) return true;
    }
    for (const QRect& o : other.rects)
        if (columnsMeet(*this, o)) return true;
    for (std::size_t x = 0; x < std::min(columns.size(), other.columns.size()); ++x) {
        if (columns[x].first <= other.columns[x].second && other.columns[x].first <= columns[x].second) return true;
    }
    return false;
}

QRegion TouchedPixels::region(const QRect& bounds) const {
    if (everything) return bounds;
    QRegion out;
    for (const QRect& r : rects) out += r.intersected(bounds);
    for (std::size_t c = 0; c < columns.size(); c += kColumnsPerRect) {
        int top = INT_MAX;
        int bottom = INT_MIN;
        for (std::size_t k = c; k < std::min(c + kColumnsPerRect, columns.size()); ++k) {
            top = std::min(top, columns[k].first);
            bottom = std::max(bottom, columns[k].second);
        }
        // No column of the group was touched: the bounds are still INT_MAX and INT_MIN, which must
        // not reach QRect.
        if (top > bottom) continue;
        // A group spans 16 x 8 = 128 pixels, so the one starting at column 16 covers pixels 128 to
        // 255. The last group may reach past the picture, and the cut to `bounds` takes that off.
        const int left = int(c) * kColumnWidth;
        out += QRect(QPoint(left, top), QPoint(left + kColumnsPerRect * kColumnWidth - 1, bottom)).intersected(bounds);
    }
    return out;
}

namespace {

// How a text's pixels are found: measured with the font (exact to a
// margin, but as slow as laying the text out again); reckoned from the
// font's widest glyph and its overhangs, times the number of characters
// (ASCII only, else as Band); or the band from a font size left of the
// text's corner to the picture's right edge and from a font size above it
// to two below, whatever it reads.
enum class TextPixels { Measured, Reckoned, Band };

// Passes every call on to `inner` and adds to `touched` the device pixels
// the call may touch on the picture `geometry` draws on, with a margin for
// the pen and the smoothing of text.
class ChangeTracker : public DrawSurface {
public:
    using Reach = std::function<const TextReach&(double pointSize)>;

    // Keeps references to all but `texts` and `reach`, so the surfaces and `touched` must outlive
    // it. `reach` may be left out except with TextPixels::Reckoned, which calls it for each text.
    ChangeTracker(const QPainterSurface& geometry, QPaintDevice& device, DrawSurface& inner, TouchedPixels& touched,
                  TextPixels texts, Reach reach = {})
        : geometry_(geometry),
          device_(device),
          inner_(inner),
          touched_(touched),
          texts_(texts),
          reach_(std::move(reach)) {}

    bool isPrinterPage() const override { return inner_.isPrinterPage(); }
    void clear(Color color) override {
        // No rectangle is worth noting after this: the flag makes intersects() answer yes,
        // region() return its whole bounds and holdsLastDrawing() refuse a partial copy.
        touched_.everything = true;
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
        // Column by column: a trace wanders up and down the whole graticule,
        // but each of its segments covers only a few rows.
        if (count > 0) {
            // The scale and offset are taken once from two points instead of calling toDevice()
            // for each point of the trace. That holds as long as toDevice() only scales and shifts
            // each axis.
            const QPointF origin = geometry_.toDevice({0, 0});
            const QPointF unit = geometry_.toDevice({1, 1}) - origin;
            double fromX = origin.x() + unit.x() * points[0].x;
            double fromY = origin.y() + unit.y() * points[0].y;
            // A single point is treated as a segment from itself to itself, so it is noted as
            // well; with more points the loop starts at the second, the first being in fromX and
            // fromY.
            for (std::size_t i = count == 1 ? 0 : 1; i < count; ++i) {
                const double toX = origin.x() + unit.x() * points[i].x;
                const double toY = origin.y() + unit.y() * points[i].y;
                touched_.addColumns(floorInt(std::min(fromX, toX)) - 2, floorInt(std::max(fromX, toX)) + 3,
                                    floorInt(std::min(fromY, toY)) - 2, floorInt(std::max(fromY, toY)) + 3);
                fromX = toX;
                fromY = toY;
            }
        }
        inner_.polyline(points, count, color);
    }
    void setLineStyle(LineStyle style) override { inner_.setLineStyle(style); }
    void dot(DisplayPoint at, int pixels, Color color) override {
        const QPointF c = geometry_.toDevice(at);
        // Half the dot's size plus 2 pixels of margin: a dot of 3 pixels gives 3.5, a square of 7
        // pixels around the centre.
        const double r = std::max(1, pixels) / 2.0 + 2;
        touched_.rects.push_back(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect());
        inner_.dot(at, pixels, color);
    }
    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override {
        touched_.rects.push_back(textPixels(topLeft, utf8, pointSize));
        inner_.text(topLeft, utf8, color, pointSize);
    }

private:
    void add(DisplayPoint a, DisplayPoint b, double margin) {
        touched_.rects.push_back(QRectF(geometry_.toDevice(a), geometry_.toDevice(b))
                                     .normalized()
                                     .adjusted(-margin, -margin, margin, margin)
                                     .toAlignedRect());
    }

    // Chooses the pixels by the tracker's mode. Whichever is used, the result must not be smaller
    // than the ink, since restore() copies back nothing outside it.
    QRect textPixels(DisplayPoint topLeft, std::string_view utf8, double pointSize) const {
        const QPointF corner = geometry_.toDevice(topLeft);
        if (texts_ == TextPixels::Measured) {
            QFont font;
            font.setPixelSize(fontPixels(pointSize));
            const QFontMetricsF metrics(font, &device_);
            const QRectF ink = metrics.boundingRect(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
            // boundingRect() is relative to the start of the baseline, while the text is placed by
            // its top-left corner; moving it down by the ascent joins the two.
            return ink.translated(corner.x(), corner.y() + metrics.ascent()).adjusted(-2, -2, 2, 2).toAlignedRect();
        }
        if (texts_ == TextPixels::Reckoned) {
            const TextReach& r = reach_(pointSize);
            double width = 0, left = 0, right = 0;
            for (const char c : utf8) {
                const unsigned char code = static_cast<unsigned char>(c);
                // Bytes of a multi-byte UTF-8 character are 0x80 or more and land here too, so
                // that the glyph table is indexed with 0 to 94 only.
                if (code < 0x20 || code > 0x7E) return band(corner, pointSize);
                const TextReach::Glyph& g = r.glyphs[code - 0x20];
                // `width` is where this glyph starts, so its left overhang counts only as far as
                // it passes the text's corner. With a first advance of 6, the second glyph starts
                // at 7, and an overhang of 3 gives 3 - 7 = -4, which changes nothing.
                left = std::max(left, g.leftOverhang - width);
                width += g.advance + 1;  // a pixel for rounding and kerning
                right = std::max(right, width + g.rightOverhang);
            }
            return QRectF(QPointF(corner.x() - left - 2, corner.y() - 2),
                          QPointF(corner.x() + right + 2, corner.y() + r.height + 2))
                .toAlignedRect();
        }
        return band(corner, pointSize);
    }

    QRect band(QPointF corner, double pointSize) const {
        const int pixels = fontPixels(pointSize);
        // With a font of 20 pixels and the corner at (100, 50), this runs from column 80 to the
        // right edge and from row 30 to row 91.
        return QRect(QPoint(floorInt(corner.x()) - pixels, floorInt(corner.y()) - pixels),
                     QPoint(device_.width(), floorInt(corner.y()) + 1 + 2 * pixels));
    }

    // The cast cuts towards zero, which is wrong for coordinates left of or above the picture:
    // -1.5 becomes -1 and is then lowered to -2.
    static int floorInt(double v) {
        const int i = static_cast<int>(v);
        return v < i ? i - 1 : i;
    }

    // The pixel size QPainterSurface gives the font.
    int fontPixels(double pointSize) const {
        return std::max(1, int(std::lround(pointSize * device_.logicalDpiY() / 72)));
    }

    const QPainterSurface& geometry_;
    QPaintDevice& device_;
    DrawSurface& inner_;
    TouchedPixels& touched_;
    TextPixels texts_;
    Reach reach_;
};

}  // namespace

// Whatever drawLayer() takes from the picture or its arguments has to be reflected here, or a
// stale layer would go on being copied.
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

// Needs key_ set already, since it clears with the key's colour. It draws the base and the
// annotations on the layer while recording their calls, and finds out whether the time stamp,
// which the layer leaves out, could collide with the annotations.
void ScreenLayerCache::drawLayer(const QImage& picture, const DrawInputs& inputs, const MeasurementState& state) {
    // Same size and format as the picture, because restore() copies raw bytes between the two
    // without converting.
    layer_ = QImage(picture.size(), picture.format());
    layer_.setDotsPerMeterX(picture.dotsPerMeterX());
    layer_.setDotsPerMeterY(picture.dotsPerMeterY());
    layer_.setDevicePixelRatio(picture.devicePixelRatio());
    base_.reset();
    annotations_.reset();

    // The reaches were measured for the former font and resolution, and reachAt() looks them up by
    // point size alone.
    reaches_.clear();

    QPainter painter(&layer_);
    QPainterSurface surface(painter);
    surface.clear(key_->clearColor);
    TeeSurface base(surface, base_);
    DrawGridBase(base, inputs, state);

    TouchedPixels annotationPixels;
    annotationPixels.reset(layer_.width());
    // The tracker's inner surface is the recording list, and the tee sends the same calls to the
    // layer. Exact measuring is affordable here, as the layer is drawn once per key.
    ChangeTracker measured(surface, layer_, annotations_, annotationPixels, TextPixels::Measured);
    TeeSurface annotations(measured, surface);
    DrawGridAnnotations(annotations, inputs, state);

    // Where any time stamp may land: the band of its text, whatever it reads.
    TouchedPixels clockPixels;
    clockPixels.reset(layer_.width());
    DrawingList nowhere;
    // The list is thrown away: this run with time 0 is made for the pixels it notes, not for its
    // drawing.
    ChangeTracker clock(surface, layer_, nowhere, clockPixels, TextPixels::Band);
    DrawGridClock(clock, state, 0);
    // The full drawing puts the stamp below the annotations, while the layer already contains
    // them. Painting the stamp on top of the layer therefore gives the same picture only if the
    // two share no pixel.
    clockUnderAnnotations_ = clockPixels.intersects(annotationPixels);
}

// Returns the entry for a point size, measuring its 95 glyphs the first time. The reference points
// into reaches_, and a later call that adds a size may move the entries, so it should be used at
// once and not kept.
const TextReach& ScreenLayerCache::reachAt(double pointSize, QPaintDevice& device) {
    for (const TextReach& r : reaches_)
        if (r.pointSize == pointSize) return r;
    QFont font;
    // Must match ChangeTracker::fontPixels(), otherwise the reach is that of another font size: 9
    // points at 96 dots per inch make 12 pixels in both.
    font.setPixelSize(std::max(1, int(std::lround(pointSize * device.logicalDpiY() / 72))));
    const QFontMetricsF metrics(font, &device);
    TextReach reach {.pointSize = pointSize, .height = metrics.ascent() + metrics.descent()};
    for (std::size_t i = 0; i < reach.glyphs.size(); ++i) {
        const QChar c(char16_t(0x20 + i));
        reach.glyphs[i] = {
            .advance = metrics.horizontalAdvance(c),
            .leftOverhang = std::max(0.0, -metrics.leftBearing(c)),
            .rightOverhang = std::max(0.0, -metrics.rightBearing(c)),
        };
    }
    reaches_.push_back(reach);
    return reaches_.back();
}

// Copying by rectangle also needs pixels of whole bytes, hence the depth test, and notes made for
// this width, hence the column counts. pictureKey_ is 0 before the first call, after a new layer
// and after a full painting, which all lead to a full copy.
bool ScreenLayerCache::holdsLastDrawing(const QImage& picture) const {
    return pictureKey_ != 0 && picture.cacheKey() == pictureKey_ && picture.depth() % 8 == 0 &&
           !changed_.everything &&
           changed_.columns.size() ==
               std::size_t(picture.width() + TouchedPixels::kColumnWidth - 1) / TouchedPixels::kColumnWidth &&
           clockChanged_.columns.size() == changed_.columns.size();
}

namespace {

// Copies the rectangle `r` (inside the picture) from `from` to `to`, two
// images of the same size and format.
void copyRect(uchar* to, const uchar* from, qsizetype line, int pixel, const QRect& r) {
    const qsizetype start = qsizetype(r.left()) * pixel;
    const std::size_t length = std::size_t(r.width()) * std::size_t(pixel);
    for (int y = r.top(); y <= r.bottom(); ++y) std::memcpy(to + y * line + start, from + y * line + start, length);
}

}  // namespace

void ScreenLayerCache::restore(QImage& picture, bool onlyChanges, bool keepClock) {
    // Asking for writable bits can itself change the cacheKey, so holdsLastDrawing() has to be
    // asked before this.
    uchar* to = picture.bits();
    const uchar* from = layer_.constBits();
    const QRect whole = picture.rect();
    if (!onlyChanges) {
        // Takes the lines of both images to be equally long, which follows from their equal size
        // and format.
        std::memcpy(to, from, std::size_t(picture.sizeInBytes()));
        changedArea_ = whole;
    } else {
        const qsizetype line = picture.bytesPerLine();
        const int pixel = picture.depth() / 8;
        for (const QRect& touched : changed_.rects) {
            const QRect r = touched.intersected(whole);
            if (!r.isEmpty()) copyRect(to, from, line, pixel, r);
        }
        // A stamp that is kept stays on the picture, so its pixels must not be overwritten with
        // the layer, where it is missing.
        if (!keepClock) {
            for (const QRect& touched : clockChanged_.rects) {
                const QRect r = touched.intersected(whole);
                if (!r.isEmpty()) copyRect(to, from, line, pixel, r);
            }
        }
        const int height = picture.height();
        // A full column of 4-byte pixels, 8 x 4 = 32 bytes. Other depths and a narrower last
        // column take the general copy below.
        constexpr std::size_t kWholeColumn = TouchedPixels::kColumnWidth * 4;
        for (std::size_t c = 0; c < changed_.columns.size(); ++c) {
            const auto [first, last] = changed_.columns[c];
            const int top = std::max(first, 0);
            const int bottom = std::min(last, height - 1);
            if (top > bottom) continue;
            const int left = int(c) * TouchedPixels::kColumnWidth;
            const int width = std::min(TouchedPixels::kColumnWidth, picture.width() - left);
            const qsizetype start = qsizetype(left) * pixel;
            const std::size_t length = std::size_t(width) * std::size_t(pixel);
            if (length == kWholeColumn) {
                // A length the compiler knows: copied in place, not by a call.
                for (int y = top; y <= bottom; ++y)
                    std::memcpy(to + y * line + start, from + y * line + start, kWholeColumn);
            } else {
                for (int y = top; y <= bottom; ++y) std::memcpy(to + y * line + start, from + y * line + start, length);
            }
        }
        // Worked out before the resets below empty the notes.
        changedArea_ = changed_.region(whole);
        if (!keepClock) changedArea_ += clockChanged_.region(whole);
    }
    changed_.reset(picture.width());
    // A kept stamp keeps its notes as well: the next call needs them to erase it or to test it
    // against the trace.
    if (!keepClock) clockChanged_.reset(picture.width());
}

std::array<MarkerPicture, 5> ScreenLayerCache::draw(QImage& picture, Color clearColor, const DrawInputs& inputs,
                                                    MeasurementState& state, const DateClock& now,
                                                    DrawSurface& alsoTo) {
    Key key = keyOf(picture, clearColor, inputs, state);
    if (key_ != key) {
        key_ = std::move(key);
        // key_ is stored first because drawLayer() reads it. Setting pictureKey_ to 0 afterwards
        // makes this call copy the whole new layer, as the notes in changed_ refer to the old one.
        drawLayer(picture, inputs, state);
        ++layerDraws_;
        pictureKey_ = 0;
    }
    state.TraceTime = gridTraceTime(inputs, state, now);
    // The time stamp as it reads now. In the same second as the last call
    // its pixels on the picture are already right, unless something the
    // last call drew after it (the trace, a marker) went over them.
    clockNow_.reset();
    DrawGridClock(clockNow_, state, state.TraceTime);
    const bool onlyChanges = !clockUnderAnnotations_ && holdsLastDrawing(picture);
    // changed_ still holds the last call's trace here. If that trace crossed the stamp, copying it
    // back would cut holes into the stamp, so it has to be painted anew.
    const bool keepClock = onlyChanges && clockNow_ == clock_ && !changed_.intersects(clockChanged_);
    if (!clockUnderAnnotations_) {
        restore(picture, onlyChanges, keepClock);
    } else {
        // Everything is drawn: nothing to copy back, and nothing to keep.
        changed_.reset(picture.width());
        clockChanged_.reset(picture.width());
    }

    // From here on `alsoTo` gets the clear, base, stamp, annotations and trace in the order of a
    // full drawing, although the picture already has its annotations from the layer.
    alsoTo.clear(clearColor);
    base_.replay(alsoTo);
    std::array<MarkerPicture, 5> pictures;
    {
        // The inner scope ends the painter before the picture's cacheKey is read below; painting
        // changes that key.
        QPainter painter(&picture);
        QPainterSurface surface(painter);
        const ChangeTracker::Reach reach = [this, &picture](double points) -> const TextReach& {
            return reachAt(points, picture);
        };
        ChangeTracker tracked(surface, picture, surface, changed_, TextPixels::Reckoned, reach);
        TeeSurface drawn(tracked, alsoTo);
        if (clockUnderAnnotations_) {
            // The whole screen in DrawGrid's order.
            surface.clear(clearColor);
            DrawGridBase(surface, inputs, state);
            clockNow_.replay(drawn);
            DrawGridAnnotations(surface, inputs, state);
        } else if (keepClock) {
            // The stamp is on the picture already, so only the other surface needs the calls.
            clockNow_.replay(alsoTo);
        } else {
            // The stamp goes into notes of its own, so that a later call can keep it while the
            // trace's pixels are copied back.
            ChangeTracker clockTracked(surface, picture, surface, clockChanged_, TextPixels::Reckoned, reach);
            TeeSurface clockDrawn(clockTracked, alsoTo);
            clockNow_.replay(clockDrawn);
        }
        annotations_.replay(alsoTo);
        pictures = DrawTrace(drawn, inputs, state);
    }
    // The stamp just handled becomes the one to compare with next time, and the older list is
    // reused after its reset.
    std::swap(clock_, clockNow_);
    if (clockUnderAnnotations_) {
        changedArea_ = picture.rect();
        // Nothing was copied from the layer, so the next call must not take the picture for layer
        // plus changes.
        pictureKey_ = 0;
    } else {
        // restore() has set the area to what it copied back, and the new drawing is added to it.
        // After a full copy it is the whole picture already.
        if (onlyChanges) {
            changedArea_ += changed_.region(picture.rect());
            if (!keepClock) changedArea_ += clockChanged_.region(picture.rect());
        }
        pictureKey_ = picture.cacheKey();
    }
    return pictures;
}

}  // namespace rva::panel
