// Where the program's durable writes run: never on the GUI thread.
//
// A flush to a USB stick or a network folder can take half a second; the
// window must not wait for it. Every write of a file the user keeps (the
// recording's records, Save of records, the snapshot, a limit file) is a
// job for the DiskWriter: the GUI thread hands over the bytes and goes on,
// the jobs run one at a time in the order they were submitted, and when a
// job has run its `done` function runs on the GUI thread through the
// Dispatcher, in the same order.
//
// A task waits for a job with co_await DiskJob<R>(writer, fn); see below.
#pragma once

#include "dispatcher.h"
#include "job_queue.h"
#include "task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace rva::panel {

class DiskWriter {
public:
    using Job = std::function<void()>;
    virtual ~DiskWriter() = default;
    // Queues `job` after every job submitted before it. Once it has run,
    // `done` (may be empty) runs on the GUI thread. Any thread.
    virtual void submit(Job job, std::function<void()> done) = 0;
};

// The program's writer: one thread of its own.
class DiskWriterThread : public DiskWriter {
public:
    // `gui` must outlive the writer.
    explicit DiskWriterThread(Dispatcher& gui);
    // Runs every job still queued, then ends the thread: a record handed
    // over before the program closes is on disk when it has closed. The
    // `done` functions of those last jobs are posted as usual (the
    // dispatcher may drop them when it is going too).
    ~DiskWriterThread() override;
    DiskWriterThread(const DiskWriterThread&) = delete;
    DiskWriterThread& operator=(const DiskWriterThread&) = delete;

    void submit(Job job, std::function<void()> done) override;

    // A job is under way or waiting.
    bool busy() const;
    // Waits up to `limit` for every submitted job to have run. True when idle.
    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    Dispatcher& gui_;
    JobQueue queue_;  // "rva-writer"; runs the rest when it closes
};

// Runs each job at once on the submitting thread and posts `done`. For
// tests and tools; the order of jobs and `done` functions is the thread's.
class InlineDiskWriter : public DiskWriter {
public:
    explicit InlineDiskWriter(Dispatcher& gui) : gui_(gui) {}
    void submit(Job job, std::function<void()> done) override {
        job();
        if (done) gui_.post(std::move(done));
    }

private:
    Dispatcher& gui_;
};

// co_await DiskJob<R>(writer, fn): runs fn() on the writer, resumes the
// task on the GUI thread with its result. A task abandoned meanwhile is not
// resumed, but its job still runs to its end: a write that was handed over
// is never dropped.
template <class R>
class DiskJob {
public:
    DiskJob(DiskWriter& writer, std::function<R()> fn)
        : writer_(writer),
          fn_(std::move(fn)),
          result_(std::make_shared<std::optional<R>>()) {}
    DiskJob(const DiskJob&) = delete;
    DiskJob& operator=(const DiskJob&) = delete;
    ~DiskJob() {
        if (token_) token_->abandon();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        token_.emplace(handle);
        writer_.submit([fn = std::move(fn_), result = result_] { result->emplace(fn()); },
                       [token = *token_] { token.resume(); });
    }
    R await_resume() { return std::move(**result_); }

private:
    DiskWriter& writer_;
    std::function<R()> fn_;
    // Written on the writer's thread before `done` is posted, read on the
    // GUI thread after: the dispatcher's queue orders the two.
    std::shared_ptr<std::optional<R>> result_;
    std::optional<ResumeToken> token_;
};

}  // namespace rva::panel
