// A window's worker threads: each runs on its own, finished ones are
// joined as new ones start, and the owner going waits for those still
// running, so that none outlives it.
#include "worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using rva::panel::WorkerThreads;

// A gate a worker waits at until the test opens it.
class WtGate {
public:
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

bool wtWaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.load();
}

TEST(WorkerThreads, FinishedWorkersAreJoinedAsNewOnesStartAndRunningOnesAreKept) {
    WtGate gate;
    std::atomic<bool> quickDone {false};
    WorkerThreads workers;
    workers.start([&gate] { gate.wait(); });
    workers.start([&quickDone] { quickDone = true; });
    EXPECT_EQ(workers.count(), 2u);
    ASSERT_TRUE(wtWaitFor(quickDone));
    // The quick one has returned; give its thread the moment to say so.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::atomic<bool> thirdDone {false};
    workers.start([&thirdDone] { thirdDone = true; });
    EXPECT_EQ(workers.count(), 2u) << "the blocked worker and the new one; the finished one was joined";
    gate.open();
    workers.joinAll();
    EXPECT_EQ(workers.count(), 0u);
    EXPECT_TRUE(thirdDone);
}

// The owner going waits for a worker that is still at work: what the worker
// does before it returns has happened by then.
TEST(WorkerThreads, TheOwnerGoingWaitsForWorkersStillRunning) {
    std::atomic<bool> started {false};
    std::atomic<bool> stop {false};
    std::atomic<bool> returned {false};
    {
        WorkerThreads workers;
        workers.start([&] {
            started = true;
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            returned = true;
        });
        ASSERT_TRUE(wtWaitFor(started));
        stop = true;  // the owner asks it to stop, then goes
    }
    EXPECT_TRUE(returned);
}

}  // namespace
