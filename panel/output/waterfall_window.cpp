#include "waterfall_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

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

WaterfallWindow::WaterfallWindow(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("frmWaterfall"));
    setWindowTitle(QStringLiteral("Waterfall"));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);

    auto* topLabel = new QLabel(QStringLiteral("&Top:"), this);
    topLabel->setObjectName(QStringLiteral("lblWaterfallTop"));
    top_ = makeRangeBox(QStringLiteral("spnWaterfallTop"), kTopFloorDbm, kTopCeilingDbm, -30, QStringLiteral(" dBm"),
                        this);
    top_->setAccessibleName(QStringLiteral("Top"));
    topLabel->setBuddy(top_);
    auto* depthLabel = new QLabel(QStringLiteral("&Depth:"), this);
    depthLabel->setObjectName(QStringLiteral("lblWaterfallDepth"));
    depth_ = makeRangeBox(QStringLiteral("spnWaterfallDepth"), kLeastDepthDb, kMostDepthDb,
                          static_cast<int>(kDefaultDepthDb), QStringLiteral(" dB"), this);
    depth_->setAccessibleName(QStringLiteral("Depth"));
    depthLabel->setBuddy(depth_);
    bar->addWidget(topLabel);
    bar->addWidget(top_);
    bar->addWidget(depthLabel);
    bar->addWidget(depth_);
    bar->addStretch(1);

    // What the window shows; read out as it stands (plain text, no fixed
    // name), so that a screen reader hears each new text.
    status_ = new QLabel(QStringLiteral("Live"), this);
    status_->setObjectName(QStringLiteral("lblWaterfallStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setAccessibleDescription(QStringLiteral("Waterfall source"));
    bar->addWidget(status_);

    view_ = new WaterfallView(*this, this);
    layout->addWidget(view_, 1);

    connect(top_, &QSpinBox::valueChanged, this, [this] { rangeEdited(); });
    connect(depth_, &QSpinBox::valueChanged, this, [this] { rangeEdited(); });
    resize(640, 420);
}

WaterfallWindow::~WaterfallWindow() = default;

void WaterfallWindow::addSweep(const Trace& counts, double timeStamp, const SweepSettings& settings) {
    ring_.push(counts, timeStamp, settings);
    if (!rangeSet_ && settings.refLevelDbm != top_->value()) applyRange(settings.refLevelDbm, depth_->value());
    view_->invalidate();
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
    QWidget::resizeEvent(event);
}

void WaterfallView::paintRows() {
    const QRect area = rowsArea();
    const SweepAxis axis = window_.services_.displayAxis ? window_.services_.displayAxis() : SweepAxis {};
    if (!stale_ && rows_.size() == area.size() && axis.startMHz == paintedAxis_.startMHz &&
        axis.stopMHz == paintedAxis_.stopMHz)
        return;
    if (rows_.size() != area.size()) rows_ = QImage(area.size(), QImage::Format_ARGB32);
    const WaterfallPalette palette(window_.topDbm(), window_.depthDb());
    auto* bits = reinterpret_cast<Argb*>(rows_.bits());
    const auto count = static_cast<std::size_t>(rows_.width()) * static_cast<std::size_t>(rows_.height());
    paintWaterfall(window_.ring(), 0, rows_.height(), axis, rows_.width(), palette, std::span<Argb>(bits, count));
    paintedAxis_ = axis;
    stale_ = false;
}

void WaterfallView::paintEvent(QPaintEvent*) {
    paintRows();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect area = rowsArea();
    painter.drawImage(area.topLeft(), rows_);
    const QFontMetrics metrics(font());
    const QColor ink = palette().windowText().color();

    // Time labels, each at the row where its time was passed.
    const WaterfallRing& ring = window_.ring();
    const int shown = static_cast<int>(std::min<std::size_t>(ring.size(), static_cast<std::size_t>(area.height())));
    if (shown > 1) {
        std::vector<double> times(static_cast<std::size_t>(shown));
        for (int y = 0; y < shown; ++y)
            times[static_cast<std::size_t>(y)] = ring.row(static_cast<std::size_t>(y)).timeStamp;
        const double secondsPerRow = (times.front() - times.back()) * 86400.0 / (shown - 1);
        painter.setPen(ink);
        for (const WaterfallMark& mark : timeMarks(times, labelInterval(secondsPerRow))) {
            const int y = area.top() + mark.y;
            painter.drawLine(area.left() - 4, y, area.left() - 1, y);
            painter.drawText(QRect(0, y - metrics.height() / 2, kTimeMargin - 6, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(mark.text));
        }
    }

    // Band separators along the bottom edge of each band's first row.
    for (const WaterfallMark& mark : bandMarks(ring, 0, area.height())) {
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
    const QRect legend(area.right() + 8, area.top(), kLegendBarWidth, area.height());
    const auto& colours = viridisColours();
    for (int y = 0; y < legend.height(); ++y) {
        const int index =
            legend.height() > 1 ? 255 - (y * 255 + (legend.height() - 1) / 2) / (legend.height() - 1) : 255;
        painter.setPen(QColor::fromRgb(colours[static_cast<std::size_t>(index)]));
        painter.drawLine(legend.left(), legend.top() + y, legend.right(), legend.top() + y);
    }
    painter.setPen(ink);
    painter.drawRect(legend.adjusted(0, 0, -1, -1));
    const int top = window_.topDbm();
    const int depth = window_.depthDb();
    const int step = depth > 80 ? 20 : 10;
    for (int level = 0; level <= depth; level += step) {
        const int y = legend.top() + static_cast<int>(std::lround(double(level) / depth * (legend.height() - 1)));
        painter.drawLine(legend.right() + 1, y, legend.right() + 3, y);
        painter.drawText(
            QRect(legend.right() + 5, y - metrics.height() / 2, kLegendMargin - kLegendBarWidth - 13, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QLocale::c().toString(top - level));
    }
    painter.drawText(QRect(legend.left(), area.bottom() + 2, kLegendMargin - 8, kAxisMargin - 2),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("dBm"));
}

}  // namespace rva::panel
