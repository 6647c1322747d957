// The recording a Waterfall window shows instead of its live rows: a record
// file opened and reduced to the picture's rows off the GUI thread (the
// strongest level of each row's records per point), a range of its records
// reduced again for scrolling and zooming, and one record read for a
// picked row. No widget: the window shows what this reader hands it.
//
// A range of more records than rows is pictured at once and then refined:
// first a sample, each row its first record alone (one slot read a row,
// so it comes in a fraction of a second from a file of any size, and in
// part after a quarter of a second from a slow disk), then, as the
// reduction reads on at the disk's speed, the rows it has completed in
// place of their samples, oldest first, about ten times a second, and
// last the reduction itself. The worker posts a picture and its progress
// to the GUI thread no more often than that.
#pragma once

#include "record_file.h"
#include "record_reduction.h"
#include "worker_threads.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace rva::panel {

// A record file shown: its records (read by pread, from any thread), the
// range of them shown and their reduction to the picture's rows. The
// reduction threads only read `store`.
struct WaterfallRecording {
    std::shared_ptr<const RecordStore> store;
    std::string path;
    std::uint64_t total = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t rowsAsked = 0;
    RecordReduction reduction;
    // `reduction` is the whole reduction of the range, not a sample of it
    // (refined in part, or not at all).
    bool exact = false;
};

class RecordingReader {
public:
    struct Events {
        // How far the reduction under way has got, at most about ten times
        // a second; GUI thread.
        std::function<void(std::uint64_t done, std::uint64_t total)> progress;
        // The reduction under way ended: `shown` when it gave rows (it is
        // then shown()), `error` when the file could not be read (empty
        // otherwise). Not called for a cancelled reduction. GUI thread.
        std::function<void(bool shown, const std::string& error)> ended;
        // A picture of the range under way is shown(): `first` for its
        // first one (the range shown changed), a sample while refining(),
        // else the reduction. GUI thread.
        std::function<void(bool first)> pictured;
    };

    explicit RecordingReader(Events events);
    // Stops a reduction under way at its next batch of records and waits
    // for the reader's threads.
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Opens the file at `path` and reduces all of it to `rows` rows. A file
    // that cannot be read ends "<path>: <reason>"; one with no records
    // "<path>: the file holds no records".
    void open(const std::string& path, std::size_t rows);
    // Reduces records [first, last) of the recording shown (cut to the
    // file) to `rows` rows; nothing without a recording.
    void reduce(std::uint64_t first, std::uint64_t last, std::size_t rows);
    // Stops the reduction under way; the recording shown stays, as a
    // sample if it was refining.
    void cancel();
    bool reducing() const { return job_ != nullptr; }
    // The range under way is shown as a sample while its reduction runs.
    bool refining() const { return job_ != nullptr && job_->pictured; }
    // The recording last reduced; null before the first.
    const WaterfallRecording* shown() const { return shown_.get(); }
    // The name of the file being read or shown.
    std::string readingPath() const { return readingPath_; }

    // Reads record `index` of the recording shown off the GUI thread and
    // hands it to `use` on the GUI thread (not after the reader has gone).
    void read(std::uint64_t index, std::function<void(const TraceRecord&)> use);

private:
    struct Job {
        std::atomic<bool> cancel {false};
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::size_t rows = 0;
        // A picture of it is shown (GUI thread).
        bool pictured = false;
    };
    void start(std::shared_ptr<WaterfallRecording> recording, std::uint64_t first, std::uint64_t last, std::size_t rows,
               const std::string& openPath);
    // The work of a job, on its worker thread.
    void run(const std::shared_ptr<Job>& job, std::shared_ptr<WaterfallRecording> recording,
             const std::string& openPath);
    // A picture of `job` on the GUI thread: shown unless the job is no
    // longer the one under way.
    void picture(const std::shared_ptr<Job>& job, const std::shared_ptr<WaterfallRecording>& recording,
                 RecordReduction reduction, std::uint64_t done, std::uint64_t total);
    void done(const std::shared_ptr<Job>& job, std::shared_ptr<WaterfallRecording> recording,
              std::optional<RecordReduction> reduction, bool exact, const std::string& error);
    void show(const std::shared_ptr<Job>& job, const std::shared_ptr<WaterfallRecording>& recording,
              RecordReduction reduction, bool exact);

    Events events_;
    std::shared_ptr<WaterfallRecording> shown_;
    std::shared_ptr<Job> job_;
    std::string readingPath_;
    // Cleared when the reader goes: results that come later are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WorkerThreads workers_;
};

// The row (counted from the top) that pixel row y of a picture `height`
// pixels tall shows, when `rows` rows fill it (fewer rows than pixels are
// stretched); none outside.
std::optional<std::size_t> recordingRowAt(std::size_t rows, int y, int height);
// The first pixel row of `row` (a row past the last gives the end).
int recordingPixelOf(std::size_t rows, std::size_t row, int height);

}  // namespace rva::panel
