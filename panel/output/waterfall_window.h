// The Waterfall window frmWaterfall: the sweeps shown on the display as a
// spectrogram, newest at the top, time running down. Each sweep the display
// shows (live, Freeze's sweep, a record replayed) becomes a row; the
// picture is painted on the display's current frequency axis, with the
// time of day down the left, a marked line where the settings changed
// (naming the new ones), and the colour map's legend with its dB scale at
// the right. The colour range (the level at the top of the map and the dB
// it spans) is set in two spin boxes; the rows keep their levels, so a new
// range recolours every row.
//
// Stop and Freeze only stop the sweeps coming; the rows stay. The picture
// is painted again only when a row arrives or the size or the range
// changes.
#pragma once

#include "waterfall.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSpinBox;

namespace rva::panel {

class WaterfallView;

class WaterfallWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The display's frequency axis as the controls set it now.
        std::function<SweepAxis()> displayAxis;
    };

    explicit WaterfallWindow(Services services, QWidget* parent = nullptr);
    ~WaterfallWindow() override;

    // A sweep shown on the display: a new row at the top.
    void addSweep(const Trace& counts, double timeStamp, const SweepSettings& settings);

    // The colour range: colours from top - depth (darkest) to top
    // (brightest). Until it is set, by the spin boxes or here, the top
    // follows the reference level of the newest sweep.
    void setColourRange(int topDbm, int depthDb);
    int topDbm() const;
    int depthDb() const;
    // The range was set by the user (or restored), not taken from a sweep.
    bool colourRangeSet() const { return rangeSet_; }

    const WaterfallRing& ring() const { return ring_; }
    // The rows as last painted (the picture without labels and legend).
    const QImage& rowsImage() const;
    // Where the rows are drawn, in the view's coordinates.
    QRect rowsArea() const;
    WaterfallView* view() const { return view_; }

signals:
    // The colour range changed (by the user or setColourRange).
    void colourRangeChanged();

private:
    friend class WaterfallView;
    void rangeEdited();
    void applyRange(int topDbm, int depthDb);

    Services services_;
    WaterfallRing ring_;
    bool rangeSet_ = false;
    QSpinBox* top_ = nullptr;
    QSpinBox* depth_ = nullptr;
    QLabel* status_ = nullptr;
    WaterfallView* view_ = nullptr;
};

// The picture itself: rows, time labels, band separators and the legend.
class WaterfallView : public QWidget {
public:
    WaterfallView(WaterfallWindow& window, QWidget* parent);

    // Something the picture shows changed: painted again on the next paint.
    void invalidate();
    const QImage& rowsImage() const { return rows_; }
    QRect rowsArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintRows();

    WaterfallWindow& window_;
    QImage rows_;
    bool stale_ = true;
    SweepAxis paintedAxis_;
};

}  // namespace rva::panel
