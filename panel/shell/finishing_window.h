// The window that stands while the program ends with writes still under
// way: it says what it is finishing, follows the copies, and lets the
// operator cancel a copy. The recording's last records and the small writes
// always finish; only a copy (a Save of a long recording) can be given up,
// and it then leaves the file it was to replace as it was.
#pragma once

#include "disk_writer.h"

#include <QString>
#include <QWidget>

#include <chrono>

class QLabel;
class QPushButton;

namespace rva::panel {

class FinishingWindow : public QWidget {
public:
    // `writer` must outlive the window.
    explicit FinishingWindow(DiskWriterThread& writer, QWidget* parent = nullptr);

    // Shows the window while the writer is busy and serves events (every
    // window goes on being drawn) until it is idle. Returns at once when
    // nothing is left to write.
    void waitForWrites();

    // What the window says now: "Finishing the writes to disk before the
    // program ends." and, a line each, the copies under way
    // ("Saving /data/run.spf: 120000 of 480000 records (25 %)").
    QString text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    DiskWriterThread& writer_;
    QLabel* label_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString shown_;  // what the label shows
};

}  // namespace rva::panel
