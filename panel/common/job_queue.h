// One thread that runs jobs one at a time, in the order they were submitted.
//
// The machinery under the program's disk writer, its link thread and the
// sweep tool's writer: each wraps a JobQueue and says what a job is to it.
// A job that has not started can be taken back by its id; busy() and
// waitIdle() tell whether anything is under way or waiting; and the queue's
// ending rule says what becomes of the jobs still waiting when it closes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rva::panel {

class JobQueue {
public:
    using Job = std::function<void()>;
    // 0 is never the id of a job: it marks one the queue refused.
    using JobId = std::uint64_t;

    // What close() does with the jobs that have not started. Either way the
    // one under way runs to its end first.
    enum class AtClose {
        RunRest,   // runs every job still waiting: nothing handed over is dropped
        DropRest,  // drops them unrun
    };

    // Starts the thread, named `threadName` where the system shows its
    // threads (ps -L, top -H, a debugger); a name longer than 15 characters
    // is cut to 15. `prepare`, when given, runs first on the new thread,
    // before any job (to set the thread's signal mask, say).
    JobQueue(const char* threadName, AtClose atClose, std::function<void()> prepare = {});
    // Closes the queue (see close()).
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues `job` after every job submitted before it. Returns its id, or
    // 0 once the queue no longer takes jobs: with DropRest from the moment
    // close() begins, with RunRest once the thread has ended (a job may
    // still hand over a follow-up while the queue closes). A refused job is
    // destroyed unrun. Any thread.
    JobId submit(Job job);
    // Takes back a job that has not started: it never runs, and it is
    // destroyed before withdraw() returns. False when it has started or
    // ended (it then runs to its end) or the id is unknown. Any thread.
    bool withdraw(JobId id);

    // A job is under way or waiting.
    bool busy() const;
    // Waits up to `limit` for every submitted job to have run. True when idle.
    bool waitIdle(std::chrono::milliseconds limit) const;

    // Ends the thread by the queue's rule and waits for it. From one thread
    // at a time, never the queue's own (not from a job); calling it again
    // does nothing.
    void close();

private:
    struct Entry {
        JobId id = 0;
        Job job;
    };
    void run();

    const AtClose atClose_;
    char threadName_[16] = {};
    std::function<void()> prepare_;
    mutable std::mutex mutex_;
    // Signalled when a job arrives, one ends or is taken back, and on close.
    mutable std::condition_variable changed_;
    std::deque<Entry> queue_;
    JobId nextId_ = 1;
    bool running_ = false;   // a job is under way
    bool stopping_ = false;  // close() has begun
    bool ended_ = false;     // the thread takes no more jobs
    std::thread thread_;     // last: starts once everything above is set
};

}  // namespace rva::panel
