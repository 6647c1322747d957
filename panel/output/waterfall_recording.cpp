/*
 * Opens record files and reduces ranges of them on worker threads, handing pictures back through
 * calls queued to the GUI thread. open and reduce both go through start, which cancels the job
 * before it and makes a new Job the current one. run does the work and posts to picture and done,
 * which pass rows on to show and then raise the events. shown_, job_ and the events belong to the
 * GUI thread: a posted call first tests `alive`, then drops its result if its job is no longer
 * job_.
 */
#include "waterfall_recording.h"

#include "progress_throttle.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>

namespace rva::panel {

namespace {

// Runs `f` on the GUI thread; callable from any thread.
template <class F>
void postToGui(F f) {
    // Calls queued from one thread run in the order posted, so a job's pictures arrive before its
    // end.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

}  // namespace

RecordingReader::RecordingReader(Events events) : events_(std::move(events)) {}

// Belongs on the GUI thread: *alive_ is a plain bool that the queued calls test there. The join
// comes before the members go, since workers still use `this`; it also waits for any read().
RecordingReader::~RecordingReader() {
    *alive_ = false;
    // A reduction under way stops at its next batch of records; cancelled
    // ones already have.
    if (job_) job_->cancel = true;
    workers_.joinAll();
}

// UINT64_MAX stands for the end of the file, whose size is unknown until run has opened it and
// cuts the range.
void RecordingReader::open(const std::string& path, std::size_t rows) { start(nullptr, 0, UINT64_MAX, rows, path); }

void RecordingReader::reduce(std::uint64_t first, std::uint64_t last, std::size_t rows) {
    if (!shown_) return;
    // With 1000 records, [900, 1200) becomes [900, 1000), while [1000, 1200) returns and leaves a
    // job under way running.
    last = std::min(last, shown_->total);
    if (first >= last) return;
    start(shown_, first, last, rows, {});
}

void RecordingReader::cancel() {
    if (!job_) return;
    // The flag stops the worker; clearing job_ also discards results already queued, so `ended` is
    // not raised.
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
    // `this` is used on the GUI thread only, while `alive` says it stands;
    // the worker reads the job's range and `recording`'s store and total,
    // which stay as they are.
    workers_.start([this, job, recording, openPath] { run(job, recording, openPath); });
}

// Opens the file if no recording is given, then takes one of two ways: a single pass when the
// range has no more records than rows, otherwise a sample refined by the reduction. A cancelled
// job returns without calling finish.
void RecordingReader::run(const std::shared_ptr<Job>& job, std::shared_ptr<WaterfallRecording> recording,
                          const std::string& openPath) {
    const std::shared_ptr<bool> alive = alive_;
    auto finish = [this, alive, job](std::shared_ptr<WaterfallRecording> shown,
                                     std::optional<RecordReduction> reduction, bool exact, std::string error) {
        // Held by pointer because captures are const inside the posted lambda, where moving from
        // the optional itself would only copy it.
        auto result = std::make_shared<std::optional<RecordReduction>>(std::move(reduction));
        postToGui([this, alive, job, shown = std::move(shown), result, exact, error = std::move(error)] {
            if (*alive) done(job, shown, std::move(*result), exact, error);
        });
    };
    if (!recording) {
        RecordOpenResult opened = openRecordFile(openPath);
        if (opened.status != RecordLoadStatus::Loaded) return finish(nullptr, std::nullopt, false, opened.error);
        auto store = std::make_shared<RecordStore>();
        store->useFile(std::move(opened.fd), openPath);
        // A new object, not yet in shown_: if opening or reading fails before a first picture, the
        // recording shown before stays.
        recording = std::make_shared<WaterfallRecording>();
        recording->total = store->size();
        recording->store = std::move(store);
        recording->path = openPath;
        job->last = std::min(job->last, recording->total);
        if (recording->total == 0)
            return finish(nullptr, std::nullopt, false, openPath + ": the file holds no records");
    }
    const RecordStore& store = *recording->store;
    const std::uint64_t first = job->first;
    const std::uint64_t last = std::min(job->last, recording->total);
    const std::size_t rows = job->rows;
    auto cancelled = [&job] { return job->cancel.load(std::memory_order_relaxed); };
    auto post = [this, alive, job, recording](RecordReduction picture, std::uint64_t done, std::uint64_t total) {
        auto shown = std::make_shared<RecordReduction>(std::move(picture));
        postToGui([this, alive, job, recording, shown, done, total] {
            if (*alive) this->picture(job, recording, std::move(*shown), done, total);
        });
    };
    // Progress and pictures go to the GUI thread about ten times a second.
    ProgressThrottle throttle;

    if (last - first <= rows) {
        // One record a row or fewer: the sample would be the reduction.
        RecordReduction reduction = reduceRecords(
            store, first, last, rows,
            [&](std::uint64_t done, std::uint64_t total) {
                if (done < total && throttle.admit(perMille(done, total))) {
                    postToGui([this, alive, job, done, total] {
                        if (*alive && job == job_ && events_.progress) events_.progress(done, total);
                    });
                }
            },
            &job->cancel);
        if (reduction.cancelled) return;
        // Copied first, because the order in which arguments are evaluated is unspecified and
        // `reduction` is moved in the same call.
        std::string error = reduction.error;
        return finish(recording, std::move(reduction), true, error);
    }

    // The sample: shown once read, or as far as it is read after a quarter
    // of a second and then ten times a second until it is.
    using Clock = std::chrono::steady_clock;
    constexpr auto kFirstPartialSample = std::chrono::milliseconds(250);
    RecordSampler sampler(store, first, last, rows);
    const auto began = Clock::now();
    auto shownAt = Clock::time_point {};
    while (!cancelled() && sampler.step()) {
        const auto now = Clock::now();
        if (now - began >= kFirstPartialSample && now - shownAt >= ProgressThrottle::kInterval) {
            // A `done` of 0 keeps picture() from raising a progress event for the sample.
            post(sampler.picture(), 0, last - first);
            shownAt = now;
        }
    }
    if (cancelled()) return;
    if (!sampler.error().empty()) return finish(recording, std::nullopt, false, sampler.error());
    const RecordReduction sample = sampler.picture();
    post(sample, 0, last - first);

    // The reduction, its complete rows in place of their samples.
    RecordReducer reducer(store, first, last, rows);
    throttle.admit(0);
    while (!cancelled() && reducer.step()) {
        const std::uint64_t done = reducer.reduction().recordsDone;
        if (throttle.admit(perMille(done, reducer.total())))
            post(refinedPicture(reducer.reduction(), reducer.rowsComplete(), sample), done, reducer.total());
    }
    if (cancelled()) return;
    // On a read error the rows completed so far are still handed over, with samples in the
    // remaining places and `exact` false.
    std::string error = reducer.reduction().error;
    if (!error.empty())
        return finish(recording, refinedPicture(reducer.reduction(), reducer.rowsComplete(), sample), false, error);
    finish(recording, std::move(reducer.reduction()), true, {});
}

void RecordingReader::show(const std::shared_ptr<Job>& job, const std::shared_ptr<WaterfallRecording>& recording,
                           RecordReduction reduction, bool exact) {
    const bool first = !job->pictured;
    job->pictured = true;
    // In a reduce(), `recording` is the very object in shown_. Its range is changed only here,
    // together with the first picture, so range and rows match; until then the old ones stay.
    if (first) {
        recording->first = job->first;
        recording->last = std::min(job->last, recording->total);
        recording->rowsAsked = job->rows;
        shown_ = recording;
    }
    recording->reduction = std::move(reduction);
    recording->exact = exact;
    if (events_.pictured) events_.pictured(first);
}

void RecordingReader::picture(const std::shared_ptr<Job>& job, const std::shared_ptr<WaterfallRecording>& recording,
                              RecordReduction reduction, std::uint64_t done, std::uint64_t total) {
    // Cancelled, or a newer range asked for meanwhile.
    if (job != job_ || reduction.rows == 0) return;
    show(job, recording, std::move(reduction), false);
    // job_ is compared again because the `pictured` handler may have cancelled or started another
    // job.
    if (job == job_ && total > 0 && done > 0 && events_.progress) events_.progress(done, total);
}

void RecordingReader::done(const std::shared_ptr<Job>& job, std::shared_ptr<WaterfallRecording> recording,
                           std::optional<RecordReduction> reduction, bool exact, const std::string& error) {
    // Cancelled, or a newer range asked for meanwhile.
    if (job != job_) return;
    // Cleared before the events, so handlers find reducing() and refining() false and may start a
    // new job.
    job_.reset();
    // A sample already shown counts, even when the reduction then fails and brings no rows.
    bool shown = job->pictured;
    if (recording && reduction && !reduction->cancelled && reduction->rows > 0) {
        show(job, recording, std::move(*reduction), exact);
        shown = true;
    }
    if (events_.ended) events_.ended(shown, error);
}

void RecordingReader::read(std::uint64_t index, std::function<void(const TraceRecord&)> use) {
    if (!shown_) return;
    // The store is shared, so the record comes from the recording shown at the time of the call
    // even if another is opened meanwhile. cancel() does not stop this read.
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
    // 100 rows on 400 pixels: y = 399 gives 399 * 100 / 400 = 99, and y = 400 gives 100, which is
    // outside. With at least as many rows as pixels, y is the row itself.
    const std::size_t top = rows < h ? static_cast<std::size_t>(y) * rows / h : static_cast<std::size_t>(y);
    if (top >= rows) return std::nullopt;
    return top;
}

// Rounds up where recordingRowAt rounds down: with 3 rows on 10 pixels row 1 starts at (10 + 2) /
// 3 = 4, since pixel 3 still gives 9 / 10 = 0. Row 3 gives 10, the end.
int recordingPixelOf(std::size_t rows, std::size_t row, int height) {
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    if (rows == 0 || rows >= h) return static_cast<int>(row);
    // The first y with y x rows / h >= row.
    return static_cast<int>((row * h + rows - 1) / rows);
}

}  // namespace rva::panel
