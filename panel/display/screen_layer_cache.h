// The measurement screen onto a picture of the display window, sweep after
// sweep, without painting again what has not changed: everything DrawGrid
// paints except the time stamp is kept in a layer, drawn once for a
// GridLayerKey and a picture size, and each sweep copies the layer and
// paints only the time stamp and DrawTrace over it. The picture comes out
// pixel for pixel as clearing it and running DrawGrid and DrawTrace would.
#pragma once

#include "drawing_list.h"
#include "measurement_screen.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace rva::panel {

// The device pixels drawing may have touched: rectangles, and for the
// traces a band of rows in each column of kColumnWidth pixels. Empty after
// reset().
struct TouchedPixels {
    static constexpr int kColumnWidth = 8;
    bool everything = false;
    std::vector<QRect> rects;
    // Per column, the first and last row touched (first > last: none).
    std::vector<std::pair<int, int>> columns;
    void reset(int width);
    void addColumns(int left, int right, int top, int bottom);
    bool intersects(const TouchedPixels& other) const;
    // The pixels inside `bounds` as a region of a few rectangles: every
    // rectangle, and the columns in groups of kColumnsPerRect, each group as
    // one rectangle from its highest row touched to its lowest. Covers all
    // the pixels touched; `bounds` when everything was.
    static constexpr int kColumnsPerRect = 16;
    QRegion region(const QRect& bounds) const;
};

// How far the ink of a text at a font size may reach from its top-left
// corner, in device pixels: the rows from the corner down, and for each
// printable ASCII character its advance and how far its ink may stand
// left of its origin and right of its advance.
struct TextReach {
    struct Glyph {
        double advance = 0;
        double leftOverhang = 0;
        double rightOverhang = 0;
    };
    double pointSize = 0;
    double height = 0;                // ascent and descent
    std::array<Glyph, 95> glyphs {};  // ' ' .. '~'
};

class ScreenLayerCache {
public:
    // Clears `picture` to `clearColor`, then draws DrawGrid and DrawTrace on
    // it (a window surface, QPainterSurface over the whole picture) and
    // returns DrawTrace's marker pictures. Every call of that drawing also
    // goes to `alsoTo`, in order, as the full drawing would make it (the
    // clear first). Sets state.TraceTime and state.MarkerData like DrawGrid
    // and DrawTrace.
    //
    // The layer is drawn again when the key, the clear colour, the
    // picture's size, format, resolution or font changes. Anything drawn
    // on the picture by other means since the last call is painted over.
    std::array<MarkerPicture, 5> draw(QImage& picture, Color clearColor, const DrawInputs& inputs,
                                      MeasurementState& state, const DateClock& now, DrawSurface& alsoTo);

    // How often the layer has been drawn.
    int layerDraws() const { return layerDraws_; }

    // The device pixels of the picture that the last draw() may have
    // changed: what it copied back from the layer and what it drew over
    // it. The whole picture when it copied or drew all of it. Outside it,
    // the picture holds what it held before that call.
    const QRegion& changedArea() const { return changedArea_; }

private:
    // Everything the layer's pixels depend on.
    struct Key {
        GridLayerKey grid;
        Color clearColor = 0;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        int dotsPerMeterX = 0;
        int dotsPerMeterY = 0;
        qreal devicePixelRatio = 1;
        QFont font;
        bool operator==(const Key&) const = default;
    };
    Key keyOf(const QImage& picture, Color clearColor, const DrawInputs& inputs, const MeasurementState& state) const;
    void drawLayer(const QImage& picture, const DrawInputs& inputs, const MeasurementState& state);
    // Whether the picture is as the last call left it, so that copying
    // back only the pixels it changed makes it equal to the layer.
    bool holdsLastDrawing(const QImage& picture) const;
    // Makes the picture equal to the layer again: all of it, or only where
    // the last call drew (`onlyChanges`), then except the time stamp's
    // pixels when `keepClock`.
    void restore(QImage& picture, bool onlyChanges, bool keepClock);
    const TextReach& reachAt(double pointSize, QPaintDevice& device);

    std::optional<Key> key_;
    QImage layer_;
    // The calls the layer holds: DrawGridBase's and DrawGridAnnotations'.
    DrawingList base_;
    DrawingList annotations_;
    // The time stamp may touch pixels that the annotations, drawn after it,
    // touch too (a very small window): then every sweep draws all of it.
    bool clockUnderAnnotations_ = false;
    // Where the picture differs from the layer since the last call, and
    // the picture's cacheKey after that call: any other change of the
    // picture changes its cacheKey.
    TouchedPixels changed_;
    qint64 pictureKey_ = 0;
    // The time stamp on the picture: its calls and its pixels, apart from
    // changed_. A sweep in the same second keeps it where nothing else has
    // drawn over it.
    DrawingList clock_;
    DrawingList clockNow_;
    TouchedPixels clockChanged_;
    QRegion changedArea_;
    // The reach of the font sizes met, for the layer's font and resolution.
    std::vector<TextReach> reaches_;
    int layerDraws_ = 0;
};

}  // namespace rva::panel
