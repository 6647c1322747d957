#include "waterfall_recording.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace rva::panel {

namespace {

// Runs `f` on the GUI thread; callable from any thread.
template <class F>
void postToGui(F f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

}  // namespace

RecordingReader::RecordingReader(Events events) : events_(std::move(events)) {}

RecordingReader::~RecordingReader() {
    *alive_ = false;
    // A reduction under way stops at its next batch of records; cancelled
    // ones already have.
    if (job_) job_->cancel = true;
    workers_.joinAll();
}

void RecordingReader::open(const std::string& path, std::size_t rows) { start(nullptr, 0, UINT64_MAX, rows, path); }

void RecordingReader::reduce(std::uint64_t first, std::uint64_t last, std::size_t rows) {
    if (!shown_) return;
    last = std::min(last, shown_->total);
    if (first >= last) return;
    start(shown_, first, last, rows, {});
}

void RecordingReader::cancel() {
    if (!job_) return;
    job_->cancel = true;
    job_.reset();
}

void RecordingReader::start(std::shared_ptr<WaterfallRecording> recording, std::uint64_t first, std::uint64_t last,
                            std::size_t rows, const std::string& openPath) {
    if (job_) job_->cancel = true;
    auto job = std::make_shared<Job>();
    job->first = first;
    job->last = last;
    job->rows = std::max<std::size_t>(1, rows);
    job_ = job;
    readingPath_ = recording ? recording->path : openPath;

    // `this` is used on the GUI thread only, while `alive` says it stands.
    workers_.start([this, alive = alive_, job, recording, openPath] {
        std::shared_ptr<WaterfallRecording> shown = recording;
        auto reduction = std::make_shared<RecordReduction>();
        std::string error;
        if (!shown) {
            RecordOpenResult opened = openRecordFile(openPath);
            if (opened.status != RecordLoadStatus::Loaded) {
                error = opened.error;
            } else {
                auto store = std::make_shared<RecordStore>();
                store->useFile(std::move(opened.fd), openPath);
                shown = std::make_shared<WaterfallRecording>();
                shown->total = store->size();
                shown->store = std::move(store);
                shown->path = openPath;
                job->last = std::min(job->last, shown->total);
                if (shown->total == 0) error = openPath + ": the file holds no records";
            }
        }
        if (error.empty()) {
            *reduction = reduceRecords(
                *shown->store, job->first, job->last, job->rows,
                [this, alive, job](std::uint64_t done, std::uint64_t total) {
                    postToGui([this, alive, job, done, total] {
                        if (*alive && job == job_ && total > 0 && events_.progress) events_.progress(done, total);
                    });
                },
                &job->cancel);
            error = reduction->error;
        }
        postToGui([this, alive, job, shown, reduction, error] {
            if (*alive) done(job, shown, std::move(*reduction), error);
        });
    });
}

void RecordingReader::done(const std::shared_ptr<Job>& job, std::shared_ptr<WaterfallRecording> recording,
                           RecordReduction reduction, const std::string& error) {
    // Cancelled, or a newer range asked for meanwhile.
    if (job != job_) return;
    job_.reset();
    const bool shown = recording && !reduction.cancelled && reduction.rows > 0;
    if (shown) {
        recording->first = job->first;
        recording->last = job->last;
        recording->rowsAsked = job->rows;
        recording->reduction = std::move(reduction);
        shown_ = std::move(recording);
    }
    if (events_.ended) events_.ended(shown, error);
}

void RecordingReader::read(std::uint64_t index, std::function<void(const TraceRecord&)> use) {
    if (!shown_) return;
    workers_.start([alive = alive_, store = shown_->store, index, use = std::move(use)] {
        const TraceRecord record = (*store)[static_cast<std::size_t>(index)];
        postToGui([alive, record, use] {
            if (*alive) use(record);
        });
    });
}

std::optional<std::size_t> recordingRowAt(std::size_t rows, int y, int height) {
    if (rows == 0 || y < 0 || height <= 0) return std::nullopt;
    const auto h = static_cast<std::size_t>(height);
    const std::size_t top = rows < h ? static_cast<std::size_t>(y) * rows / h : static_cast<std::size_t>(y);
    if (top >= rows) return std::nullopt;
    return top;
}

int recordingPixelOf(std::size_t rows, std::size_t row, int height) {
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    if (rows == 0 || rows >= h) return static_cast<int>(row);
    // The first y with y x rows / h >= row.
    return static_cast<int>((row * h + rows - 1) / rows);
}

}  // namespace rva::panel
