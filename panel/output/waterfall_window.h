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
//
// "Open recording..." shows a record file (.spf) instead: the whole file
// reduced to the picture's rows on a thread of its own (the strongest
// level of each row's records per point), oldest at the bottom and newest
// at the top as live. It is pictured at once by a sample (each row its
// first record), which the reduction then refines from the oldest end,
// with its progress (at most ten updates a second) and a Cancel in the
// window that keeps the picture as it stands; the status line says
// "refining..." meanwhile and "a sample" for a picture left unrefined. The
// wheel scrolls through the file's time and Ctrl with the wheel zooms in
// and out around the pointer (also the buttons Earlier, Later, Zoom in,
// Zoom out); each new range is pictured and reduced the same way. A click
// on a row shows that row's first record on the display, as replay does;
// from the keyboard, Up and Down choose a row, Enter shows it, Page Up/Down
// scroll and +/- zoom.
// "Live" returns to the
// live rows, which went on arriving meanwhile. "Save picture..." keeps the
// picture as a PNG file.
//
// The window holds the rows and the controls; its picture is a
// WaterfallView (waterfall_view.h) and a recording is read by a
// RecordingReader (waterfall_recording.h).
#pragma once

#include "presenter.h"
#include "progress_throttle.h"
#include "record_file.h"
#include "record_reduction.h"
#include "waterfall.h"
#include "waterfall_recording.h"
#include "waterfall_view.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace rva::panel {

class DiskWriter;

class WaterfallWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // The display's frequency axis as the controls set it now.
        std::function<SweepAxis()> displayAxis;
        // The file dialog and the messages; none: no recordings.
        Presenter* presenter = nullptr;
        // Where the file dialog starts.
        std::string startFolder;
        // Where "Save picture..." writes; none: no saving.
        DiskWriter* writer = nullptr;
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

    // --- A recording.
    // "Open recording...": the file dialog, then openRecordingFile.
    void openRecording();
    // Shows the record file at `path`, the whole of it, once reduced; a
    // file that cannot be read is reported "<path>: <reason>".
    void openRecordingFile(const std::string& path);
    // Shows records [first, last) of the open recording (cut to the file).
    void showRecordRange(std::uint64_t first, std::uint64_t last);
    // Zooms by `factor` (< 1 in, > 1 out) keeping the record at `anchor`
    // (0 bottom .. 1 top of the picture) where it is.
    void zoom(double factor, double anchor = 0.5);
    // Scrolls by `steps` tenths of the range shown, newer for steps > 0.
    void scroll(int steps);
    // "Live": back to the live rows.
    void showLive();
    // "Cancel": stops the reduction under way; the picture keeps what it
    // shows (the range before, or the new one's sample as far as refined).
    void cancelReduction();
    // A recording (not the live rows) is shown.
    bool showingRecording() const;
    // A reduction is under way.
    bool reducing() const;
    // The recording's records shown, and its records in all.
    std::uint64_t firstRecord() const;
    std::uint64_t endRecord() const;
    std::uint64_t recordCount() const;
    // The record a click at pixel row y of the rows shows; none in live.
    std::optional<std::uint64_t> recordAtRow(int y) const;
    // A click at pixel row y: the row's first record is read (off the GUI
    // thread) and handed to recordPicked.
    void pickRow(int y);
    // The keyboard's row in a recording: Up and Down on the picture move
    // it (the status line says which records and when), Enter picks it.
    // -1 before the first move and after each new range.
    int cursorRow() const { return cursorRow_; }
    // The pixel row in the middle of the keyboard's row; -1 when none.
    int cursorPixel() const;
    void moveCursor(int rows);

    // The picture as it stands: rows, labels and legend.
    QImage picture() const;
    // "Save picture...": the file dialog, then savePicture.
    void savePictureAs();
    // Writes picture() as PNG to `path` (".png" added when it has no
    // suffix) on the writer: a temporary file renamed over `path`, so
    // that an old picture is never left torn. A failure is reported
    // "<path>: <reason>".
    void savePicture(std::string path);

signals:
    // The colour range changed (by the user or setColourRange).
    void colourRangeChanged();
    // A row of a recording was clicked: show this record on the display.
    void recordPicked(const rva::panel::TraceRecord& record);
    // "Live": the live rows are shown again.
    void liveShown();
    // A picture of the recording's range asked for is on show: its first
    // or a more complete one.
    void pictureShown();
    // A reduction ended (done, cancelled or failed).
    void reductionEnded();
    // A picture was written (error empty) or could not be.
    void pictureSaved(const QString& path, const QString& error);

private:
    friend class WaterfallView;
    void rangeEdited();
    void applyRange(int topDbm, int depthDb);
    // A reading began: its progress and Cancel shown.
    void showReading();
    void reductionProgress(std::uint64_t done, std::uint64_t total);
    void reductionDone(bool shown, const std::string& error);
    // A picture of the range under way arrived; `first`: the range shown
    // changed.
    void recordingPictured(bool first);
    void showStatus();
    void updateButtons();
    // What the view paints.
    SweepAxis pictureAxis() const;
    void paintRowsInto(QImage& image, const SweepAxis& axis) const;
    std::vector<WaterfallMark> pictureTimeMarks(int rows) const;
    std::vector<WaterfallMark> pictureBandMarks(int rows) const;
    int pictureRows() const;
    // A recording of fewer rows than the picture's `height` pixel rows is
    // stretched to fill it. The row (counted from the top) pixel row y
    // shows, if any; and the first pixel row of a row (a row past the last
    // gives the end of the picture).
    std::optional<std::size_t> recordingRowAt(int y, int height) const;
    int recordingPixelOf(std::size_t row, int height) const;

    Services services_;
    WaterfallRing ring_;
    bool rangeSet_ = false;
    QSpinBox* top_ = nullptr;
    QSpinBox* depth_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* liveButton_ = nullptr;
    QPushButton* earlier_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* resized_ = nullptr;
    WaterfallView* view_ = nullptr;

    // The recording open (its file, its records, the reduction shown).
    RecordingReader reader_;
    // What the progress bar shows of the reading: at most ten values a
    // second, each a new one.
    ProgressThrottle progressShown_;
    bool live_ = true;
    int cursorRow_ = -1;
};

}  // namespace rva::panel
