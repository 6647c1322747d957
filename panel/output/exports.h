// "Save trace" and "Save picture" (File menu and the display window's
// context menu): the trace the display shows as a CSV file, and the
// display as the snapshot draws it as a PNG picture or an SVG drawing, each
// under a name the user chooses.
//
// Both ask for the file through the Presenter's save dialog, proposing the
// trace time as "YYYYMMDD_HHMMSS" with the file type's extension, ask
// before replacing an existing file, and hand the bytes to the DiskWriter:
// the file is written beside its place as a temporary file, flushed and
// renamed, off the GUI thread. A failure is reported titled "Warning" as
// "<path>: <reason>" with a second line saying what was not saved; nothing
// is left behind then.
#pragma once

#include "disk_writer.h"
#include "display_window.h"
#include "levels.h"
#include "presenter.h"
#include "trace_record.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <string>

namespace rva::panel {

struct ExportOutcome {
    enum class Status {
        Saved,      // `path` holds the new file
        Cancelled,  // the dialog or the replace question was declined; nothing written
        Failed,     // nothing written; `error` tells why
    };
    Status status = Status::Cancelled;
    std::string path;
    // "<path>: <reason>" when Failed, empty otherwise.
    std::string error;
};

// The save dialog's title, filter and second line of a failure.
inline constexpr const char* kSaveTraceTitle = "Save Trace";
inline constexpr const char* kTraceNotSaved = "The trace was not saved.";
inline constexpr const char* kSavePictureTitle = "Save Picture";
inline constexpr const char* kPictureNotSaved = "The picture was not saved.";
Presenter::Filter traceFileFilter();
// PNG first, then SVG.
Presenter::Filter pictureFileFilter();

// "Save trace": asks for the file (proposed: `folder` and the record's time
// stamp with ".csv") and writes traceCsv(record, unit) there. `finished`
// (may be empty) learns what happened, on the GUI thread, after any message.
void saveTrace(const TraceRecord& record, LevelUnit unit, const std::string& folder, Presenter& presenter,
               DiskWriter& writer, std::function<void(const ExportOutcome&)> finished = {});

enum class PictureFormat { Png, Svg };

// Where a picture chosen as `path` goes and in which format: a name ending
// in ".png" or ".svg" (any case) gives that format; any other name takes
// the filter entry chosen (`filterIndex` into pictureFileFilter(); PNG
// when none) and gets its extension added.
struct PictureTarget {
    std::string path;
    PictureFormat format = PictureFormat::Png;
    bool operator==(const PictureTarget&) const = default;
};
PictureTarget pictureTarget(const std::string& path, int filterIndex);

// The picture as a PNG file's bytes; empty when it cannot be encoded.
QByteArray pngBytes(const QImage& image);

// The display as an SVG drawing of the window's size (device-independent
// pixels, at the window's dots per inch): what its picture holds drawn
// again as vectors (replayDrawing: the trace is a polyline of its points,
// the texts are texts), then the marker pictures that are not hidden
// painted as images where they stand.
QByteArray svgBytes(const DisplayWindow& display);

// "Save picture": asks for the file (proposed: `folder` and `traceTime`
// with ".png"), then writes the display as captureDisplay takes it (PNG,
// at the display's pixel size) or as svgBytes draws it (SVG).
void savePicture(const DisplayWindow& display, double traceTime, const std::string& folder, Presenter& presenter,
                 DiskWriter& writer, std::function<void(const ExportOutcome&)> finished = {});

}  // namespace rva::panel
