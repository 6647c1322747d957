// Where the program's durable writes run: never on the GUI thread.
//
// A flush to a USB stick or a network folder can take half a second; the
// window must not wait for it. Every write of a file the user keeps is a
// job for the DiskWriter: the GUI thread hands over the bytes and goes on,
// and when a job has run its `done` function runs on the GUI thread through
// the Dispatcher.
//
// Two lanes, each running its jobs one at a time in the order they were
// submitted, beside each other:
// - the durable lane: a continuous recording's appends, the creation and
//   removal of its file, and every small write (a snapshot, a limit file,
//   a settings file, Save of records held in memory);
// - the bulk lane: a copy of a file of any length (Save of a loaded or
//   recorded file). A copy says how far it has got and can be cancelled
//   (BulkCopy), so that no append or small write ever waits behind one.
//
// A task waits for a job with co_await DiskJob<R>(writer, fn); see below.
#pragma once

#include "dispatcher.h"
#include "job_queue.h"
#include "task.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rva::panel {

// A copy on the bulk lane, shared by the GUI thread (which shows how far it
// has got and may cancel it) and the writer (which runs it). Thread-safe.
class BulkCopy {
public:
    // `what` says what the copy does: "Saving /data/run.spf".
    explicit BulkCopy(std::string what) : what_(std::move(what)) {}

    // Writer: records copied so far of `total`. False once cancelled: the
    // copy stops and leaves its target as it was.
    bool advance(std::uint64_t copied, std::uint64_t total) {
        copied_ = copied;
        total_ = total;
        return !cancelled();
    }
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_.load(); }
    // The copy has run (to its end, to a failure, or cancelled).
    void end() { ended_ = true; }
    bool ended() const { return ended_.load(); }

    std::uint64_t copied() const { return copied_.load(); }
    std::uint64_t total() const { return total_.load(); }
    // "Saving /data/run.spf: 120000 of 480000 records (25 %)".
    std::string progressText() const;

private:
    const std::string what_;
    std::atomic<std::uint64_t> copied_ {0};
    std::atomic<std::uint64_t> total_ {0};
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> ended_ {false};
};

// The paths that writes queued or under way will create or replace, so
// that a name chosen for a new file counts as taken from the moment a write
// to it is handed over, not only once it has landed. Thread-safe.
class PendingPaths {
public:
    // Counts `path` as taken while the claim lives (it goes with its job).
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }
        void release();

    private:
        friend class PendingPaths;
        Claim(PendingPaths* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
        PendingPaths* owner_ = nullptr;
        std::string key_;
    };

    [[nodiscard]] Claim claim(const std::string& path);
    // A write queued or under way creates or replaces `path` (the same file
    // under another spelling of its folder too).
    bool contains(const std::string& path) const;

private:
    static std::string keyOf(const std::string& path);
    mutable std::mutex mutex_;
    std::vector<std::string> keys_;
};

// Anything at `path` (a dangling link included), or a write on its way to
// it: a new file could not take that name without replacing something.
bool nameTaken(const std::string& path, const PendingPaths& pending);

class DiskWriter {
public:
    using Job = std::function<void()>;
    virtual ~DiskWriter() = default;
    // Queues `job` on the durable lane, after every durable job submitted
    // before it. Once it has run, `done` (may be empty) runs on the GUI
    // thread. Any thread.
    virtual void submit(Job job, std::function<void()> done) = 0;
    // Queues `job`, the copy `copy` describes, on the bulk lane. The writer
    // lists it among its copies until it has run. A writer with one lane
    // (for tests and tools) runs it as a durable job.
    virtual void submitBulk(std::shared_ptr<BulkCopy> copy, Job job, std::function<void()> done);

    // The copies on the bulk lane that have not ended, oldest first.
    std::vector<std::shared_ptr<BulkCopy>> bulkCopies() const;
    PendingPaths& pendingPaths() { return pending_; }
    const PendingPaths& pendingPaths() const { return pending_; }

protected:
    void track(std::shared_ptr<BulkCopy> copy);

private:
    PendingPaths pending_;
    mutable std::mutex copiesMutex_;
    mutable std::vector<std::shared_ptr<BulkCopy>> copies_;
};

// The program's writer: a thread for each lane.
class DiskWriterThread : public DiskWriter {
public:
    // `gui` must outlive the writer.
    explicit DiskWriterThread(Dispatcher& gui);
    // Runs every job still queued on both lanes, then ends the threads: a
    // record handed over before the program closes is on disk when it has
    // closed. The `done` functions of those last jobs are posted as usual
    // (the dispatcher may drop them when it is going too).
    ~DiskWriterThread() override;
    DiskWriterThread(const DiskWriterThread&) = delete;
    DiskWriterThread& operator=(const DiskWriterThread&) = delete;

    void submit(Job job, std::function<void()> done) override;
    void submitBulk(std::shared_ptr<BulkCopy> copy, Job job, std::function<void()> done) override;

    // A job is under way or waiting on either lane.
    bool busy() const;
    // Waits up to `limit` for every submitted job of both lanes to have
    // run. True when idle.
    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    Dispatcher& gui_;
    JobQueue durable_;  // "rva-writer"; runs the rest when it closes
    JobQueue bulk_;     // "rva-copier"; runs the rest when it closes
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
//
// With a BulkCopy, fn() runs on the bulk lane as that copy.
template <class R>
class DiskJob {
public:
    DiskJob(DiskWriter& writer, std::function<R()> fn, std::shared_ptr<BulkCopy> bulk = nullptr)
        : writer_(writer),
          fn_(std::move(fn)),
          bulk_(std::move(bulk)),
          result_(std::make_shared<std::optional<R>>()) {}
    DiskJob(const DiskJob&) = delete;
    DiskJob& operator=(const DiskJob&) = delete;
    ~DiskJob() {
        if (token_) token_->abandon();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        token_.emplace(handle);
        DiskWriter::Job job = [fn = std::move(fn_), result = result_] { result->emplace(fn()); };
        std::function<void()> done = [token = *token_] { token.resume(); };
        if (bulk_) {
            writer_.submitBulk(bulk_, std::move(job), std::move(done));
        } else {
            writer_.submit(std::move(job), std::move(done));
        }
    }
    R await_resume() { return std::move(**result_); }

private:
    DiskWriter& writer_;
    std::function<R()> fn_;
    std::shared_ptr<BulkCopy> bulk_;
    // Written on the writer's thread before `done` is posted, read on the
    // GUI thread after: the dispatcher's queue orders the two.
    std::shared_ptr<std::optional<R>> result_;
    std::optional<ResumeToken> token_;
};

}  // namespace rva::panel
