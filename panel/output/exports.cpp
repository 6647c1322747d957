/*
 * Saves a trace as CSV text or the display as a PNG or SVG picture, from the file dialog to the
 * finished callback. saveTrace and savePicture settle the path first, then take the content on the
 * calling thread and pass a write function to writeOff. That one claims the path, submits the job
 * to the DiskWriter and, once it is done, reports a failure and calls the callback. A declined
 * dialog or replace question goes through tellCancelled instead and submits nothing. The Presenter
 * is held by reference until the job completes, so it must live that long.
 */
#include "exports.h"

#include "busy_pointer.h"
#include "qpainter_surface.h"
#include "snapshot.h"
#include "text_rules.h"
#include "trace_export.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgGenerator>

#include <memory>
#include <optional>
#include <sys/stat.h>

namespace rva::panel {

namespace {

// (Names of their own: the unity build puts this file beside snapshot.cpp.)
constexpr const char* kExportWarningTitle = "Warning";
constexpr const char* kExportReplaceTitle = "rvapanel";

// The length test comes first: for a text shorter than the ending the subtraction would wrap and
// substr would throw. Both sides are upper-cased, so "A.Png" matches ".png".
bool endsWithNoCase(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() && upperAscii(text.substr(text.size() - ending.size())) == upperAscii(ending);
}

// Asks whether an existing file (or one still being written) may be
// replaced; true when nothing is there.
bool mayWrite(const std::string& path, Presenter& presenter, const DiskWriter& writer) {
    if (!nameTaken(path, writer.pendingPaths())) return true;
    return presenter.message(path + " existed!\nReplace it?", kExportReplaceTitle, Presenter::Buttons::YesNo) ==
           Presenter::Answer::Yes;
}

// Hands the job that makes the file's bytes and writes them to `writer`;
// reports a failure, then tells `finished`. The busy pointer shows until
// the file is written.
void writeOff(DiskWriter& writer, Presenter& presenter, std::string path, const char* notSaved,
              std::function<std::string(const std::string& path)> write,
              std::function<void(const ExportOutcome&)> finished) {
    auto busy = std::make_shared<std::optional<ScopedBusyPointer>>();
    busy->emplace();
    auto outcome = std::make_shared<ExportOutcome>();
    outcome->path = std::move(path);
    // Claimed before the job is queued, so a second export to the same path meets the claim in
    // mayWrite even while no file exists yet.
    auto claim = std::make_shared<PendingPaths::Claim>(writer.pendingPaths().claim(outcome->path));
    writer.submit(
        [outcome, claim, write = std::move(write)] {
            // An empty string from the write function means success. The completion step below
            // reads the result through the shared outcome.
            outcome->error = write(outcome->path);
            claim->release();
            outcome->status = outcome->error.empty() ? ExportOutcome::Status::Saved : ExportOutcome::Status::Failed;
        },
        [outcome, busy, notSaved, &presenter, finished = std::move(finished)] {
            // Ended before the message, so the box does not come up under the busy pointer.
            busy->reset();
            if (outcome->status == ExportOutcome::Status::Failed)
                presenter.message(outcome->error + "\n" + notSaved, kExportWarningTitle, Presenter::Buttons::Ok);
            if (finished) finished(*outcome);
        });
}

// A default ExportOutcome already says Cancelled, with an empty path and error.
void tellCancelled(const std::function<void(const ExportOutcome&)>& finished) {
    if (finished) finished({});
}

}  // namespace

Presenter::Filter traceFileFilter() { return {{"CSV File (*.csv)", "*.csv"}}; }

// The order counts: pictureTarget takes index 1 for SVG and any other index for PNG.
Presenter::Filter pictureFileFilter() { return {{"PNG Picture (*.png)", "*.png"}, {"SVG Drawing (*.svg)", "*.svg"}}; }

void saveTrace(const TraceRecord& record, LevelUnit unit, const std::string& folder, Presenter& presenter,
               DiskWriter& writer, std::function<void(const ExportOutcome&)> finished) {
    const auto chosen =
        presenter.saveFile(kSaveTraceTitle, exportFileName(folder, record.TimeStamp, ".csv"), traceFileFilter());
    // A name of blanks only becomes empty here and counts as cancelled.
    const std::string path = chosen ? trimmed(*chosen) : std::string();
    if (path.empty() || !mayWrite(path, presenter, writer)) return tellCancelled(finished);
    // The text is made now, from the trace as it is now.
    writeOff(
        writer, presenter, path, kTraceNotSaved,
        [csv = traceCsv(record, unit)](const std::string& target) { return writeExportFile(target, csv); },
        std::move(finished));
}

// The typed ending wins over the filter: "a.SVG" with index 0 stays "a.SVG" and is an SVG.
// Otherwise the extension is appended, not exchanged: "a.jpg" with index 0 becomes "a.jpg.png".
PictureTarget pictureTarget(const std::string& path, int filterIndex) {
    if (endsWithNoCase(path, ".png")) return {path, PictureFormat::Png};
    if (endsWithNoCase(path, ".svg")) return {path, PictureFormat::Svg};
    if (filterIndex == 1) return {path + ".svg", PictureFormat::Svg};
    return {path + ".png", PictureFormat::Png};
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter png(&buffer, "png");
    // A failed write may leave part of a picture in the buffer; an empty array is returned
    // instead, which savePicture takes as the failure sign.
    if (!png.write(image)) return {};
    return bytes;
}

QByteArray svgBytes(const DisplayWindow& display) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(display.size());
    // The view box equals the size, so one drawing unit is one device-independent pixel and widget
    // positions can be used unchanged.
    svg.setViewBox(QRect(QPoint(0, 0), display.size()));
    // Texts keep the size they have on screen.
    svg.setResolution(display.logicalDpiY());
    svg.setTitle(QStringLiteral("RVA-236 display"));
    {
        // The painter has a block of its own because QSvgGenerator completes the document only
        // when painting ends; the bytes must not be returned before that.
        QPainter painter(&svg);
        QPainterSurface surface(painter);
        display.replayDrawing(surface);
        for (int i = 0; i < 5; ++i) {
            const QWidget* widget = display.markerPicture(i);
            // isVisibleTo asks whether the marker itself is hidden, so the markers are still drawn
            // when the display window as a whole is not on screen.
            if (!widget || !widget->isVisibleTo(&display)) continue;
            const auto* label = qobject_cast<const QLabel*>(widget);
            const QPixmap pixmap = label ? label->pixmap() : QPixmap();
            const QRectF target(QPointF(widget->pos()), QSizeF(widget->size()));
            if (pixmap.isNull()) {
                painter.fillRect(target, widget->palette().color(QPalette::Window));
            } else {
                // The source rectangle is in the pixmap's own pixels, the target in drawing units:
                // a 32 x 32 pixmap on a 16 x 16 widget is scaled to fit.
                painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
            }
        }
    }
    return bytes;
}

void savePicture(const DisplayWindow& display, double traceTime, const std::string& folder, Presenter& presenter,
                 DiskWriter& writer, std::function<void(const ExportOutcome&)> finished) {
    const auto chosen =
        presenter.saveFileWithType(kSavePictureTitle, exportFileName(folder, traceTime, ".png"), pictureFileFilter());
    if (!chosen || trimmed(chosen->path).empty()) return tellCancelled(finished);
    // Worked out before mayWrite, because an added extension changes which file the replace
    // question is about.
    const PictureTarget target = pictureTarget(trimmed(chosen->path), chosen->filterIndex);
    if (!mayWrite(target.path, presenter, writer)) return tellCancelled(finished);
    // The picture is taken now, as the screen shows it; a PNG file is
    // encoded on the writer.
    std::function<std::string(const std::string&)> write;
    if (target.format == PictureFormat::Svg) {
        write = [svg = svgBytes(display)](const std::string& path) {
            return writeExportFile(path, std::string_view(svg.constData(), std::size_t(svg.size())));
        };
    } else {
        write = [image = captureDisplay(display)](const std::string& path) {
            const QByteArray png = pngBytes(image);
            // Worded as "<path>: <reason>", like the other errors an ExportOutcome carries.
            if (png.isEmpty()) return path + ": the picture could not be encoded as PNG";
            return writeExportFile(path, std::string_view(png.constData(), std::size_t(png.size())));
        };
    }
    writeOff(writer, presenter, target.path, kPictureNotSaved, std::move(write), std::move(finished));
}

}  // namespace rva::panel
