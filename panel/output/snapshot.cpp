/*
 * Composes the display's picture with its visible markers, encodes it as JPEG in memory and puts
 * it on disk under a name that nothing holds. takeSnapshot checks the folder and captures the
 * picture during the call, then hands saveSnapshot to the DiskWriter. The work and its completion
 * share one SnapshotOutcome, which the work fills and the completion reads. saveSnapshot encodes
 * once and repeats only the naming and the write when another file takes the name first.
 */
#include "snapshot.h"

#include "busy_pointer.h"
#include "file_io.h"
#include "text_rules.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace rva::panel {

namespace {

constexpr const char* kWarningTitle = "Warning";
constexpr const char* kDirectoryError = "Directory Error!";
constexpr const char* kNotSaved = "\nThe snapshot was not saved.";

bool isFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything at all at the path, a dangling link included.
bool nameInUse(const std::string& path) {
    // Any lstat failure, a missing folder included, counts as a free name, so the search in
    // snapshotFileName ends and the write reports the trouble.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Writes `bytes` to a new file at `path`. "" on success; on failure
// "<path>: <reason>" and nothing left behind. Sets `exists` instead when
// the name was taken meanwhile.
std::string writeNewFile(const std::string& path, const QByteArray& bytes, bool& exists) {
    exists = false;
    const auto fail = [&](int error) { return describeFileError(path, error); };
    removeStaleTemporariesOnce(folderOf(path));
    TemporaryFile temp;
    if (!temp.create(path, 0666)) return fail(errno);
    if (!writeAll(temp.fd(), reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()))) {
        return fail(errno);
    }
    // Only where nothing has that name: a file that came meanwhile stays.
    if (!temp.place(TemporaryFile::Placing::KeepOther)) {
        // A lost race is not an error: the empty string with `exists` set tells saveSnapshot to
        // choose another name.
        if (errno == EEXIST) {
            exists = true;
            return {};
        }
        return fail(errno);
    }
    return {};
}

}  // namespace

std::string snapshotFileName(std::string_view folder, double traceTime,
                             const std::function<bool(const std::string&)>& taken) {
    std::string base(folder);
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    base += formatFileStamp(traceTime);
    std::string name = base + ".jpg";
    // Each try starts from `base` again, so suffixes do not pile up. `taken` is tested first
    // because calling an empty std::function throws.
    for (int n = 2; taken && taken(name); ++n) name = base + "_" + std::to_string(n) + ".jpg";
    return name;
}

QImage captureDisplay(const DisplayWindow& display) {
    QImage image = display.picture().copy();
    if (image.isNull()) return image;
    const qreal ratio = display.devicePixelRatioF();
    QPainter painter(&image);
    for (int i = 0; i < 5; ++i) {
        const QWidget* widget = display.markerPicture(i);
        // isVisibleTo asks whether the marker would show if the display did, so a display that is
        // itself hidden still gives its markers.
        if (!widget || !widget->isVisibleTo(&display)) continue;
        // Widget geometry is in logical pixels, the image in device pixels: at a ratio of 1.5 a
        // marker at (10, 20) sized 40 x 16 fills (15, 30) sized 60 x 24.
        const QRectF target(QPointF(widget->pos()) * ratio, QSizeF(widget->size()) * ratio);
        const auto* label = qobject_cast<const QLabel*>(widget);
        const QPixmap pixmap = label ? label->pixmap() : QPixmap();
        if (pixmap.isNull()) {
            // No marker painted yet: the picture shows its background.
            painter.fillRect(target, widget->palette().color(QPalette::Window));
        } else {
            painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        }
    }
    return image;
}

SnapshotOutcome saveSnapshot(const QImage& image, std::string_view folder, double traceTime) {
    SnapshotOutcome outcome;
    outcome.path = snapshotFileName(folder, traceTime, nameInUse);

    QByteArray bytes;
    {
        // Encoding to memory lets an encoder failure end the call before any file is made.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(kSnapshotQuality);
        if (!writer.write(image)) {
            outcome.error = outcome.path + ": " + writer.errorString().toStdString();
            return outcome;
        }
    }

    // Another snapshot may take the name between the choice and the
    // rename; then the next free name is chosen.
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool exists = false;
        const std::string error = writeNewFile(outcome.path, bytes, exists);
        if (!error.empty()) {
            outcome.error = error;
            return outcome;
        }
        if (!exists) {
            outcome.status = SnapshotOutcome::Status::Saved;
            return outcome;
        }
        outcome.path = snapshotFileName(folder, traceTime, nameInUse);
    }
    // Reached only when all hundred attempts lost their name to another file.
    outcome.error = describeFileError(outcome.path, EEXIST);
    return outcome;
}

void takeSnapshot(const DisplayWindow& display, const MeasurementState& state, Presenter& presenter, DiskWriter& writer,
                  std::function<void(const SnapshotOutcome&)> finished) {
    // Shared because the completion outlives this call; on the early return below the sole owner
    // goes out of scope and ends the busy state.
    auto busy = std::make_shared<std::optional<ScopedBusyPointer>>();
    busy->emplace();
    const std::string folder = state.Settings.ShutterDir.trimmedUtf8();
    if (!isFolder(folder)) {
        presenter.message(kDirectoryError, kWarningTitle, Presenter::Buttons::Ok);
        if (finished) finished({SnapshotOutcome::Status::NoFolder, {}, {}});
        return;
    }
    // The picture is taken now, as the screen shows it; the rest is the
    // writer's.
    auto outcome = std::make_shared<SnapshotOutcome>();
    // Image, folder and time are held by value, so later changes to the display or the state do
    // not reach the file. `presenter` is held by reference and must outlive the completion.
    writer.submit([outcome, image = captureDisplay(display), folder,
                   time = state.TraceTime] { *outcome = saveSnapshot(image, folder, time); },
                  [outcome, busy, &presenter, finished = std::move(finished)] {
                      if (outcome->status == SnapshotOutcome::Status::Failed)
                          presenter.message(outcome->error + kNotSaved, kWarningTitle, Presenter::Buttons::Ok);
                      busy->reset();
                      if (finished) finished(*outcome);
                  });
}

}  // namespace rva::panel
