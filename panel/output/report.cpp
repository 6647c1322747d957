#include "report.h"

#include "measurement_screen.h"
#include "regular_qfile.h"

#include <QDialog>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>

namespace rva::panel {

namespace {

constexpr Color kPaperWhite = rgb(255, 255, 255);

// The display coordinates of a window position on the display window.
DisplayPoint fromWindow(const DisplayWindow& display, QPoint pixel) {
    return {kScreenArea.left + pixel.x() * kScreenArea.width / display.width(),
            kScreenArea.top + pixel.y() * kScreenArea.height / display.height()};
}

// The marker pictures that are not hidden, each as large as it is on the
// display window, with its top-left corner where it stands there.
void printMarkerPictures(QPainter& page, const QPainterSurface& surface, const MeasurementState& state,
                         const DisplayWindow& display) {
    if (display.width() <= 0 || display.height() <= 0) return;
    for (int i = 0; i < 5; ++i) {
        const auto* label = qobject_cast<const QLabel*>(display.markerPicture(i));
        if (!label || !label->isVisibleTo(&display)) continue;
        const QPixmap pixmap = label->pixmap();
        if (pixmap.isNull()) continue;
        const DisplayPoint topLeft = fromWindow(display, label->pos());
        const DisplayPoint bottomRight {topLeft.x + 2.0 * state.MarkerHalfWidth, topLeft.y - state.MarkerHeight};
        const QRectF target = QRectF(surface.toDevice(topLeft), surface.toDevice(bottomRight)).normalized();
        page.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    }
}

// The logo file as an image; a null image when there is none to read. Only
// a regular file is opened (a FIFO or device of that name would block or
// never end), and only an image reader looks at it.
QImage readLogo(const std::string& path) {
    if (path.empty()) return {};
    QFile file;
    if (!openRegularQFile(path, file)) return {};
    QImageReader reader(&file);
    // A photograph stands the way its camera saw it.
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace

void PrintOut(QPainter& page, const DrawInputs& inputs, MeasurementState& state, DisplayWindow& display) {
    QFont font = page.font();
    font.setPointSizeF(kScreenFontPoints);
    page.setFont(font);
    QPainterSurface surface(page, /*printerPage*/ true, kReportArea);

    DrawGrid(surface, inputs, state);
    DrawTrace(surface, inputs, state);

    display.MakeMarker(kPaperWhite, state.Settings.MarkerColor);
    printMarkerPictures(page, surface, state, display);

    const QImage logo = readLogo(state.Settings.RecordSetting.LogoFile.trimmedUtf8());
    if (!logo.isNull()) {
        page.drawImage(QRectF(surface.toDevice(kLogoTopLeft), surface.toDevice(kLogoBottomRight)).normalized(), logo);
    }

    const std::string header = state.Settings.RecordSetting.ReportHeader.trimmedUtf8();
    if (!header.empty()) surface.text(kHeaderTopLeft, header, kHeaderColor, kHeaderPoints);

    display.MakeMarker(state.Settings.BackgroundColor, state.Settings.MarkerColor);
}

ChoosePrinter systemPrintDialog(QWidget* parent) {
    return [parent](QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

bool printReport(QPrinter& printer, const std::function<DrawInputs()>& drawInputs, MeasurementState& state,
                 DisplayWindow& display, const ChoosePrinter& choose) {
    if (choose && !choose(printer)) return false;
    QPainter page;
    if (!page.begin(&printer)) return false;
    PrintOut(page, drawInputs ? drawInputs() : DrawInputs {}, state, display);
    return page.end();
}

ReportPrinter::ReportPrinter(std::function<DrawInputs()> drawInputs, MeasurementState& state, DisplayWindow& display,
                             QWidget* dialogParent)
    : drawInputs_(std::move(drawInputs)),
      state_(state),
      display_(display),
      choose_(systemPrintDialog(dialogParent)) {}

bool ReportPrinter::print() { return printReport(printer_, drawInputs_, state_, display_, choose_); }

}  // namespace rva::panel
