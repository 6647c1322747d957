#include "waterfall_window.h"

#include "disk_writer.h"
#include "file_io.h"
#include "sweep.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace rva::panel {
namespace {

// The frame of the picture: time labels at the left, the legend at the
// right, the start and stop frequencies below.
constexpr int kTimeMargin = 64;
constexpr int kLegendMargin = 72;
constexpr int kAxisMargin = 18;
constexpr int kLegendBarWidth = 14;
// Time labels at least this many pixel rows apart.
constexpr int kLeastLabelSpacing = 40;

constexpr int kTopFloorDbm = -110;
constexpr int kTopCeilingDbm = 30;
constexpr int kLeastDepthDb = 10;
constexpr int kMostDepthDb = 140;

QString mhzText(double mhz) { return QLocale::c().toString(mhz, 'f', 3) + QStringLiteral(" MHz"); }

// The label interval for rows `secondsPerRow` apart: the shortest of the
// round intervals that keeps the labels kLeastLabelSpacing rows apart.
int labelInterval(double secondsPerRow) {
    static constexpr std::array<int, 15> kIntervals {1,   2,   5,   10,   15,   30,   60,   120,
                                                     300, 600, 900, 1800, 3600, 7200, 21600};
    for (int interval : kIntervals)
        if (interval >= secondsPerRow * kLeastLabelSpacing) return interval;
    return kIntervals.back();
}

QPushButton* makeWaterfallButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// Runs `f` on the GUI thread; callable from any thread.
template <class F>
void postToGui(F f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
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
    box->setKeyboardTracking(false);
    return box;
}

}  // namespace

// A record file shown: its records (read by pread, from any thread), the
// range of them shown and their reduction to the picture's rows. The
// reduction threads only read `store`.
struct WaterfallWindow::Recording {
    std::shared_ptr<const RecordStore> store;
    std::string path;
    std::uint64_t total = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t rowsAsked = 0;
    RecordReduction reduction;
};

// A reduction under way on its thread.
struct WaterfallWindow::Job {
    std::atomic<bool> cancel {false};
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t rows = 0;
};

WaterfallWindow::WaterfallWindow(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("frmWaterfall"));
    setWindowTitle(QStringLiteral("Waterfall"));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);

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
    bar->addWidget(topLabel);
    bar->addWidget(top_);
    bar->addWidget(depthLabel);
    bar->addWidget(depth_);
    bar->addSpacing(12);

    // What the window shows; read out as it stands (plain text, no fixed
    // name), so that a screen reader hears each new text.
    status_ = new QLabel(QStringLiteral("Live"), this);
    status_->setObjectName(QStringLiteral("lblWaterfallStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setAccessibleDescription(QStringLiteral("Waterfall source"));
    // It takes the rest of the line: a file's name and its records fit.
    bar->addWidget(status_, 1);

    // A recording: open it, move through it, go back to live.
    auto* recordingBar = new QHBoxLayout;
    layout->addLayout(recordingBar);
    open_ = makeWaterfallButton(QStringLiteral("cmdWaterfallOpen"), QStringLiteral("&Open recording..."), this);
    liveButton_ = makeWaterfallButton(QStringLiteral("cmdWaterfallLive"), QStringLiteral("&Live"), this);
    earlier_ = makeWaterfallButton(QStringLiteral("cmdWaterfallEarlier"), QStringLiteral("Ea&rlier"), this);
    later_ = makeWaterfallButton(QStringLiteral("cmdWaterfallLater"), QStringLiteral("La&ter"), this);
    zoomIn_ = makeWaterfallButton(QStringLiteral("cmdWaterfallZoomIn"), QStringLiteral("&Zoom in"), this);
    zoomOut_ = makeWaterfallButton(QStringLiteral("cmdWaterfallZoomOut"), QStringLiteral("Zoo&m out"), this);
    save_ = makeWaterfallButton(QStringLiteral("cmdWaterfallSave"), QStringLiteral("Sa&ve picture..."), this);
    for (QPushButton* button : {open_, liveButton_, earlier_, later_, zoomIn_, zoomOut_, save_})
        recordingBar->addWidget(button);
    recordingBar->addStretch(1);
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
    open_->setEnabled(services_.presenter != nullptr);
    save_->setEnabled(services_.presenter != nullptr && services_.writer != nullptr);

    view_ = new WaterfallView(*this, this);
    layout->addWidget(view_, 1);

    // A new size of a recording's picture is reduced again once the
    // resizing has stopped.
    resized_ = new QTimer(this);
    resized_->setSingleShot(true);
    resized_->setInterval(250);
    connect(resized_, &QTimer::timeout, this, [this] {
        if (showingRecording() && recording_->rowsAsked != static_cast<std::size_t>(pictureRows()))
            startReduction(recording_, recording_->first, recording_->last, {});
    });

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

WaterfallWindow::~WaterfallWindow() {
    // A reduction under way stops at its next batch of records; cancelled
    // ones already have.
    if (job_) job_->cancel = true;
    workers_.joinAll();
}

void WaterfallWindow::addSweep(const Trace& counts, double timeStamp, const SweepSettings& settings) {
    ring_.push(counts, timeStamp, settings);
    if (!rangeSet_ && settings.refLevelDbm != top_->value()) applyRange(settings.refLevelDbm, depth_->value());
    if (live_) view_->invalidate();
}

// --- A recording --------------------------------------------------------------------------

void WaterfallWindow::openRecording() {
    if (!services_.presenter) return;
    const std::optional<std::string> path =
        services_.presenter->openFile("Open recording", services_.startFolder, {{"Trace Record(*.spf)", "*.spf"}});
    if (path) openRecordingFile(*path);
}

void WaterfallWindow::openRecordingFile(const std::string& path) { startReduction(nullptr, 0, UINT64_MAX, path); }

void WaterfallWindow::showRecordRange(std::uint64_t first, std::uint64_t last) {
    if (!recording_) return;
    last = std::min(last, recording_->total);
    if (first >= last) return;
    startReduction(recording_, first, last, {});
}

std::uint64_t WaterfallWindow::firstRecord() const { return recording_ ? recording_->first : 0; }
std::uint64_t WaterfallWindow::endRecord() const { return recording_ ? recording_->last : 0; }
std::uint64_t WaterfallWindow::recordCount() const { return recording_ ? recording_->total : 0; }

void WaterfallWindow::zoom(double factor, double anchor) {
    if (!showingRecording()) return;
    const Recording& r = *recording_;
    const double span = double(r.last - r.first);
    const double least = double(std::min<std::uint64_t>(r.total, 2));
    const double newSpan = std::clamp(std::round(span * factor), least, double(r.total));
    const double at = double(r.first) + anchor * span;
    const double first = std::clamp(std::round(at - anchor * newSpan), 0.0, double(r.total) - newSpan);
    const auto newFirst = static_cast<std::uint64_t>(first);
    const auto newLast = newFirst + static_cast<std::uint64_t>(newSpan);
    if (newFirst != r.first || newLast != r.last) showRecordRange(newFirst, newLast);
}

void WaterfallWindow::scroll(int steps) {
    if (!showingRecording() || steps == 0) return;
    const Recording& r = *recording_;
    const std::uint64_t span = r.last - r.first;
    const std::int64_t step = std::max<std::int64_t>(1, static_cast<std::int64_t>(span / 10));
    const std::int64_t first = std::clamp<std::int64_t>(static_cast<std::int64_t>(r.first) + step * steps, 0,
                                                        static_cast<std::int64_t>(r.total - span));
    if (static_cast<std::uint64_t>(first) != r.first)
        showRecordRange(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(first) + span);
}

void WaterfallWindow::showLive() {
    cancelReduction();
    live_ = true;
    cursorRow_ = -1;
    view_->invalidate();
    showStatus();
    updateButtons();
    emit liveShown();
}

void WaterfallWindow::cancelReduction() {
    if (!job_) return;
    job_->cancel = true;
    job_.reset();
    progress_->hide();
    cancel_->hide();
    showStatus();
    updateButtons();
    emit reductionEnded();
}

void WaterfallWindow::startReduction(std::shared_ptr<Recording> recording, std::uint64_t first, std::uint64_t last,
                                     const std::string& openPath) {
    if (job_) job_->cancel = true;
    auto job = std::make_shared<Job>();
    job->first = first;
    job->last = last;
    job->rows = static_cast<std::size_t>(std::max(1, pictureRows()));
    job_ = job;
    progress_->setValue(0);
    progress_->show();
    cancel_->show();
    status_->setText(QStringLiteral("Reading ") +
                     QFileInfo(QString::fromStdString(recording ? recording->path : openPath)).fileName() +
                     QStringLiteral("..."));
    updateButtons();

    QPointer<WaterfallWindow> guard(this);
    workers_.start([guard, job, recording, openPath] {
        std::shared_ptr<Recording> shown = recording;
        auto reduction = std::make_shared<RecordReduction>();
        std::string error;
        if (!shown) {
            RecordOpenResult opened = openRecordFile(openPath);
            if (opened.status != RecordLoadStatus::Loaded) {
                error = opened.error;
            } else {
                auto store = std::make_shared<RecordStore>();
                store->useFile(std::move(opened.fd), openPath);
                shown = std::make_shared<Recording>();
                shown->total = store->size();
                shown->store = std::move(store);
                shown->path = openPath;
                job->last = std::min(job->last, shown->total);
                if (shown->total == 0) error = openPath + ": the file holds no records";
            }
        }
        if (error.empty()) {
            *reduction = reduceRecords(
                *shown->store, job->first, job->last, job->rows,
                [guard, job](std::uint64_t done, std::uint64_t total) {
                    postToGui([guard, job, done, total] {
                        if (guard) guard->reductionProgress(job, done, total);
                    });
                },
                &job->cancel);
            error = reduction->error;
        }
        postToGui([guard, job, shown, reduction, error] {
            if (guard) guard->reductionDone(job, shown, std::move(*reduction), error);
        });
    });
}

void WaterfallWindow::reductionProgress(const std::shared_ptr<Job>& job, std::uint64_t done, std::uint64_t total) {
    if (job != job_ || total == 0) return;
    progress_->setValue(static_cast<int>(done * 1000 / total));
}

void WaterfallWindow::reductionDone(const std::shared_ptr<Job>& job, std::shared_ptr<Recording> recording,
                                    RecordReduction reduction, std::string error) {
    // Cancelled, or a newer range asked for meanwhile.
    if (job != job_) return;
    job_.reset();
    progress_->hide();
    cancel_->hide();
    if (recording && !reduction.cancelled && reduction.rows > 0) {
        // Until the user sets a range, the top follows the reference level:
        // a recording's, the newest shown.
        if (!rangeSet_ && !reduction.changes.empty())
            applyRange(reduction.changes.back().settings.refLevelDbm, depth_->value());
        recording->first = job->first;
        recording->last = job->last;
        recording->rowsAsked = job->rows;
        recording->reduction = std::move(reduction);
        recording_ = std::move(recording);
        live_ = false;
        cursorRow_ = -1;
        view_->invalidate();
    }
    showStatus();
    updateButtons();
    if (!error.empty() && services_.presenter) services_.presenter->message(error, "Waterfall");
    emit reductionEnded();
}

std::optional<std::uint64_t> WaterfallWindow::recordAtRow(int y) const {
    if (!showingRecording()) return std::nullopt;
    const RecordReduction& reduction = recording_->reduction;
    const std::optional<std::size_t> top = recordingRowAt(y, pictureRows());
    if (!top) return std::nullopt;
    return reduction.rowStart[reduction.rows - 1 - *top];
}

std::optional<std::size_t> WaterfallWindow::recordingRowAt(int y, int height) const {
    if (!showingRecording() || y < 0 || height <= 0) return std::nullopt;
    const std::size_t rows = recording_->reduction.rows;
    const auto h = static_cast<std::size_t>(height);
    const std::size_t top = rows < h ? static_cast<std::size_t>(y) * rows / h : static_cast<std::size_t>(y);
    if (top >= rows) return std::nullopt;
    return top;
}

int WaterfallWindow::recordingPixelOf(std::size_t row, int height) const {
    const std::size_t rows = showingRecording() ? recording_->reduction.rows : 0;
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    if (rows == 0 || rows >= h) return static_cast<int>(row);
    // The first y with y x rows / h >= row.
    return static_cast<int>((row * h + rows - 1) / rows);
}

int WaterfallWindow::cursorPixel() const {
    if (cursorRow_ < 0) return -1;
    const auto row = static_cast<std::size_t>(cursorRow_);
    const int height = pictureRows();
    return (recordingPixelOf(row, height) + recordingPixelOf(row + 1, height) - 1) / 2;
}

void WaterfallWindow::pickRow(int y) {
    const std::optional<std::uint64_t> index = recordAtRow(y);
    if (!index) return;
    QPointer<WaterfallWindow> guard(this);
    workers_.start([guard, store = recording_->store, index = *index] {
        const TraceRecord record = (*store)[static_cast<std::size_t>(index)];
        postToGui([guard, record] {
            if (guard) emit guard->recordPicked(record);
        });
    });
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
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".png";
    // Encoded here, from the picture on screen; only the writing waits on
    // the disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture().save(&buffer, "PNG");
    auto error = std::make_shared<std::string>();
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
    const int last = static_cast<int>(recording_->reduction.rows) - 1;
    if (last < 0) return;
    cursorRow_ = cursorRow_ < 0 ? 0 : std::clamp(cursorRow_ + rows, 0, last);
    showStatus();
    view_->update();
}

void WaterfallWindow::showStatus() {
    if (job_) return;
    if (!showingRecording()) {
        status_->setText(QStringLiteral("Live"));
        return;
    }
    const QLocale c = QLocale::c();
    const Recording& r = *recording_;
    if (cursorRow_ >= 0 && static_cast<std::size_t>(cursorRow_) < r.reduction.rows) {
        // The keyboard's row: its records and the time of its first.
        const std::size_t row = r.reduction.rows - 1 - static_cast<std::size_t>(cursorRow_);
        const std::uint64_t first = r.reduction.rowStart[row];
        const std::uint64_t end = r.reduction.rowStart[row + 1];
        QString records = end - first > 1 ? QStringLiteral("records ") + c.toString(qulonglong(first + 1)) +
                                                QStringLiteral(" to ") + c.toString(qulonglong(end))
                                          : QStringLiteral("record ") + c.toString(qulonglong(first + 1));
        status_->setText(QFileInfo(QString::fromStdString(r.path)).fileName() + QStringLiteral(": ") + records +
                         QStringLiteral(" of ") + c.toString(qulonglong(r.total)) + QStringLiteral(" at ") +
                         QString::fromStdString(timeLabel(r.reduction.rowTimes[row])));
        return;
    }
    status_->setText(QFileInfo(QString::fromStdString(r.path)).fileName() + QStringLiteral(": records ") +
                     c.toString(qulonglong(r.first + 1)) + QStringLiteral(" to ") + c.toString(qulonglong(r.last)) +
                     QStringLiteral(" of ") + c.toString(qulonglong(r.total)));
}

void WaterfallWindow::updateButtons() {
    const bool recording = showingRecording();
    liveButton_->setEnabled(recording || job_ != nullptr);
    for (QPushButton* button : {earlier_, later_, zoomIn_, zoomOut_}) button->setEnabled(recording);
}

// --- What the picture shows -------------------------------------------------------------

int WaterfallWindow::pictureRows() const { return view_->rowsArea().height(); }

SweepAxis WaterfallWindow::pictureAxis() const {
    if (showingRecording()) {
        // A recording is drawn on the axis of its newest settings shown.
        const std::vector<SettingsChange>& changes = recording_->reduction.changes;
        return changes.empty() ? SweepAxis {} : sweepAxis(changes.back().settings);
    }
    return services_.displayAxis ? services_.displayAxis() : SweepAxis {};
}

void WaterfallWindow::paintRowsInto(QImage& image, const SweepAxis& axis) const {
    const WaterfallPalette palette(topDbm(), depthDb());
    auto* bits = reinterpret_cast<Argb*>(image.bits());
    const auto columns = static_cast<std::size_t>(image.width());
    const std::span<Argb> pixels(bits, columns * static_cast<std::size_t>(image.height()));
    if (!showingRecording()) {
        paintWaterfall(ring_, 0, image.height(), axis, image.width(), palette, pixels);
        return;
    }
    const RecordReduction& reduction = recording_->reduction;
    const std::vector<SettingsChange>& changes = reduction.changes;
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
        const std::size_t change = after == changes.begin() ? 0 : static_cast<std::size_t>(after - changes.begin()) - 1;
        if (change != mapped) {
            map.emplace(sweepAxis(changes[change].settings), axis, image.width());
            mapped = change;
        }
        map->paint(std::span<const LevelCode, kWaterfallPoints>(reduction.row(row).data(), kWaterfallPoints), palette,
                   line);
    }
}

std::vector<WaterfallMark> WaterfallWindow::pictureTimeMarks(int rows) const {
    std::vector<double> times;
    if (showingRecording()) {
        const RecordReduction& reduction = recording_->reduction;
        for (int y = 0; y < rows; ++y) {
            const std::optional<std::size_t> top = recordingRowAt(y, rows);
            if (!top) break;
            times.push_back(reduction.rowTimes[reduction.rows - 1 - *top]);
        }
    } else {
        const std::size_t shown = std::min(ring_.size(), static_cast<std::size_t>(std::max(rows, 0)));
        for (std::size_t y = 0; y < shown; ++y) times.push_back(ring_.row(y).timeStamp);
    }
    if (times.size() < 2) return {};
    const double secondsPerRow = (times.front() - times.back()) * 86400.0 / double(times.size() - 1);
    return timeMarks(times, labelInterval(secondsPerRow));
}

std::vector<WaterfallMark> WaterfallWindow::pictureBandMarks(int rows) const {
    if (!showingRecording()) return bandMarks(ring_, 0, rows);
    std::vector<WaterfallMark> marks;
    const RecordReduction& reduction = recording_->reduction;
    const std::vector<SettingsChange>& changes = reduction.changes;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        if (changes[k].row >= reduction.rows) continue;
        // The bottom pixel row of the change's row.
        const int y = recordingPixelOf(reduction.rows - changes[k].row, rows) - 1;
        if (y >= rows) continue;
        marks.push_back({y, k == 0 ? describeSettings(changes[k].settings)
                                   : describeChange(changes[k - 1].settings, changes[k].settings)});
    }
    return marks;
}

void WaterfallWindow::setColourRange(int topDbm, int depthDb) {
    rangeSet_ = true;
    applyRange(topDbm, depthDb);
}

int WaterfallWindow::topDbm() const { return top_->value(); }
int WaterfallWindow::depthDb() const { return depth_->value(); }

const QImage& WaterfallWindow::rowsImage() const { return view_->rowsImage(); }
QRect WaterfallWindow::rowsArea() const { return view_->rowsArea(); }

void WaterfallWindow::applyRange(int topDbm, int depthDb) {
    const QSignalBlocker blockTop(top_);
    const QSignalBlocker blockDepth(depth_);
    const bool changed = top_->value() != topDbm || depth_->value() != depthDb;
    top_->setValue(topDbm);
    depth_->setValue(depthDb);
    if (!changed) return;
    view_->invalidate();
    emit colourRangeChanged();
}

void WaterfallWindow::rangeEdited() {
    rangeSet_ = true;
    view_->invalidate();
    emit colourRangeChanged();
}

// --- The picture ------------------------------------------------------------------------

WaterfallView::WaterfallView(WaterfallWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("picWaterfall"));
    setAccessibleName(QStringLiteral("Waterfall picture"));
    setAccessibleDescription(
        QStringLiteral("In a recording: Up and Down choose a row, Enter shows its record, Page Up and Page Down "
                       "move in time, plus and minus zoom"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kTimeMargin + kLegendMargin + 100, kAxisMargin + 60);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaterfallView::invalidate() {
    stale_ = true;
    update();
}

QRect WaterfallView::rowsArea() const {
    return QRect(kTimeMargin, 0, std::max(1, width() - kTimeMargin - kLegendMargin),
                 std::max(1, height() - kAxisMargin));
}

void WaterfallView::resizeEvent(QResizeEvent* event) {
    stale_ = true;
    if (window_.resized_) window_.resized_->start();
    QWidget::resizeEvent(event);
}

void WaterfallView::paintRows() {
    const QRect area = rowsArea();
    const SweepAxis axis = window_.pictureAxis();
    if (!stale_ && rows_.size() == area.size() && axis.startMHz == paintedAxis_.startMHz &&
        axis.stopMHz == paintedAxis_.stopMHz)
        return;
    if (rows_.size() != area.size()) rows_ = QImage(area.size(), QImage::Format_ARGB32);
    window_.paintRowsInto(rows_, axis);
    paintedAxis_ = axis;
    stale_ = false;
}

void WaterfallView::mousePressEvent(QMouseEvent* event) {
    const QRect area = rowsArea();
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && area.contains(at)) window_.pickRow(at.y() - area.top());
    QWidget::mousePressEvent(event);
}

void WaterfallView::keyPressEvent(QKeyEvent* event) {
    if (!window_.showingRecording()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        window_.moveCursor(-1);
        break;
    case Qt::Key_Down:
        window_.moveCursor(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        window_.pickRow(window_.cursorPixel());
        break;
    case Qt::Key_PageUp:
        window_.scroll(1);
        break;
    case Qt::Key_PageDown:
        window_.scroll(-1);
        break;
    case Qt::Key_Plus:
        window_.zoom(0.5);
        break;
    case Qt::Key_Minus:
        window_.zoom(2);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void WaterfallView::wheelEvent(QWheelEvent* event) {
    if (!window_.showingRecording()) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    const int steps = delta == 0 ? 0 : (std::abs(delta) < 120 ? (delta > 0 ? 1 : -1) : delta / 120);
    if (event->modifiers() & Qt::ControlModifier) {
        const QRect area = rowsArea();
        const double fromTop =
            std::clamp(double(event->position().y() - area.top()) / std::max(1, area.height()), 0.0, 1.0);
        window_.zoom(std::pow(0.5, steps), 1.0 - fromTop);
    } else {
        window_.scroll(steps);
    }
    event->accept();
}

void WaterfallView::paintEvent(QPaintEvent*) {
    paintRows();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect area = rowsArea();
    painter.drawImage(area.topLeft(), rows_);
    const QFontMetrics metrics(font());
    const QColor ink = palette().windowText().color();
    // A label centred on its row, kept whole at the picture's edges.
    auto labelTop = [&](int y) {
        return std::clamp(y - metrics.height() / 2, 0, std::max(0, height() - metrics.height()));
    };

    // Time labels, each at the row where its time was passed.
    painter.setPen(ink);
    for (const WaterfallMark& mark : window_.pictureTimeMarks(area.height())) {
        const int y = area.top() + mark.y;
        painter.drawLine(area.left() - 4, y, area.left() - 1, y);
        painter.drawText(QRect(0, labelTop(y), kTimeMargin - 6, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(mark.text));
    }

    // Band separators along the bottom edge of each band's first row.
    for (const WaterfallMark& mark : window_.pictureBandMarks(area.height())) {
        const int y = area.top() + mark.y + 1;
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawLine(area.left(), y, area.right(), y);
        const QString text = QString::fromStdString(mark.text);
        const QRect box(area.left() + 4, y - metrics.height() - 1, metrics.horizontalAdvance(text) + 6,
                        metrics.height());
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, text);
    }

    // The keyboard's row, marked in the margin.
    if (window_.showingRecording() && window_.cursorRow() >= 0) {
        const int y = area.top() + window_.cursorPixel();
        const QPoint arrow[] = {{area.left() - 9, y - 4}, {area.left() - 2, y}, {area.left() - 9, y + 4}};
        painter.setPen(ink);
        painter.setBrush(ink);
        painter.drawPolygon(arrow, 3);
        painter.setBrush(Qt::NoBrush);
        if (hasFocus()) {
            painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter.drawRect(area.left(), y - 1, area.width() - 1, 2);
        }
    }

    // The display's frequencies below the rows.
    painter.setPen(ink);
    const QRect below(area.left(), area.bottom() + 2, area.width(), kAxisMargin - 2);
    if (!paintedAxis_.zeroWidth()) {
        painter.drawText(below, Qt::AlignLeft | Qt::AlignVCenter, mhzText(paintedAxis_.startMHz));
        painter.drawText(below, Qt::AlignRight | Qt::AlignVCenter, mhzText(paintedAxis_.stopMHz));
    } else {
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Zero span: time"));
    }

    // The legend: the colour map from the top of the range down, with its
    // levels every 10 dB (every 20 dB for a range over 80 dB).
    // The bar is made again only when its height changes: drawn line by
    // line at every row's paint, it cost more than the rows themselves.
    const QRect legend(area.right() + 8, area.top(), kLegendBarWidth, area.height());
    if (legendBar_.height() != legend.height()) {
        legendBar_ = QImage(legend.size(), QImage::Format_RGB32);
        const auto& colours = viridisColours();
        for (int y = 0; y < legend.height(); ++y) {
            const int index =
                legend.height() > 1 ? 255 - (y * 255 + (legend.height() - 1) / 2) / (legend.height() - 1) : 255;
            auto* line = reinterpret_cast<Argb*>(legendBar_.scanLine(y));
            std::fill(line, line + legend.width(), colours[static_cast<std::size_t>(index)]);
        }
    }
    painter.drawImage(legend.topLeft(), legendBar_);
    painter.setPen(ink);
    painter.drawRect(legend.adjusted(0, 0, -1, -1));
    const int top = window_.topDbm();
    const int depth = window_.depthDb();
    const int step = depth > 80 ? 20 : 10;
    for (int level = 0; level <= depth; level += step) {
        const int y = legend.top() + static_cast<int>(std::lround(double(level) / depth * (legend.height() - 1)));
        painter.drawLine(legend.right() + 1, y, legend.right() + 3, y);
        painter.drawText(QRect(legend.right() + 5, labelTop(y), kLegendMargin - kLegendBarWidth - 13, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QLocale::c().toString(top - level));
    }
    painter.drawText(QRect(legend.left(), area.bottom() + 2, kLegendMargin - 8, kAxisMargin - 2),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("dBm"));
}

}  // namespace rva::panel
