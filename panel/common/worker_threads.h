// The threads a window starts for work that must not hold up its events
// (reading a large file, one record): each runs on its own, and the window
// waits for those still running only when it goes, after asking them to
// stop. No thread is left running unowned, so none is still ending while
// the process exits.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace rva::panel {

class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { joinAll(); }

    // Runs `work` on a new thread. Threads that have finished are joined
    // here, which takes no time: they have returned.
    template <class Work>
    void start(Work work) {
        joinFinished();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([work = std::move(work), finished]() mutable {
            ::pthread_setname_np(::pthread_self(), "rva-worker");  // as top and perf list it
            work();
            finished->store(true);
        });
        running_.push_back({std::move(thread), std::move(finished)});
    }

    // Waits for every thread. The owner first tells them to stop.
    void joinAll() {
        for (Worker& worker : running_) worker.thread.join();
        running_.clear();
    }

    std::size_t count() const { return running_.size(); }
    // True when every thread started has returned.
    bool allFinished() const {
        return std::all_of(running_.begin(), running_.end(),
                           [](const Worker& worker) { return worker.finished->load(); });
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void joinFinished() {
        auto done = std::stable_partition(running_.begin(), running_.end(),
                                          [](const Worker& worker) { return !worker.finished->load(); });
        for (auto it = done; it != running_.end(); ++it) it->thread.join();
        running_.erase(done, running_.end());
    }

    std::vector<Worker> running_;
};

}  // namespace rva::panel
