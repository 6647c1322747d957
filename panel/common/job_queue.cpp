#include "job_queue.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <utility>

namespace rva::panel {

JobQueue::JobQueue(const char* threadName, AtClose atClose, std::function<void()> prepare)
    : atClose_(atClose),
      prepare_(std::move(prepare)) {
    // The system takes at most 15 characters and refuses a longer name
    // outright; cut here, the thread keeps the start of its name.
    std::strncpy(threadName_, threadName ? threadName : "", sizeof threadName_ - 1);
    thread_ = std::thread([this] { run(); });
}

JobQueue::~JobQueue() { close(); }

void JobQueue::close() {
    std::deque<Entry> dropped;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        if (atClose_ == AtClose::DropRest) {
            dropped.swap(queue_);
            ended_ = true;
        }
    }
    changed_.notify_all();
    // Destroyed outside the lock: a job may hold the last reference to
    // whatever it captured, and that may want the queue.
    dropped.clear();
    if (thread_.joinable()) thread_.join();
}

JobQueue::JobId JobQueue::submit(Job job) {
    JobId id = 0;
    {
        const std::lock_guard lock(mutex_);
        if (ended_) return 0;  // `job` goes with this frame, outside the lock
        id = nextId_++;
        queue_.push_back({id, std::move(job)});
    }
    changed_.notify_all();
    return id;
}

bool JobQueue::withdraw(JobId id) {
    Entry withdrawn;
    {
        const std::lock_guard lock(mutex_);
        auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == queue_.end()) return false;
        withdrawn = std::move(*it);
        queue_.erase(it);
    }
    // Waking waitIdle(): the queue may be empty now.
    changed_.notify_all();
    return true;
}

bool JobQueue::busy() const {
    const std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

bool JobQueue::waitIdle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return !running_ && queue_.empty(); });
}

void JobQueue::run() {
    pthread_setname_np(pthread_self(), threadName_);
    if (prepare_) prepare_();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // With RunRest a closing queue ends only once it is empty; with
        // DropRest close() has emptied it already.
        if (queue_.empty()) break;
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        entry.job();
        // Gone before the queue counts as idle: whoever waited for it may
        // then rely on its captures having been released.
        entry = {};
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
    ended_ = true;
}

}  // namespace rva::panel
