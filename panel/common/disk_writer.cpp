/*
 * One worker thread takes entries from a queue and runs them, while a single mutex guards the
 * queue and both flags. Submitters, the destructor and the worker signal the same condition
 * variable, which both the worker and idle waiters sleep on, so they wake everyone.
 */
#include "disk_writer.h"

namespace rva::panel {

// thread_ is declared last, so the mutex, queue and flags exist before run() touches them.
DiskWriterThread::DiskWriterThread(Dispatcher& gui) : gui_(gui), thread_([this] { run(); }) {}

DiskWriterThread::~DiskWriterThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void DiskWriterThread::submit(Job job, std::function<void()> done) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({std::move(job), std::move(done)});
    }
    changed_.notify_all();
}

bool DiskWriterThread::busy() const {
    const std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

bool DiskWriterThread::waitIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !running_ && queue_.empty(); });
}

void DiskWriterThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping ends the thread only once the queue is empty: nothing
        // handed over is dropped.
        if (queue_.empty()) return;
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        // Set before unlocking, so the job still counts as busy after leaving the queue.
        running_ = true;
        lock.unlock();
        entry.job();
        if (entry.done) gui_.post(std::move(entry.done));
        // Destroys the job's captures outside the lock, before idleness is reported.
        entry = {};
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace rva::panel
