#include "waterfall_view.h"

#include "waterfall_window.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <utility>

namespace rva::panel {

namespace {

// The frame of the picture: time labels at the left, the legend at the
// right, the start and stop frequencies below.
constexpr int kTimeMargin = 64;
constexpr int kLegendMargin = 72;
constexpr int kAxisMargin = 18;
constexpr int kLegendBarWidth = 14;

QString mhzText(double mhz) { return QLocale::c().toString(mhz, 'f', 3) + QStringLiteral(" MHz"); }

}  // namespace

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

void WaterfallView::rowAdded() {
    ++addedRows_;
    update();
}

void WaterfallView::setColumnGuide(ColumnGuide guide) {
    guide_ = std::move(guide);
    invalidate();
}

bool WaterfallView::guided() const {
    if (!guide_) return false;
    const auto columns = guide_();
    return columns && columns->first >= 0 && columns->second <= width() && columns->second - columns->first >= 10;
}

QRect WaterfallView::rowsArea() const {
    const int rowsHeight = std::max(1, height() - kAxisMargin);
    if (guided()) {
        const auto [left, right] = *guide_();
        return QRect(left, 0, right - left, rowsHeight);
    }
    return QRect(kTimeMargin, 0, std::max(1, width() - kTimeMargin - kLegendMargin), rowsHeight);
}

void WaterfallView::resizeEvent(QResizeEvent* event) {
    stale_ = true;
    if (window_.resized_) window_.resized_->start();
    QWidget::resizeEvent(event);
}

void WaterfallView::paintRows() {
    const QRect area = rowsArea();
    const SweepAxis axis = window_.pictureAxis();
    const bool sameFrame = rows_.size() == area.size() && axis == paintedAxis_;
    const int added = std::exchange(addedRows_, 0);
    if (!stale_ && sameFrame && added == 0) return;
    // On the graticule's frequencies: point n in the column under x = n.
    const SweepAxis columns = graticuleAxis(axis);
    if (!stale_ && sameFrame && added < rows_.height()) {
        // The rows move down by the rows added, and only these are painted:
        // a sweep costs one row, not the whole picture.
        const auto lineBytes = static_cast<std::size_t>(rows_.bytesPerLine());
        uchar* bits = rows_.bits();
        std::memmove(bits + static_cast<std::size_t>(added) * lineBytes, bits,
                     static_cast<std::size_t>(rows_.height() - added) * lineBytes);
        QImage top(rows_.width(), added, rows_.format());
        window_.paintRowsInto(top, columns);
        for (int y = 0; y < added; ++y) std::memcpy(rows_.scanLine(y), top.constScanLine(y), lineBytes);
        return;
    }
    // Opaque pixels: drawn onto the window's backing store as they are.
    if (rows_.size() != area.size()) rows_ = QImage(area.size(), QImage::Format_RGB32);
    window_.paintRowsInto(rows_, columns);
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

    // Time labels, each at the row where its time was passed; "hh:mm"
    // where the margin is too narrow for the seconds.
    painter.setPen(ink);
    const int timeWidth = area.left() - 6;
    const bool seconds = metrics.horizontalAdvance(QStringLiteral("00:00:00")) <= timeWidth;
    const bool minutes = metrics.horizontalAdvance(QStringLiteral("00:00")) <= timeWidth;
    for (const WaterfallMark& mark : window_.pictureTimeMarks(area.height())) {
        const int y = area.top() + mark.y;
        painter.drawLine(area.left() - 4, y, area.left() - 1, y);
        if (!minutes) continue;
        const QString text = QString::fromStdString(mark.text);
        painter.drawText(QRect(0, labelTop(y), timeWidth, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         seconds ? text : text.left(5));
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
        // The frequencies of the first and the last column's points, 0 and
        // 498, as the display's Start and Stop name them.
        const SweepAxis columns = graticuleAxis(paintedAxis_);
        const double perPoint = (columns.stopMHz - columns.startMHz) / kPictureEndX;
        painter.drawText(below, Qt::AlignLeft | Qt::AlignVCenter, mhzText(columns.startMHz));
        painter.drawText(below, Qt::AlignRight | Qt::AlignVCenter, mhzText(columns.stopMHz - perPoint));
    } else {
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Zero span: time"));
    }

    // The legend: the colour map from the top of the range down, with its
    // levels every 10 dB (every 20 dB for a range over 80 dB).
    // The bar is made again only when its height changes: drawn line by
    // line at every row's paint, it cost more than the rows themselves.
    // Beside the graticule there is room for the bar alone: the levels at
    // its ends are the Top and Depth boxes above.
    const int beside = width() - area.right() - 1;
    const bool labelled = beside >= kLegendMargin;
    const int barWidth = labelled ? kLegendBarWidth : std::min(kLegendBarWidth, beside - 6);
    if (barWidth < 3) return;
    const QRect legend(area.right() + (labelled ? 8 : 4), area.top(), barWidth, area.height());
    if (legendBar_.size() != legend.size()) {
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
    if (!labelled) return;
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
