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

namespace rva::panel {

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
    // Makes the picture equal to the layer again.
    void restore(QImage& picture);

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
    QRegion changed_;
    qint64 pictureKey_ = 0;
    int layerDraws_ = 0;
};

}  // namespace rva::panel
