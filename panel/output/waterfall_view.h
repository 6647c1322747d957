// The Waterfall window's picture: its rows on the frequency axis, the time
// of day down the left, a marked line where the settings changed, and the
// colour map's legend at the right. It paints what its window holds (the
// live rows or a recording's reduction) and forwards clicks, keys and the
// wheel to it.
#pragma once

#include "sweep_settings.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace rva::panel {

class WaterfallWindow;

// The picture itself: rows, time labels, band separators and the legend.
class WaterfallView : public QWidget {
public:
    WaterfallView(WaterfallWindow& window, QWidget* parent);

    // Where the rows stand across the view: [left, right) in the view's
    // pixels, the display's graticule edges while the window is docked
    // under the display, so that a point's column is the graticule's; none
    // (or no guide): the view's own margins for the time labels and the
    // legend.
    using ColumnGuide = std::function<std::optional<std::pair<int, int>>()>;
    void setColumnGuide(ColumnGuide guide);
    bool guided() const;

    // Something the picture shows changed: painted again on the next paint.
    void invalidate();
    // A live row came at the top: the rows painted move down by one and
    // only the new one is painted, unless something else changed too.
    void rowAdded();
    const QImage& rowsImage() const { return rows_; }
    QRect rowsArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintRows();

    WaterfallWindow& window_;
    QImage rows_;
    // The legend's colour bar, as tall as the rows.
    QImage legendBar_;
    ColumnGuide guide_;
    bool stale_ = true;
    // Live rows added since the rows were last painted.
    int addedRows_ = 0;
    SweepAxis paintedAxis_;
};

}  // namespace rva::panel
