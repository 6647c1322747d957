/*
 * Keeps a ring of live sweeps and, through a reader, a recording reduced to rows, and gives the
 * view whichever of the two is showing. Every sweep goes into the ring even while a recording is
 * on screen, so going back to live has nothing to catch up. Opening, zooming, scrolling and
 * resizing ask the reader for a new reduction; its callbacks move the progress bar, switch the
 * window to a new recording and report the end. The view calls back in to paint rows, place time
 * and band marks and turn pixels into records. Live rows count from the newest, but a reduction's
 * rows run from the oldest, so pixel lookups turn the index round.
 */
#include "waterfall_window.h"

#include "disk_writer.h"
#include "file_io.h"
#include "flow_layout.h"
#include "sweep.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace rva::panel {
namespace {

// Time labels at least this many pixel rows apart.
constexpr int kLeastLabelSpacing = 40;

constexpr int kTopFloorDbm = -110;
constexpr int kTopCeilingDbm = 30;
// Kept above zero, as the view's legend divides each level by the depth.
constexpr int kLeastDepthDb = 10;
constexpr int kMostDepthDb = 140;

// The label interval for rows `secondsPerRow` apart: the shortest of the
// round intervals that keeps the labels kLeastLabelSpacing rows apart.
int labelInterval(double secondsPerRow) {
    static constexpr std::array<int, 15> kIntervals {1,   2,   5,   10,   15,   30,   60,   120,
                                                     300, 600, 900, 1800, 3600, 7200, 21600};
    // The list must stay in ascending order, since the first interval that is long enough wins. At
    // 0.5 s a row the labels need 20 s between them, so 15 is passed over and 30 is returned.
    for (int interval : kIntervals)
        if (interval >= secondsPerRow * kLeastLabelSpacing) return interval;
    // Reached when rows are more than 540 s apart (21600 / 40); the labels then stand closer than
    // the least spacing.
    return kIntervals.back();
}

// A push button as wide as its caption: the style's least width of 80
// pixels would push the row of seven onto three lines under a narrow
// display.
class CaptionButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        const QSize normal = QPushButton::sizeHint();
        // The ampersand only marks the access key and is not drawn, so it must not count towards
        // the width.
        const QString caption = QString(text()).remove(QLatin1Char('&'));
        const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this);
        // The style's own width still wins when it is the smaller, so a button is narrowed by this
        // and never widened. The height stays the style's.
        return {std::min(normal.width(), fontMetrics().horizontalAdvance(caption) + 2 * margin + 8), normal.height()};
    }
    // The same as the size hint, so that a layout takes the narrowed width as the least one too
    // and does not cut the caption.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QPushButton* makeWaterfallButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new CaptionButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// A spin box and the text field inside it, which takes the focus, read
// out by the label's text.
void setRangeBoxName(QSpinBox* box, const QString& name) {
    box->setAccessibleName(name);
    if (auto* field = box->findChild<QLineEdit*>()) field->setAccessibleName(name);
}

QSpinBox* makeRangeBox(const QString& name, int low, int high, int value, const QString& suffix, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    // valueChanged then waits until typing is finished. Otherwise typing -45 would pass through
    // -4, and each step would repaint the whole picture and announce a new colour range.
    box->setKeyboardTracking(false);
    return box;
}

}  // namespace

WaterfallWindow::WaterfallWindow(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      reader_({[this](std::uint64_t done, std::uint64_t total) { reductionProgress(done, total); },
               [this](bool shown, const std::string& error) { reductionDone(shown, error); },
               [this](bool first) { recordingPictured(first); }}) {
    setObjectName(QStringLiteral("frmWaterfall"));
    setWindowTitle(QStringLiteral("Waterfall"));

    // The picture runs from edge to edge, so that docked under the display
    // its columns can stand under the display's graticule; the controls
    // wrap onto a second line in a narrow window rather than widen it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 0);
    layout->addLayout(bar);
    // A label and its spin box stay together on a line.
    auto pair = [this](QLabel* label, QSpinBox* box) {
        auto* both = new QWidget(this);
        auto* row = new QHBoxLayout(both);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(label);
        row->addWidget(box);
        return both;
    };

    // Access keys apart from one another and from the menu bar's (F, E,
    // S, U, A, H), which Alt reaches from every window.
    auto* topLabel = new QLabel(QStringLiteral("To&p:"), this);
    topLabel->setObjectName(QStringLiteral("lblWaterfallTop"));
    top_ = makeRangeBox(QStringLiteral("spnWaterfallTop"), kTopFloorDbm, kTopCeilingDbm, -30, QStringLiteral(" dBm"),
                        this);
    setRangeBoxName(top_, QStringLiteral("Top"));
    topLabel->setBuddy(top_);
    auto* depthLabel = new QLabel(QStringLiteral("&Depth:"), this);
    depthLabel->setObjectName(QStringLiteral("lblWaterfallDepth"));
    depth_ = makeRangeBox(QStringLiteral("spnWaterfallDepth"), kLeastDepthDb, kMostDepthDb,
                          static_cast<int>(kDefaultDepthDb), QStringLiteral(" dB"), this);
    setRangeBoxName(depth_, QStringLiteral("Depth"));
    depthLabel->setBuddy(depth_);
    bar->addWidget(pair(topLabel, top_));
    bar->addWidget(pair(depthLabel, depth_));
    bar->addSpacing(12);

    // What the window shows; read out as it stands (plain text, no fixed
    // name), so that a screen reader hears each new text.
    status_ = new QLabel(QStringLiteral("Live"), this);
    status_->setObjectName(QStringLiteral("lblWaterfallStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setAccessibleDescription(QStringLiteral("Waterfall source"));
    // It takes the rest of the line; a long file name never widens the
    // window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(status_, 1);

    // A recording: open it, move through it, go back to live.
    auto* recordingBar = new FlowLayout;
    recordingBar->setContentsMargins(8, 0, 8, 0);
    layout->addLayout(recordingBar);
    open_ = makeWaterfallButton(QStringLiteral("cmdWaterfallOpen"), QStringLiteral("&Open recording..."), this);
    liveButton_ = makeWaterfallButton(QStringLiteral("cmdWaterfallLive"), QStringLiteral("&Live"), this);
    earlier_ = makeWaterfallButton(QStringLiteral("cmdWaterfallEarlier"), QStringLiteral("Ea&rlier"), this);
    later_ = makeWaterfallButton(QStringLiteral("cmdWaterfallLater"), QStringLiteral("La&ter"), this);
    zoomIn_ = makeWaterfallButton(QStringLiteral("cmdWaterfallZoomIn"), QStringLiteral("&Zoom in"), this);
    zoomOut_ = makeWaterfallButton(QStringLiteral("cmdWaterfallZoomOut"), QStringLiteral("Zoo&m out"), this);
    save_ = makeWaterfallButton(QStringLiteral("cmdWaterfallSave"), QStringLiteral("Sa&ve picture..."), this);
    for (QPushButton* button : {open_, liveButton_, earlier_, later_, zoomIn_, zoomOut_})
        recordingBar->addWidget(button);
    // Beside the colour range, so that the recording's six fit a line
    // under a display of its first width.
    bar->insertWidget(2, save_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("prgWaterfall"));
    progress_->setAccessibleName(QStringLiteral("Reading the recording"));
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->hide();
    recordingBar->addWidget(progress_);
    cancel_ = makeWaterfallButton(QStringLiteral("cmdWaterfallCancel"), QStringLiteral("&Cancel"), this);
    cancel_->hide();
    recordingBar->addWidget(cancel_);
    // Without a presenter there is no file dialog to ask for a path; saving needs the writer as
    // well. Neither button is enabled again later, since updateButtons leaves both alone.
    open_->setEnabled(services_.presenter != nullptr);
    save_->setEnabled(services_.presenter != nullptr && services_.writer != nullptr);

    view_ = new WaterfallView(*this, this);
    layout->addWidget(view_, 1);

    // A new size of a recording's picture is reduced again once the
    // resizing has stopped.
    resized_ = new QTimer(this);
    resized_->setSingleShot(true);
    // Each resize of the view starts the timer again, so it fires only after 250 ms without a new
    // size. Until then the view stretches or squeezes the reduction it already has.
    resized_->setInterval(250);
    // Only a changed height calls for a new reduction, because the reader is asked for a number of
    // rows. A change of width is met by painting the same rows over more or fewer columns.
    connect(resized_, &QTimer::timeout, this, [this] {
        const WaterfallRecording* shown = reader_.shown();
        if (showingRecording() && shown->rowsAsked != static_cast<std::size_t>(pictureRows()))
            showRecordRange(shown->first, shown->last);
    });

    // Connected only after the boxes have their first values: rangeEdited sets rangeSet_, and an
    // early signal would stop the top from following the reference level.
    connect(top_, &QSpinBox::valueChanged, this, [this] { rangeEdited(); });
    connect(depth_, &QSpinBox::valueChanged, this, [this] { rangeEdited(); });
    connect(open_, &QPushButton::clicked, this, [this] { openRecording(); });
    connect(liveButton_, &QPushButton::clicked, this, [this] { showLive(); });
    connect(earlier_, &QPushButton::clicked, this, [this] { scroll(-1); });
    connect(later_, &QPushButton::clicked, this, [this] { scroll(1); });
    connect(zoomIn_, &QPushButton::clicked, this, [this] { zoom(0.5); });
    connect(zoomOut_, &QPushButton::clicked, this, [this] { zoom(2); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelReduction(); });
    connect(save_, &QPushButton::clicked, this, [this] { savePictureAs(); });
    updateButtons();
    resize(640, 420);
}

WaterfallWindow::~WaterfallWindow() = default;

// Takes in one live sweep. While a recording is shown the ring still grows but the view is not
// told, as its picture has not changed. A changed reference level goes through applyRange, which
// marks the whole picture stale, so the colours of the older rows follow too.
void WaterfallWindow::addSweep(const Trace& counts, double timeStamp, const SweepSettings& settings) {
    ring_.push(counts, timeStamp, settings);
    if (!rangeSet_ && settings.refLevelDbm != top_->value()) applyRange(settings.refLevelDbm, depth_->value());
    if (live_) view_->rowAdded();
}

// --- A recording --------------------------------------------------------------------------

void WaterfallWindow::openRecording() {
    if (!services_.presenter) return;
    const std::optional<std::string> path =
        services_.presenter->openFile("Open recording", services_.startFolder, {{"Trace Record(*.spf)", "*.spf"}});
    if (path) openRecordingFile(*path);
}

// Only starts the reading. What is on screen stays, live or an earlier recording, until
// recordingPictured is called with `first` set and clears live_.
void WaterfallWindow::openRecordingFile(const std::string& path) {
    reader_.open(path, static_cast<std::size_t>(std::max(1, pictureRows())));
    showReading();
}

// Asks for records first up to but not including last. The end is cut to the recording's length,
// and an empty or reversed range is ignored, so the picture on screen stays.
void WaterfallWindow::showRecordRange(std::uint64_t first, std::uint64_t last) {
    const WaterfallRecording* shown = reader_.shown();
    if (!shown) return;
    last = std::min(last, shown->total);
    if (first >= last) return;
    reader_.reduce(first, last, static_cast<std::size_t>(std::max(1, pictureRows())));
    showReading();
}

// Both tests are needed: the reader can still hold a recording after showLive has set live_, and
// live_ is cleared only once a recording has been pictured.
bool WaterfallWindow::showingRecording() const { return reader_.shown() != nullptr && !live_; }
bool WaterfallWindow::reducing() const { return reader_.reducing(); }
std::uint64_t WaterfallWindow::firstRecord() const { return reader_.shown() ? reader_.shown()->first : 0; }
std::uint64_t WaterfallWindow::endRecord() const { return reader_.shown() ? reader_.shown()->last : 0; }
std::uint64_t WaterfallWindow::recordCount() const { return reader_.shown() ? reader_.shown()->total : 0; }

// Scales the span of records and keeps the record at `anchor` in its place, where 0 is the oldest
// end and 1 the newest. With records 100 to 200 of 1000, factor 0.5 and anchor 0.2, the span
// becomes 50, the fixed point is 120 and the new range is 110 to 160.
void WaterfallWindow::zoom(double factor, double anchor) {
    if (!showingRecording()) return;
    const WaterfallRecording& r = *reader_.shown();
    const double span = double(r.last - r.first);
    // The least span is two records, or the whole recording if it is shorter. This also keeps the
    // lower bound of the clamp below from passing the upper one.
    const double least = double(std::min<std::uint64_t>(r.total, 2));
    const double newSpan = std::clamp(std::round(span * factor), least, double(r.total));
    const double at = double(r.first) + anchor * span;
    const double first = std::clamp(std::round(at - anchor * newSpan), 0.0, double(r.total) - newSpan);
    const auto newFirst = static_cast<std::uint64_t>(first);
    const auto newLast = newFirst + static_cast<std::uint64_t>(newSpan);
    // At either limit the clamps give back the same range, and no new reduction is started for it.
    if (newFirst != r.first || newLast != r.last) showRecordRange(newFirst, newLast);
}

// Moves by a tenth of the span for each step, at least one record; positive steps go to later
// records. From 100 to 200, one step back gives 90 to 190. The span is kept at both ends of the
// recording, where the start is clamped instead.
void WaterfallWindow::scroll(int steps) {
    if (!showingRecording() || steps == 0) return;
    const WaterfallRecording& r = *reader_.shown();
    const std::uint64_t span = r.last - r.first;
    // Signed, because a step back near the start goes below zero before the clamp brings it up
    // again.
    const std::int64_t step = std::max<std::int64_t>(1, static_cast<std::int64_t>(span / 10));
    const std::int64_t first = std::clamp<std::int64_t>(static_cast<std::int64_t>(r.first) + step * steps, 0,
                                                        static_cast<std::int64_t>(r.total - span));
    if (static_cast<std::uint64_t>(first) != r.first)
        showRecordRange(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(first) + span);
}

void WaterfallWindow::showLive() {
    // Comes first: a recording still being opened would otherwise clear live_ again when its first
    // picture arrived.
    cancelReduction();
    live_ = true;
    cursorRow_ = -1;
    view_->invalidate();
    showStatus();
    updateButtons();
    emit liveShown();
}

void WaterfallWindow::cancelReduction() {
    // Leaves without a signal when nothing is running, so showLive can call this at any time and
    // reductionEnded is sent only for a reduction that was under way.
    if (!reader_.reducing()) return;
    reader_.cancel();
    progress_->hide();
    cancel_->hide();
    showStatus();
    updateButtons();
    emit reductionEnded();
}

// Must follow the call to open or reduce, as the file name shown comes from the path the reader is
// now reading.
void WaterfallWindow::showReading() {
    progressShown_.reset();
    progressShown_.admit(0, true);
    progress_->setValue(0);
    progress_->show();
    cancel_->show();
    status_->setText(QStringLiteral("Reading ") + QFileInfo(QString::fromStdString(reader_.readingPath())).fileName() +
                     QStringLiteral("..."));
    updateButtons();
}

void WaterfallWindow::reductionProgress(std::uint64_t done, std::uint64_t total) {
    // The bar and a screen reader follow it ten times a second at most.
    const std::int64_t shown = perMille(done, total);
    if (progressShown_.admit(shown, done >= total)) progress_->setValue(static_cast<int>(shown));
}

// Called when a picture is ready. Only the first one of a recording leaves live and drops the
// keyboard's row; later ones, after a zoom or a refinement, keep the row where it was.
void WaterfallWindow::recordingPictured(bool first) {
    // Until the user sets a range, the top follows the reference level:
    // a recording's, the newest shown.
    const std::vector<SettingsChange>& changes = reader_.shown()->reduction.changes;
    if (!rangeSet_ && !changes.empty()) applyRange(changes.back().settings.refLevelDbm, depth_->value());
    if (first) {
        // Cleared before the buttons, status and view are brought up to date, since they all ask
        // showingRecording.
        live_ = false;
        cursorRow_ = -1;
        updateButtons();
    }
    view_->invalidate();
    showStatus();
    emit pictureShown();
}

// The flag is not needed here, as pictures arrive through recordingPictured. The bar, status and
// buttons are put in order before any message is shown.
void WaterfallWindow::reductionDone(bool, const std::string& error) {
    progress_->hide();
    cancel_->hide();
    showStatus();
    updateButtons();
    if (!error.empty() && services_.presenter) services_.presenter->message(error, "Waterfall");
    emit reductionEnded();
}

std::optional<std::uint64_t> WaterfallWindow::recordAtRow(int y) const {
    if (!showingRecording()) return std::nullopt;
    const RecordReduction& reduction = reader_.shown()->reduction;
    const std::optional<std::size_t> top = recordingRowAt(y, pictureRows());
    if (!top) return std::nullopt;
    // Rows from the top run newest first, while the reduction runs oldest first. Of 200 rows, the
    // top one (0) is row 199. The answer is the first record gathered into that row.
    return reduction.rowStart[reduction.rows - 1 - *top];
}

std::optional<std::size_t> WaterfallWindow::recordingRowAt(int y, int height) const {
    if (!showingRecording()) return std::nullopt;
    // The qualifier is needed: inside the class, the member of the same name hides the free
    // function.
    return panel::recordingRowAt(reader_.shown()->reduction.rows, y, height);
}

int WaterfallWindow::recordingPixelOf(std::size_t row, int height) const {
    return panel::recordingPixelOf(showingRecording() ? reader_.shown()->reduction.rows : 0, row, height);
}

// The middle of the pixel rows that the keyboard's row covers, or -1 when no row is chosen. If it
// starts at pixel 8 and the next row at 12, the result is (8 + 12 - 1) / 2 = 9.
int WaterfallWindow::cursorPixel() const {
    if (cursorRow_ < 0) return -1;
    const auto row = static_cast<std::size_t>(cursorRow_);
    const int height = pictureRows();
    return (recordingPixelOf(row, height) + recordingPixelOf(row + 1, height) - 1) / 2;
}

// A pixel with no record behind it, or a click while live, does nothing. Otherwise the record is
// handed to the callback, which passes it on as a signal.
void WaterfallWindow::pickRow(int y) {
    const std::optional<std::uint64_t> index = recordAtRow(y);
    if (!index) return;
    reader_.read(*index, [this](const TraceRecord& record) { emit recordPicked(record); });
}

// --- Save picture -------------------------------------------------------------------------

QImage WaterfallWindow::picture() const { return view_->grab().toImage(); }

void WaterfallWindow::savePictureAs() {
    if (!services_.presenter || !services_.writer) return;
    const std::optional<std::string> path =
        services_.presenter->saveFile("Save picture", services_.startFolder, {{"PNG picture(*.png)", "*.png"}});
    if (path) savePicture(*path);
}

void WaterfallWindow::savePicture(std::string path) {
    if (!services_.writer) return;
    // Adds the ending only when the name has none, so a name typed with another ending is kept,
    // though the content is still PNG.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".png";
    // Encoded here, from the picture on screen; only the writing waits on
    // the disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture().save(&buffer, "PNG");
    // Shared by both closures below: the first stores the result of the write and the second reads
    // it. An empty text means success.
    auto error = std::make_shared<std::string>();
    // The window may be closed before the write has ended. The second closure then finds the
    // pointer null and leaves; the first uses no window members, and its copy of the byte array
    // keeps the picture's data alive.
    QPointer<WaterfallWindow> guard(this);
    services_.writer->submit(
        [path, png, error] {
            *error = replaceFile(
                path, std::span(reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())),
                OldTail::Drop);
        },
        [guard, path, error] {
            if (!guard) return;
            if (!error->empty() && guard->services_.presenter) guard->services_.presenter->message(*error, "Waterfall");
            emit guard->pictureSaved(QString::fromStdString(path), QString::fromStdString(*error));
        });
}

void WaterfallWindow::moveCursor(int rows) {
    if (!showingRecording()) return;
    const int last = static_cast<int>(reader_.shown()->reduction.rows) - 1;
    if (last < 0) return;
    // The first key press selects the newest row, whichever way it pointed. After that the row is
    // counted from the top and stops at either end.
    cursorRow_ = cursorRow_ < 0 ? 0 : std::clamp(cursorRow_ + rows, 0, last);
    showStatus();
    // A plain update is enough: the arrow and the dotted frame are drawn over the rows, so the row
    // image need not be made again.
    view_->update();
}

void WaterfallWindow::showStatus() {
    // "Reading ..." until the range under way is pictured.
    if (reader_.reducing() && !reader_.refining()) return;
    if (!showingRecording()) {
        status_->setText(QStringLiteral("Live"));
        return;
    }
    const QLocale c = QLocale::c();
    const WaterfallRecording& r = *reader_.shown();
    // A sample says so: while it is refined, and when that was cancelled.
    const QString sample = reader_.refining() ? QStringLiteral(", refining...")
                           : r.exact          ? QString()
                                              : QStringLiteral(", a sample");
    // The row is checked against the present reduction because a new range may have fewer rows
    // than the one in which it was chosen. The text for the whole range is then shown instead.
    if (cursorRow_ >= 0 && static_cast<std::size_t>(cursorRow_) < r.reduction.rows) {
        // The keyboard's row: its records and the time of its first.
        const std::size_t row = r.reduction.rows - 1 - static_cast<std::size_t>(cursorRow_);
        const std::uint64_t first = r.reduction.rowStart[row];
        // rowStart has one entry beyond the last row, so the end can be read for the newest row
        // too. The end is exclusive and records are numbered from 1 for the user: 9 and 12 read
        // "records 10 to 12".
        const std::uint64_t end = r.reduction.rowStart[row + 1];
        QString records = end - first > 1 ? QStringLiteral("records ") + c.toString(qulonglong(first + 1)) +
                                                QStringLiteral(" to ") + c.toString(qulonglong(end))
                                          : QStringLiteral("record ") + c.toString(qulonglong(first + 1));
        status_->setText(QFileInfo(QString::fromStdString(r.path)).fileName() + QStringLiteral(": ") + records +
                         QStringLiteral(" of ") + c.toString(qulonglong(r.total)) + QStringLiteral(" at ") +
                         QString::fromStdString(timeLabel(r.reduction.rowTimes[row])) + sample);
        return;
    }
    status_->setText(QFileInfo(QString::fromStdString(r.path)).fileName() + QStringLiteral(": records ") +
                     c.toString(qulonglong(r.first + 1)) + QStringLiteral(" to ") + c.toString(qulonglong(r.last)) +
                     QStringLiteral(" of ") + c.toString(qulonglong(r.total)) + sample);
}

void WaterfallWindow::updateButtons() {
    const bool recording = showingRecording();
    // Also enabled while a recording is still being read over the live picture, when pressing it
    // cancels the reading.
    liveButton_->setEnabled(recording || reader_.reducing());
    for (QPushButton* button : {earlier_, later_, zoomIn_, zoomOut_}) button->setEnabled(recording);
}

// --- What the picture shows -------------------------------------------------------------

int WaterfallWindow::pictureRows() const { return view_->rowsArea().height(); }

SweepAxis WaterfallWindow::pictureAxis() const {
    if (showingRecording()) {
        // A recording is drawn on the axis of its newest settings shown.
        const std::vector<SettingsChange>& changes = reader_.shown()->reduction.changes;
        return changes.empty() ? SweepAxis {} : changes.back().settings.axis();
    }
    return services_.displayAxis ? services_.displayAxis() : SweepAxis {};
}

// Fills the image from the newest row down. When live, the image may be just the few new rows, as
// the ring is read from row 0. For a recording its height must be the whole picture's, since the
// rows are spread over it. The pixels are addressed as one block of 32-bit values without gaps
// between lines.
void WaterfallWindow::paintRowsInto(QImage& image, const SweepAxis& axis) const {
    const WaterfallPalette palette(topDbm(), depthDb());
    auto* bits = reinterpret_cast<Argb*>(image.bits());
    const auto columns = static_cast<std::size_t>(image.width());
    const std::span<Argb> pixels(bits, columns * static_cast<std::size_t>(image.height()));
    if (!showingRecording()) {
        paintWaterfall(ring_, 0, image.height(), axis, image.width(), palette, pixels);
        return;
    }
    const RecordReduction& reduction = reader_.shown()->reduction;
    const std::vector<SettingsChange>& changes = reduction.changes;
    // The mapping from points to columns depends only on the settings and the image, so it is kept
    // from line to line and made again only where the settings change.
    std::optional<ScanlineMap> map;
    std::size_t mapped = SIZE_MAX;
    for (int y = 0; y < image.height(); ++y) {
        const std::span<Argb> line = pixels.subspan(static_cast<std::size_t>(y) * columns, columns);
        const std::optional<std::size_t> top = recordingRowAt(y, image.height());
        if (!top || changes.empty()) {
            std::fill(line.begin(), line.end(), palette.background());
            continue;
        }
        const std::size_t row = reduction.rows - 1 - *top;
        // The settings of the last change at or before this row.
        const auto after = std::upper_bound(changes.begin(), changes.end(), row,
                                            [](std::size_t r, const SettingsChange& c) { return r < c.row; });
        // With changes at rows 0 and 50, row 49 takes the first and row 50 the second. A row
        // before the first change takes the first as well, so the index never goes below zero.
        const std::size_t change = after == changes.begin() ? 0 : static_cast<std::size_t>(after - changes.begin()) - 1;
        if (change != mapped) {
            map.emplace(changes[change].settings.axis(), axis, image.width());
            mapped = change;
        }
        map->paint(std::span<const LevelCode, kWaterfallPoints>(reduction.row(row).data(), kWaterfallPoints), palette,
                   line);
    }
}

// Collects one time per pixel row, newest first, and works out the label interval from their
// average distance.
std::vector<WaterfallMark> WaterfallWindow::pictureTimeMarks(int rows) const {
    std::vector<double> times;
    if (showingRecording()) {
        const RecordReduction& reduction = reader_.shown()->reduction;
        for (int y = 0; y < rows; ++y) {
            const std::optional<std::size_t> top = recordingRowAt(y, rows);
            if (!top) break;
            times.push_back(reduction.rowTimes[reduction.rows - 1 - *top]);
        }
    } else {
        const std::size_t shown = std::min(ring_.size(), static_cast<std::size_t>(std::max(rows, 0)));
        for (std::size_t y = 0; y < shown; ++y) times.push_back(ring_.row(y).timeStamp);
    }
    // A distance between rows needs two times; with fewer there are no labels, and the division
    // below would be by zero.
    if (times.size() < 2) return {};
    // Time stamps count in days. A difference of 0.01 days over 433 rows is 864 s / 432 = 2 s a
    // row; labels then need 80 s between them and get 120.
    const double secondsPerRow = (times.front() - times.back()) * 86400.0 / double(times.size() - 1);
    return timeMarks(times, labelInterval(secondsPerRow));
}

std::vector<WaterfallMark> WaterfallWindow::pictureBandMarks(int rows) const {
    if (!showingRecording()) return bandMarks(ring_, 0, rows);
    std::vector<WaterfallMark> marks;
    const RecordReduction& reduction = reader_.shown()->reduction;
    const std::vector<SettingsChange>& changes = reduction.changes;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        // A change beyond the last row of the reduction has no place in the picture.
        if (changes[k].row >= reduction.rows) continue;
        // The bottom pixel row of the change's row.
        const int y = recordingPixelOf(reduction.rows - changes[k].row, rows) - 1;
        if (y >= rows) continue;
        // The first change has nothing before it to compare with, so its settings are given in
        // full; later ones name the difference from the one before.
        marks.push_back({y, k == 0 ? describeSettings(changes[k].settings)
                                   : describeChange(changes[k - 1].settings, changes[k].settings)});
    }
    return marks;
}

void WaterfallWindow::setColourRange(int topDbm, int depthDb) {
    // From here on neither a live sweep nor a recording moves the top to its reference level.
    rangeSet_ = true;
    applyRange(topDbm, depthDb);
}

int WaterfallWindow::topDbm() const { return top_->value(); }
int WaterfallWindow::depthDb() const { return depth_->value(); }

const QImage& WaterfallWindow::rowsImage() const { return view_->rowsImage(); }
QRect WaterfallWindow::rowsArea() const { return view_->rowsArea(); }

void WaterfallWindow::applyRange(int topDbm, int depthDb) {
    // Blocked so that setting the boxes does not reach rangeEdited, which would take the values
    // for the user's own and set rangeSet_. It also makes one signal and one repaint of a change
    // to both boxes.
    const QSignalBlocker blockTop(top_);
    const QSignalBlocker blockDepth(depth_);
    // Compared before the boxes are set, as afterwards the old values are gone.
    const bool changed = top_->value() != topDbm || depth_->value() != depthDb;
    top_->setValue(topDbm);
    depth_->setValue(depthDb);
    if (!changed) return;
    view_->invalidate();
    emit colourRangeChanged();
}

// Reached only through the boxes themselves, since applyRange blocks their signals. That is why a
// change here counts as the user's choice.
void WaterfallWindow::rangeEdited() {
    rangeSet_ = true;
    view_->invalidate();
    emit colourRangeChanged();
}

}  // namespace rva::panel
