// The snapshot ("Shutter", "Save Trace as JPEG File"): the picture of the
// display window with the visible marker pictures burnt in, saved as a JPEG
// file named after the trace time in the snapshot folder (ShutterDir).
//
// A snapshot never replaces a file: a second snapshot of the same trace time
// gets "_2" before ".jpg", the next "_3", and so on. The file appears
// complete or not at all: it is written to a temporary file beside it,
// flushed, and then renamed to a name that nothing holds yet.
#pragma once

#include "disk_writer.h"
#include "display_window.h"
#include "measurement_state.h"
#include "presenter.h"

#include <QImage>

#include <functional>
#include <string>
#include <string_view>

namespace rva::panel {

// The file name of a snapshot: `folder`, a "/" unless the folder already
// ends with "/" or "\", the trace time as "YYYYMMDD_HHMMSS" and ".jpg"
// ("/data/shots" at 5 Dec 2001 15:37:09 gives
// "/data/shots/20011205_153709.jpg"). While `taken` says a name is in use,
// the next one is tried: "_2" before ".jpg", then "_3", and so on. An empty
// folder gives the bare file name. The folder is used as it is given (the
// caller trims it).
std::string snapshotFileName(std::string_view folder, double traceTime,
                             const std::function<bool(const std::string&)>& taken);

// A copy of the display window's picture, at its size in device pixels (the
// window's size on a normal screen), with the pixmap of every marker picture
// that is not hidden painted where the picture stands. The window and its
// picture are left as they are.
QImage captureDisplay(const DisplayWindow& display);

struct SnapshotOutcome {
    enum class Status {
        Saved,     // `path` holds the new file
        NoFolder,  // the snapshot folder is not an existing folder; nothing written
        Failed,    // nothing written; `error` tells why
    };
    Status status = Status::Failed;
    // The file written, or the one that could not be written; empty for NoFolder.
    std::string path;
    // "<path>: <reason>" when Failed, empty otherwise.
    std::string error;
};

// JPEG quality of a snapshot (0..100).
inline constexpr int kSnapshotQuality = 95;

// Writes `image` as a JPEG file into `folder` under snapshotFileName (a name
// that no file, folder or link holds). Does not check the folder first: a
// folder that is missing or not a folder fails like any other write. On
// failure no file and no temporary file is left.
SnapshotOutcome saveSnapshot(const QImage& image, std::string_view folder, double traceTime);

// What the "Shutter" button does: takes the snapshot folder from
// state.Settings.ShutterDir (blanks trimmed) and the name from
// state.TraceTime (during playback the caller has put the record's time
// stamp there). A folder that is not an existing folder (empty included) is
// reported as "Directory Error!" titled "Warning" at once. Otherwise the
// picture is captured here, and encoded and written by `writer` (the window
// goes on meanwhile); a failed write is then reported as "<path>: <reason>"
// and "The snapshot was not saved.", titled "Warning". A saved snapshot is
// not announced. `finished` (may be empty) learns what happened, on the GUI
// thread, after any message.
void takeSnapshot(const DisplayWindow& display, const MeasurementState& state, Presenter& presenter, DiskWriter& writer,
                  std::function<void(const SnapshotOutcome&)> finished = {});

}  // namespace rva::panel
