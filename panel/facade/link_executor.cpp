/*
 * Runs queued calls one after another on a thread of its own and posts each completion to the GUI
 * dispatcher. One mutex guards the queue and the running and stopping flags, and one condition
 * variable announces their changes to the worker and to anyone waiting for idle.
 */
#include "link_executor.h"

#include <algorithm>

namespace rva::panel {

LinkThread::LinkThread(LibraryBinding& library, Dispatcher& gui)
    : library_(library),
      gui_(gui),
      thread_([this] { run(); }) {}

LinkThread::~LinkThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

LinkExecutor::JobId LinkThread::submit(Call call, std::function<void()> done) {
    JobId id = 0;
    {
        const std::lock_guard lock(mutex_);
        // Ids start at 1, so 0 means the job was refused and neither function will run.
        if (stopping_) return 0;
        id = nextId_++;
        queue_.push_back({id, std::move(call), std::move(done)});
    }
    changed_.notify_all();
    return id;
}

bool LinkThread::withdraw(JobId job) {
    Job withdrawn;
    {
        const std::lock_guard lock(mutex_);
        auto it = std::find_if(queue_.begin(), queue_.end(), [job](const Job& j) { return j.id == job; });
        // A job leaves the queue as it starts, so one under way is not found here.
        if (it == queue_.end()) return false;
        withdrawn = std::move(*it);
        queue_.erase(it);
    }
    // Destroyed outside the lock: the functions may hold the last reference
    // to whatever they captured.
    changed_.notify_all();
    return true;
}

bool LinkThread::busy() const {
    const std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

bool LinkThread::waitIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Idle means the completions were posted, not that the GUI has run them.
    return changed_.wait_for(lock, limit, [this] { return !running_ && queue_.empty(); });
}

void LinkThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // Released during the call so that submit(), withdraw() and busy() are not held up by a
        // slow transfer.
        lock.unlock();
        job.call(library_);
        // Posted before the next call starts, so that the GUI learns of the
        // calls in the order they ran.
        gui_.post(std::move(job.done));
        // Destroys what the call captured while the lock is free and before the thread reports
        // idle.
        job = {};
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace rva::panel
