#include "display_window.h"

#include "display_view.h"
#include "drawing_list.h"
#include "qpainter_surface.h"
#include "screen_layer_cache.h"
#include "tee_surface.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace rva::panel {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr int kMarkerCount = 5;

// The marker pictures are sized in twips and keep that size at any window size.
constexpr double kMarkerWidthTwips = 200;
constexpr double kMarkerHeightTwips = 300;
constexpr double kMarkerFontPoints = 8.25;

// The first size of the window.
constexpr double kFirstWidthTwips = 8115;
constexpr double kFirstHeightTwips = 8310;

int twipsToPixels(double twips, int dpi) { return int(std::lround(twips * dpi / kTwipsPerInch)); }

// A window position as a widget coordinate. A picture raised off the scale
// stands tens of thousands of pixels above the window; keep it far away but
// inside the range of an int, and send a position that is not a number
// there too.
int toWidgetCoordinate(double pixel) {
    constexpr double kFar = 1e6;
    if (std::isnan(pixel)) return -int(kFar);
    return int(std::lround(std::clamp(pixel, -kFar, kFar)));
}

// Passes every call on to the picture's surface, when there is one, and to
// the list of what the picture holds, and keeps the texts drawn, for the
// summary of the screen.
class TextKeepingSurface : public TeeSurface {
public:
    // `picture` may be null: only the list is drawn.
    TextKeepingSurface(DrawSurface* picture, DrawingList& kept)
        : TeeSurface(picture ? TeeSurface(*picture, kept) : TeeSurface(kept)) {}

    void text(DisplayPoint topLeft, std::string_view utf8, Color color, double pointSize) override {
        texts.push_back({topLeft, std::string(utf8)});
        TeeSurface::text(topLeft, utf8, color, pointSize);
    }

    std::vector<ScreenText> texts;
};

// The window as a screen reader meets it: named "Display", and described by
// what the screen says at the moment it is asked.
class DisplayAccessible : public QAccessibleWidget {
public:
    explicit DisplayAccessible(DisplayWindow* window) : QAccessibleWidget(window) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) return static_cast<const DisplayWindow*>(widget())->screenDescription();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* makeDisplayAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(DisplayWindow::staticMetaObject.className())) return nullptr;
    auto* window = qobject_cast<DisplayWindow*>(object);
    return window ? new DisplayAccessible(window) : nullptr;
}

}  // namespace

struct DisplayWindow::Private {
    DrawScreen drawScreen;
    ScreenInputs screenInputs;
    DateClock now = dateValueNow;
    ScreenLayerCache layers;
    Color baseColor = kDefaultBaseColor;
    std::array<QLabel*, kMarkerCount> markers {};
    // What the last drawing said.
    ScreenSummary summary;
    // Every drawing call the picture holds since it was last filled.
    DrawingList drawing;

    // Inner size of the window at the last resize.
    double WindowWidthTwips = 0;
    double WindowHeightTwips = 0;
    // Mouse offset inside the picture being dragged, display units (y negative).
    float DragGrabX = 0;
    float DragGrabY = 0;

    // Working on the display.
    QAction* toCenter = nullptr;
    QAction* peakLeft = nullptr;
    QAction* peakRight = nullptr;
    QAction* peak = nullptr;
    QAction* setBand = nullptr;
    // Where the left button went down, while it is down; whether the
    // pointer has since moved far enough to drag a band, and where to.
    std::optional<QPointF> pressedAt;
    bool banding = false;
    QPointF bandTo;
    // Wheel angle not yet a whole notch (high-resolution wheels).
    int wheelRest = 0;
    QLabel* reading = nullptr;
    QTimer* readingThrottle = nullptr;
    QString pendingReading;
    // The reading on show: a new text is set (and read out) only when it
    // differs.
    QString shownReading;
    bool pendingReadingLeft = false;
    bool readingWaits = false;
};

DisplayWindow::DisplayWindow(MeasurementState& state, QWidget* parent)
    : QWidget(parent),
      d_(std::make_unique<Private>()),
      state_(state) {
    setObjectName(QStringLiteral("frmCRT"));
    setWindowTitle(tr("Display"));
    // The picture shows no text a screen reader could take: the window is
    // named, and its description is the summary of the annotations.
    static const bool describedByItsScreen = [] {
        QAccessible::installFactory(makeDisplayAccessible);
        return true;
    }();
    (void)describedByItsScreen;
    setAccessibleName(tr("Display"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    // The paint handler covers its whole area with the picture (or the
    // background colour before there is one): no fill beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBaseColor(d_->baseColor);
    resize(twipsToPixels(kFirstWidthTwips, logicalDpiX()), twipsToPixels(kFirstHeightTwips, logicalDpiY()));

    const QSize markerSize(twipsToPixels(kMarkerWidthTwips, logicalDpiX()),
                           twipsToPixels(kMarkerHeightTwips, logicalDpiY()));
    for (int i = 0; i < kMarkerCount; ++i) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("picMKR(%1)").arg(i));
        picture->setAccessibleName(tr("Marker %1").arg(i + 1));
        picture->setFixedSize(markerSize);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setMargin(0);
        picture->setAutoFillBackground(true);
        picture->installEventFilter(this);
        picture->hide();
        d_->markers[std::size_t(i)] = picture;
    }
    buildActions();
}

namespace {

// A press and a release further apart than this drag a band.
int bandStartPixels() { return std::max(3, QApplication::startDragDistance()); }

// The graticule in display units.
constexpr double kGraticuleTop = 1023;

double onTrace(double x) { return std::clamp(x, 0.0, double(kLastShownPoint)); }

}  // namespace

void DisplayWindow::buildActions() {
    // Keys are taken by keyPressEvent while the window has the focus; the
    // texts after the tab show them in the menu.
    auto add = [this](const char* name, QString text) {
        auto* action = new QAction(std::move(text), this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        return action;
    };
    d_->toCenter = add("mnuMarkerToCenter", {});
    d_->peakLeft = add("mnuPeakLeft", {});
    d_->peakRight = add("mnuPeakRight", {});
    d_->peak = add("mnuPeak", tr("Peak\tP"));
    d_->setBand = add("mnuSetBand", tr("Set band...\tB"));
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    connect(d_->toCenter, &QAction::triggered, this, &DisplayWindow::markerToCenterRequested);
    connect(d_->peakLeft, &QAction::triggered, this, [this] { emit nextPeakRequested(-1); });
    connect(d_->peakRight, &QAction::triggered, this, [this] { emit nextPeakRequested(+1); });
    connect(d_->peak, &QAction::triggered, this, &DisplayWindow::peakRequested);
    connect(d_->setBand, &QAction::triggered, this, &DisplayWindow::setBandRequested);
    setChosenMarker(0);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    d_->reading = new QLabel(this);
    d_->reading->setObjectName(QStringLiteral("lblPointer"));
    d_->reading->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 170); color: white; }"));
    d_->reading->setMargin(2);
    d_->reading->setAttribute(Qt::WA_TransparentForMouseEvents);
    d_->reading->hide();
    d_->readingThrottle = new QTimer(this);
    d_->readingThrottle->setSingleShot(true);
    d_->readingThrottle->setInterval(kPointerReadingMs);
    connect(d_->readingThrottle, &QTimer::timeout, this, [this] {
        if (!d_->readingWaits) return;
        d_->readingWaits = false;
        showReading();
        d_->readingThrottle->start();
    });
}

QList<QAction*> DisplayWindow::displayActions() const {
    return {d_->toCenter, d_->peakLeft, d_->peakRight, d_->peak, d_->setBand};
}

void DisplayWindow::setChosenMarker(int index) {
    const int n = std::clamp(index, 0, kMarkerCount - 1) + 1;
    d_->toCenter->setText(tr("Marker %1 to centre\tM").arg(n));
    d_->peakLeft->setText(tr("Marker %1 to next peak left\tLeft").arg(n));
    d_->peakRight->setText(tr("Marker %1 to next peak right\tRight").arg(n));
}

QLabel* DisplayWindow::pointerReading() const { return d_->reading; }

std::optional<std::pair<double, double>> DisplayWindow::bandShown() const {
    if (!d_->banding || !d_->pressedAt) return std::nullopt;
    return std::pair {onTrace(fromWindow(*d_->pressedAt).x), onTrace(fromWindow(d_->bandTo).x)};
}

QRect DisplayWindow::bandRect() const {
    const auto band = bandShown();
    if (!band) return {};
    const QPointF a = toWindow({std::min(band->first, band->second), kGraticuleTop});
    const QPointF b = toWindow({std::max(band->first, band->second), 0});
    return QRectF(a, b).toAlignedRect();
}

void DisplayWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    d_->pressedAt = event->position();
    d_->banding = false;
    event->accept();
}

void DisplayWindow::mouseMoveEvent(QMouseEvent* event) {
    readAt(event->position());
    if (!d_->pressedAt || !(event->buttons() & Qt::LeftButton)) return;
    const QRect before = bandRect();
    if (!d_->banding && std::abs(event->position().x() - d_->pressedAt->x()) >= bandStartPixels()) d_->banding = true;
    d_->bandTo = event->position();
    if (d_->banding) update(before.united(bandRect()).adjusted(-2, -2, 2, 2));
}

void DisplayWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d_->pressedAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    d_->bandTo = event->position();
    if (!d_->banding && std::abs(event->position().x() - d_->pressedAt->x()) >= bandStartPixels()) d_->banding = true;
    const auto band = bandShown();
    const QRect shown = bandRect();
    const DisplayPoint at = fromWindow(*d_->pressedAt);
    d_->pressedAt.reset();
    d_->banding = false;
    if (!shown.isEmpty()) update(shown.adjusted(-2, -2, 2, 2));
    if (band) {
        // A drag wholly beside the graticule covers no point: no band.
        if (std::abs(band->first - band->second) >= 1) emit bandDragged(band->first, band->second);
    } else if (at.x >= 0 && at.x <= kLastShownPoint && at.y >= 0 && at.y <= kGraticuleTop) {
        emit traceClicked(at.x);
    }
    event->accept();
}

void DisplayWindow::wheelEvent(QWheelEvent* event) {
    d_->wheelRest += event->angleDelta().y();
    const int steps = d_->wheelRest / QWheelEvent::DefaultDeltasPerStep;
    d_->wheelRest -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0 && width() > 0) emit spanStepped(onTrace(fromWindow(event->position()).x), steps);
    event->accept();
}

void DisplayWindow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_M:
        emit markerToCenterRequested();
        break;
    case Qt::Key_Left:
        emit nextPeakRequested(-1);
        break;
    case Qt::Key_Right:
        emit nextPeakRequested(+1);
        break;
    case Qt::Key_P:
        emit peakRequested();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        emit spanStepped(kCenterPoint, +1);
        break;
    case Qt::Key_Minus:
        emit spanStepped(kCenterPoint, -1);
        break;
    case Qt::Key_B:
        emit setBandRequested();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DisplayWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    readAt(QPointF(-1, -1));
}

void DisplayWindow::readAt(QPointF pixel) {
    QString text;
    if (width() > 0 && height() > 0 && rect().contains(pixel.toPoint())) {
        const DisplayPoint at = fromWindow(pixel);
        const bool dBm = state_.Settings.LevelUnit.trimmed() == "dBm";
        text = QString::fromStdString(
            panel::pointerReading(at.x, at.y, state_.Measure, dBm ? LevelUnit::Dbm : LevelUnit::Dbu));
        d_->pendingReadingLeft = at.x < kLastShownPoint / 2.0;
    }
    d_->pendingReading = text;
    // The first change shows at once; the next ones at most every
    // kPointerReadingMs, the latest of them.
    if (d_->readingThrottle->isActive()) {
        d_->readingWaits = true;
        return;
    }
    showReading();
    d_->readingThrottle->start();
}

void DisplayWindow::showReading() {
    QLabel* label = d_->reading;
    const QString& text = d_->pendingReading;
    if (text.isEmpty()) {
        label->hide();
        return;
    }
    if (d_->shownReading != text) {
        d_->shownReading = text;
        label->setText(text);
    }
    label->adjustSize();
    // At the top of the graticule, on the side away from the pointer.
    const bool pointerLeft = d_->pendingReadingLeft;
    const QPointF corner = toWindow({pointerLeft ? double(kLastShownPoint) : 0.0, kGraticuleTop});
    const int x = pointerLeft ? int(corner.x()) - label->width() : int(corner.x());
    label->move(std::max(0, x), int(corner.y()));
    label->show();
}

DisplayWindow::~DisplayWindow() = default;

void DisplayWindow::setDrawScreen(DrawScreen draw) { d_->drawScreen = std::move(draw); }

void DisplayWindow::setScreenInputs(ScreenInputs inputs, DateClock now) {
    d_->screenInputs = std::move(inputs);
    d_->now = std::move(now);
}

int DisplayWindow::gridLayerDraws() const { return d_->layers.layerDraws(); }

void DisplayWindow::setBaseColor(Color color) {
    d_->baseColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(color));
    setPalette(pal);
}

void DisplayWindow::fillPicture() {
    picture_.fill(toQColor(d_->baseColor));
    d_->drawing.reset();
    d_->drawing.clear(d_->baseColor);
}

void DisplayWindow::clearSurface() {
    fillPicture();
    update();
}

void DisplayWindow::replayDrawing(DrawSurface& surface) const { d_->drawing.replay(surface); }

bool DisplayWindow::canDraw() const { return !window()->isMinimized() && width() > 0 && height() > 0; }

void DisplayWindow::takeSize() {
    const qreal ratio = devicePixelRatioF();
    // Premultiplied ARGB, the format of the window's backing store on X: the
    // paint handler then copies the changed parts line by line. Every pixel
    // drawn is opaque, so it holds the same bytes as RGB32 would; a picture
    // in another format is converted instead, on worker threads.
    picture_ = QImage(QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio))),
                      QImage::Format_ARGB32_Premultiplied);
    // Keep the points of text at their physical size on the picture.
    picture_.setDotsPerMeterX(int(std::lround(logicalDpiX() * ratio / 0.0254)));
    picture_.setDotsPerMeterY(int(std::lround(logicalDpiY() * ratio / 0.0254)));

    d_->WindowWidthTwips = width() * kTwipsPerInch / logicalDpiX();
    d_->WindowHeightTwips = height() * kTwipsPerInch / logicalDpiY();
    const QWidget* marker = d_->markers[0];
    const double markerWidthTwips = marker->width() * kTwipsPerInch / logicalDpiX();
    const double markerHeightTwips = marker->height() * kTwipsPerInch / logicalDpiY();
    state_.MarkerHalfWidth = float(markerWidthTwips * kScreenArea.width / d_->WindowWidthTwips / 2);
    state_.MarkerHeight = float(markerHeightTwips * -kScreenArea.height / d_->WindowHeightTwips);
}

void DisplayWindow::redraw(bool clearFirst) {
    if (!canDraw()) return;
    const qreal ratio = devicePixelRatioF();
    if (picture_.size() != QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)))) {
        takeSize();
        clearFirst = true;
    }
    // A redraw that clears draws the measurement screen over the kept
    // picture of DrawGrid; one that does not draws all of it over what the
    // picture holds.
    const bool layered = clearFirst && d_->screenInputs;
    if (clearFirst && !layered) fillPicture();
    // The pixels of the picture this redraw changed, when it knows them.
    std::optional<QRegion> changed;
    if (d_->drawScreen || d_->screenInputs) {
        std::array<MarkerPicture, 5> places;
        std::vector<ScreenText> texts;
        if (layered) {
            const DrawInputs inputs = d_->screenInputs();
            d_->drawing.reset();
            TextKeepingSurface reading(nullptr, d_->drawing);
            places = d_->layers.draw(picture_, d_->baseColor, inputs, state_, d_->now, reading);
            texts = std::move(reading.texts);
            changed = d_->layers.changedArea();
        } else {
            QPainter painter(&picture_);
            QPainterSurface surface(painter);
            TextKeepingSurface reading(&surface, d_->drawing);
            if (d_->screenInputs) {
                const DrawInputs inputs = d_->screenInputs();
                DrawGrid(reading, inputs, state_, d_->now);
                places = DrawTrace(reading, inputs, state_);
            } else {
                places = d_->drawScreen(reading);
            }
            texts = std::move(reading.texts);
        }
        describe(summarizeScreen(texts));
        for (int i = 0; i < kMarkerCount; ++i) {
            const MarkerPicture& place = places[std::size_t(i)];
            QLabel* picture = d_->markers[std::size_t(i)];
            if (place.visible) {
                const QPointF at = toWindow(place.topLeft);
                picture->move(toWidgetCoordinate(at.x()), toWidgetCoordinate(at.y()));
            }
            picture->setVisible(place.visible);
        }
    }
    if (changed) {
        showChanges(*changed);
    } else {
        update();
    }
}

void DisplayWindow::showChanges(const QRegion& pixels) {
    const qreal ratio = devicePixelRatioF();
    if (ratio == 1) {
        update(pixels);
        return;
    }
    // Device pixels to the window's own units, rounded outward.
    QRegion area;
    for (const QRect& r : pixels) {
        area += QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio)
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1);
    }
    update(area);
}

void DisplayWindow::describe(ScreenSummary summary) {
    // The time stamp moves on every second while acquiring, and a redraw
    // comes with every sweep: only a change of what the screen says is
    // announced. The description itself is read afresh when asked.
    const bool changed = summary.text != d_->summary.text;
    d_->summary = std::move(summary);
    if (!changed) return;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QString DisplayWindow::screenDescription() const {
    const ScreenSummary& s = d_->summary;
    if (s.timeStamp.empty()) return QString::fromStdString(s.text);
    if (s.text.empty()) return QString::fromStdString(s.timeStamp);
    return QString::fromStdString(s.text + "; " + s.timeStamp);
}

void DisplayWindow::MakeMarker(Color background, Color markerColor) {
    const qreal ratio = devicePixelRatioF();
    const double pixelsPerTwipX = logicalDpiX() / kTwipsPerInch;
    const double pixelsPerTwipY = logicalDpiY() / kTwipsPerInch;
    auto at = [&](double xTwips, double yTwips) { return QPointF(xTwips * pixelsPerTwipX, yTwips * pixelsPerTwipY); };

    QFont font = this->font();
    font.setPixelSize(std::max(1, int(std::lround(kMarkerFontPoints * logicalDpiY() / 72))));
    const double ascent = QFontMetricsF(font).ascent();

    for (int i = 0; i < kMarkerCount; ++i) {
        QLabel* picture = d_->markers[std::size_t(i)];
        QPixmap pixmap(picture->size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(toQColor(background));
        {
            QPainter painter(&pixmap);
            painter.setPen(QPen(toQColor(markerColor), 0));
            painter.setFont(font);
            // The number printed as a number: a blank in the place of the sign.
            const QPointF textTopLeft = at(20, 0);
            painter.drawText(QPointF(textTopLeft.x(), textTopLeft.y() + ascent), QStringLiteral(" %1").arg(i + 1));
            painter.drawLine(at(0, 150), at(180, 150));
            painter.drawLine(at(89, 290), at(0, 150));
            painter.drawLine(at(89, 290), at(180, 150));
        }
        QPalette pal = picture->palette();
        pal.setColor(QPalette::Window, toQColor(background));
        picture->setPalette(pal);
        picture->setPixmap(pixmap);
    }
}

QPointF DisplayWindow::toPixel(DisplayPoint p) const {
    return {(p.x - kScreenArea.left) * picture_.width() / kScreenArea.width,
            (p.y - kScreenArea.top) * picture_.height() / kScreenArea.height};
}

QPointF DisplayWindow::toWindow(DisplayPoint p) const {
    return {(p.x - kScreenArea.left) * width() / kScreenArea.width,
            (p.y - kScreenArea.top) * height() / kScreenArea.height};
}

DisplayPoint DisplayWindow::fromWindow(QPointF pixel) const {
    return {kScreenArea.left + pixel.x() * kScreenArea.width / width(),
            kScreenArea.top + pixel.y() * kScreenArea.height / height()};
}

QWidget* DisplayWindow::markerPicture(int index) const {
    if (index < 0 || index >= kMarkerCount) return nullptr;
    return d_->markers[std::size_t(index)];
}

void DisplayWindow::grabMarker(int index, QPointF inPicture) {
    if (index < 0 || index >= kMarkerCount) return;
    // The mouse position inside the picture in twips, then in display units
    // at the window size of the last resize.
    const double xTwips = inPicture.x() * kTwipsPerInch / logicalDpiX();
    const double yTwips = inPicture.y() * kTwipsPerInch / logicalDpiY();
    d_->DragGrabX = float(xTwips * kScreenArea.width / d_->WindowWidthTwips);
    d_->DragGrabY = float(yTwips * kScreenArea.height / d_->WindowHeightTwips);
}

void DisplayWindow::dropMarker(int index, QPointF pixel) {
    if (index < 0 || index >= kMarkerCount || width() <= 0 || height() <= 0) return;
    const DisplayPoint drop = fromWindow(pixel);
    double x = drop.x;
    // Written so that a value that is not a number also becomes 0.
    if (!(x >= 0)) x = 0;
    if (x > kLastShownPoint) x = kLastShownPoint;
    const QPointF topLeft = toWindow({x - d_->DragGrabX, drop.y - d_->DragGrabY});
    d_->markers[std::size_t(index)]->move(toWidgetCoordinate(topLeft.x()), toWidgetCoordinate(topLeft.y()));
    emit markerDropped(index, x);
}

void DisplayWindow::startDrag(int index, QPointF inPicture) {
    QLabel* picture = d_->markers[std::size_t(index)];
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMarkerMimeType), QByteArray::number(index));
    auto* drag = new QDrag(picture);
    drag->setMimeData(mime);
    drag->setPixmap(picture->pixmap());
    drag->setHotSpot(inPicture.toPoint());
    drag->exec(Qt::MoveAction);
}

void DisplayWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
    } else if (picture_.size() == size()) {
        // A pixel of the picture for each of the window's: only the parts
        // to be painted are copied, byte for byte (the picture is opaque).
        // Where the window paints into an image of the picture's format
        // (its backing store), the rows are copied straight into it: the
        // painter would hand each part to worker threads and wait for them.
        QPaintEngine* engine = painter.paintEngine();
        QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        const QTransform toDevice = painter.deviceTransform();
        auto* backing = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        if (backing && backing->format() == picture_.format() && toDevice.type() <= QTransform::TxTranslate &&
            backing->devicePixelRatio() == 1 && picture_.devicePixelRatio() == 1) {
            const QPoint offset(qRound(toDevice.dx()), qRound(toDevice.dy()));
            const int pixel = picture_.depth() / 8;
            const qsizetype toLine = backing->bytesPerLine();
            uchar* to = backing->bits();
            for (const QRect& r : event->region()) {
                const QRect part = r.intersected(picture_.rect()).intersected(backing->rect().translated(-offset));
                const std::size_t length = std::size_t(part.width()) * std::size_t(pixel);
                for (int y = part.top(); y <= part.bottom(); ++y)
                    std::memcpy(to + (y + offset.y()) * toLine + qsizetype(part.left() + offset.x()) * pixel,
                                picture_.constScanLine(y) + qsizetype(part.left()) * pixel, length);
            }
        } else {
            for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), picture_, r);
        }
    } else {
        painter.drawImage(rect(), picture_);
    }
    // The band being dragged, over the picture.
    const QRect band = bandRect();
    if (!band.isEmpty() && event->rect().intersects(band.adjusted(-1, -1, 1, 1))) {
        painter.fillRect(band, QColor(255, 255, 255, 56));
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DashLine));
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

void DisplayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!canDraw()) return;
    takeSize();
    redraw(true);
}

void DisplayWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (change->oldState() & Qt::WindowMinimized && canDraw()) {
        takeSize();
        redraw(true);
    }
}

namespace {

// The marker index a drag carries, or -1 when it carries none.
int draggedMarker(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(DisplayWindow::kMarkerMimeType))) return -1;
    bool ok = false;
    const int index = mime->data(QString::fromLatin1(DisplayWindow::kMarkerMimeType)).toInt(&ok);
    return ok && index >= 0 && index < kMarkerCount ? index : -1;
}

// Only marker pictures are welcome; the drag shows the toolkit's own
// feedback while it moves over the window.
void acceptMarkerDrag(QDropEvent* event) {
    if (draggedMarker(event->mimeData()) < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

}  // namespace

void DisplayWindow::dragEnterEvent(QDragEnterEvent* event) { acceptMarkerDrag(event); }

void DisplayWindow::dragMoveEvent(QDragMoveEvent* event) { acceptMarkerDrag(event); }

void DisplayWindow::dropEvent(QDropEvent* event) {
    acceptMarkerDrag(event);
    if (event->isAccepted()) dropMarker(draggedMarker(event->mimeData()), event->position());
}

bool DisplayWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return QWidget::eventFilter(watched, event);
    const auto found = std::find(d_->markers.begin(), d_->markers.end(), watched);
    if (found == d_->markers.end()) return QWidget::eventFilter(watched, event);
    const int index = int(found - d_->markers.begin());
    const QPointF inPicture = static_cast<QMouseEvent*>(event)->position();
    grabMarker(index, inPicture);
    startDrag(index, inPicture);
    return true;
}

}  // namespace rva::panel
