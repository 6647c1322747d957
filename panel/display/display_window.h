// The display window frmCRT: the screen on which the graticule, the traces,
// the limit lines, the annotations and the five marker pictures appear.
// It keeps a persistent picture (what is drawn stays until cleared), shows
// it in its paint handler, keeps the logical scale of the display at any
// size, and lets the operator drag a marker picture along the trace.
//
// Working on the display: a click on the graticule, a band dragged across
// it, the wheel, the context menu and the keys of the focused window reach
// the panel as signals (the window decides nothing about markers or
// settings); the band being dragged and the reading under the pointer are
// shown over the picture, not drawn into it.
#pragma once

#include "draw_surface.h"
#include "measurement_screen.h"
#include "measurement_state.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QLabel;
class QTimer;

namespace rva::panel {

class DisplayWindow : public QWidget {
    Q_OBJECT
public:
    // Draws the measurement screen (DrawGrid then DrawTrace) on a surface
    // and returns where the marker pictures stand; called on every resize,
    // drop and redraw unless the window has the screen's inputs
    // (setScreenInputs, as the control panel gives them) and draws it
    // itself.
    using DrawScreen = std::function<std::array<MarkerPicture, 5>(DrawSurface&)>;

    // `state` must outlive the window; the window writes MarkerHalfWidth and
    // MarkerHeight into it on every resize.
    explicit DisplayWindow(MeasurementState& state, QWidget* parent = nullptr);
    ~DisplayWindow() override;

    void setDrawScreen(DrawScreen draw);
    // What the measurement screen shows, read afresh for every redraw.
    using ScreenInputs = std::function<DrawInputs()>;
    // Lets the window draw the measurement screen itself (DrawGrid then
    // DrawTrace with the inputs `inputs` gives and the clock `now`) in
    // place of the DrawScreen: a redraw that clears draws only the time
    // stamp and DrawTrace over a kept picture of the rest of DrawGrid
    // (ScreenLayerCache), with the same result. An empty function goes back
    // to the DrawScreen.
    void setScreenInputs(ScreenInputs inputs, DateClock now = dateValueNow);
    // How often the kept picture of DrawGrid has been drawn.
    int gridLayerDraws() const;

    // Background colour of the window (BaseColor); used by clearSurface().
    void setBaseColor(Color color);
    // Fills the whole picture with the background colour.
    void clearSurface();
    // Draws the measurement screen onto the picture (after clearing it when
    // clearFirst), places or hides the marker pictures, and schedules a
    // repaint. Does nothing while the window is minimised or has no size.
    void redraw(bool clearFirst = true);

    // Paints the five marker pictures (200 x 300 twips each) on a background
    // colour: the marker number and a triangle pointing down at the trace,
    // in the marker colour.
    void MakeMarker(Color background, Color markerColor);

    // What the screen said when last drawn, for a screen reader: the
    // summary of its annotations (summarizeScreen), then "; " and the
    // banner's time stamp. Empty before the first drawing. It is the
    // window's accessible description; a DescriptionChanged event goes out
    // when a redraw changes the summary, not when only the time moves on.
    QString screenDescription() const;

    // The persistent picture, as last drawn (for tests and snapshots).
    const QImage& picture() const { return picture_; }
    // Draws on `surface` what the picture holds, call for call: the fill
    // with the background colour, then everything drawn over it since (the
    // marker pictures are not part of it). For a vector copy of the
    // picture; the measurement state is not touched.
    void replayDrawing(DrawSurface& surface) const;
    // Pixel position of a display coordinate in the current picture.
    QPointF toPixel(DisplayPoint p) const;
    // The same in the window's own coordinates (logical pixels), for the
    // current size.
    QPointF toWindow(DisplayPoint p) const;
    // The marker picture widgets, object names "picMKR(0)" .. "picMKR(4)"
    // (the index of the control array in brackets); nullptr outside 0..4.
    QWidget* markerPicture(int index) const;

    // Drag and drop of a marker picture. A drag carries this MIME type with
    // the picture's index 0..4 as its decimal text.
    static constexpr const char* kMarkerMimeType = "application/x-rvapanel-marker";
    // The mouse went down at `inPicture` (pixels from the top-left corner of
    // picture `index`): records DragGrabX and DragGrabY, the mouse offset
    // in display units. Called by the mouse press before the drag starts.
    void grabMarker(int index, QPointF inPicture);
    // Picture `index` was dropped with the mouse at `pixel` (window pixels,
    // as a drop event reports them): clamps the display x into 0..498, moves
    // the picture so that the grab offset stays under the mouse, and emits
    // markerDropped. Does not redraw; the panel does. An index outside 0..4
    // does nothing.
    void dropMarker(int index, QPointF pixel);

    // Working on the display. The menu's actions, as its context menu
    // lists them before what the program adds: "Marker n to centre",
    // "Marker n to next peak left", "Marker n to next peak right", "Peak",
    // "Set band..." (object names mnuMarkerToCenter, mnuPeakLeft,
    // mnuPeakRight, mnuPeak, mnuSetBand), each with its key.
    QList<QAction*> displayActions() const;
    // The marker (0..4) the actions act on, named in their texts.
    void setChosenMarker(int index);
    // The reading under the pointer ("81.000 MHz  -45.3 dBm"), a label
    // over the graticule named lblPointer, hidden while the pointer is off
    // the graticule. Its text follows the pointer at most every
    // kPointerReadingMs, so that a screen reader is not flooded.
    static constexpr int kPointerReadingMs = 100;
    QLabel* pointerReading() const;
    // The band being dragged, in display x (first the press, then the
    // pointer); none while no band is dragged.
    std::optional<std::pair<double, double>> bandShown() const;

signals:
    // A click on the graticule: `x` the display x, 0..498.
    void traceClicked(double x);
    // A band dragged across the display from display x `from` to `to`,
    // both inside 0..498.
    void bandDragged(double from, double to);
    // The wheel (`steps` notches, up > 0) with the pointer at display x
    // (0..498), and the keys + and - (at the centre point 251).
    void spanStepped(double x, int steps);
    // The context menu's actions and their keys.
    void markerToCenterRequested();
    void nextPeakRequested(int direction);
    void peakRequested();
    void setBandRequested();
    // A marker picture was dropped on the window. `index` 0..4; `x` the
    // drop position in display units, already clamped into 0..498 (not a
    // number counts as 0). The panel sets the marker's frequency text and
    // redraws.
    void markerDropped(int index, double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Restoring a minimised window redraws it.
    void changeEvent(QEvent* event) override;

private:
    struct Private;
    // Takes the window size: a new picture, WindowWidthTwips and
    // WindowHeightTwips, MarkerHalfWidth and MarkerHeight.
    void takeSize();
    bool canDraw() const;
    // Fills the picture with the background colour; the drawing kept
    // starts again from there.
    void fillPicture();
    // Display coordinates back from window pixels.
    DisplayPoint fromWindow(QPointF pixel) const;
    void startDrag(int index, QPointF inPicture);
    void describe(ScreenSummary summary);
    // Schedules a repaint of the window where the picture's device pixels
    // `pixels` changed.
    void showChanges(const QRegion& pixels);
    void buildActions();
    // The window pixels the band covers (the graticule's height).
    QRect bandRect() const;
    // The reading at window pixel `pixel`, shown now or at the next turn
    // of the throttle.
    void readAt(QPointF pixel);
    void showReading();

    std::unique_ptr<Private> d_;
    MeasurementState& state_;
    QImage picture_;
};

}  // namespace rva::panel
