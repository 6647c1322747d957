// The job queue under the disk writer, the link thread and the sweep tool's
// writer: one job at a time in submission order on a thread of its own, a
// waiting job taken back by its id, idle when everything has run, and each
// ending rule (run the rest, drop the rest).
#include "job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace rva::panel;
using namespace std::chrono_literals;

// A job that holds the queue's thread until released, and says when it has
// started.
class QueueGate {
public:
    JobQueue::Job job() {
        return [this] {
            started_.set_value();
            opened_.wait();
        };
    }
    void waitStarted() { startedFuture_.wait(); }
    void open() { open_.set_value(); }

private:
    std::promise<void> started_;
    std::future<void> startedFuture_ = started_.get_future();
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
};

// What the jobs did, written from the queue's thread.
struct QueueRunLog {
    std::mutex mutex;
    std::vector<int> ran;
    JobQueue::Job job(int k) {
        return [this, k] {
            const std::lock_guard lock(mutex);
            ran.push_back(k);
        };
    }
    std::vector<int> snapshot() {
        const std::lock_guard lock(mutex);
        return ran;
    }
};

TEST(JobQueue, RunsJobsOneAtATimeInSubmissionOrderOffTheSubmittingThread) {
    QueueRunLog log;
    std::atomic<int> inside {0};
    std::atomic<int> overlaps {0};
    std::atomic<bool> onSubmitter {false};
    const auto submitter = std::this_thread::get_id();
    JobQueue queue("test-queue", JobQueue::AtClose::RunRest);
    for (int k = 0; k < 6; ++k) {
        queue.submit([&, k] {
            if (inside.fetch_add(1) != 0) ++overlaps;
            if (std::this_thread::get_id() == submitter) onSubmitter = true;
            // The slowest job first: a later one must not overtake it.
            std::this_thread::sleep_for(k == 0 ? 40ms : 1ms);
            log.job(k)();
            inside.fetch_sub(1);
        });
    }
    ASSERT_TRUE(queue.waitIdle(10s));
    EXPECT_EQ(log.snapshot(), (std::vector<int> {0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_FALSE(onSubmitter.load());
}

TEST(JobQueue, AWithdrawnJobNeverRunsAndIsReleasedAtOnce) {
    QueueRunLog log;
    QueueGate gate;
    JobQueue queue("test-queue", JobQueue::AtClose::RunRest);
    queue.submit(gate.job());
    gate.waitStarted();
    const JobQueue::JobId first = queue.submit(log.job(1));
    auto captured = std::make_shared<int>(0);
    const JobQueue::JobId second = queue.submit([&log, captured] { log.job(2)(); });
    const JobQueue::JobId third = queue.submit(log.job(3));
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);

    EXPECT_TRUE(queue.withdraw(second));
    EXPECT_EQ(captured.use_count(), 1) << "the withdrawn job is destroyed, not kept until its turn";
    EXPECT_FALSE(queue.withdraw(second)) << "taken back once only";
    EXPECT_FALSE(queue.withdraw(0));
    EXPECT_FALSE(queue.withdraw(third + 100));

    gate.open();
    ASSERT_TRUE(queue.waitIdle(10s));
    EXPECT_EQ(log.snapshot(), (std::vector<int> {1, 3}));
    EXPECT_FALSE(queue.withdraw(first)) << "a job that has run cannot be taken back";
}

TEST(JobQueue, AJobUnderWayCannotBeWithdrawnAndRunsToItsEnd) {
    QueueGate gate;
    std::atomic<bool> ended {false};
    JobQueue queue("test-queue", JobQueue::AtClose::DropRest);
    const JobQueue::JobId id = queue.submit([&, job = gate.job()] {
        job();
        ended = true;
    });
    gate.waitStarted();
    EXPECT_FALSE(queue.withdraw(id));
    EXPECT_TRUE(queue.busy());
    gate.open();
    ASSERT_TRUE(queue.waitIdle(10s));
    EXPECT_TRUE(ended.load());
}

TEST(JobQueue, IdleOnlyOnceEveryJobHasRun) {
    JobQueue queue("test-queue", JobQueue::AtClose::RunRest);
    EXPECT_FALSE(queue.busy());
    EXPECT_TRUE(queue.waitIdle(0ms)) << "a queue with nothing to do is idle";

    QueueGate gate;
    QueueRunLog log;
    queue.submit(gate.job());
    queue.submit(log.job(1));
    gate.waitStarted();
    EXPECT_TRUE(queue.busy());
    EXPECT_FALSE(queue.waitIdle(50ms)) << "a job holds the thread";
    gate.open();
    EXPECT_TRUE(queue.waitIdle(10s));
    EXPECT_FALSE(queue.busy());
    EXPECT_EQ(log.snapshot(), (std::vector<int> {1})) << "idle means the waiting job has run too";
}

TEST(JobQueue, IdleOnceTheLastWaitingJobIsWithdrawn) {
    QueueGate gate;
    JobQueue queue("test-queue", JobQueue::AtClose::RunRest);
    queue.submit(gate.job());
    gate.waitStarted();
    const JobQueue::JobId waiting = queue.submit([] {});
    // Waits on another thread while the job under way ends and the waiting
    // one is taken back: both must wake it.
    auto idle = std::async(std::launch::async, [&] { return queue.waitIdle(10s); });
    gate.open();
    queue.withdraw(waiting);
    EXPECT_TRUE(idle.get());
}

// What closing does to the job under way and to those still waiting.
struct QueueCloseCase {
    const char* name;
    JobQueue::AtClose atClose;
    std::vector<int> ran;
};

class JobQueueClose : public ::testing::TestWithParam<QueueCloseCase> {};

TEST_P(JobQueueClose, TheJobUnderWayEndsAndTheWaitingOnesGoByTheRule) {
    QueueRunLog log;
    std::atomic<bool> firstEnded {false};
    QueueGate gate;
    JobQueue queue("test-queue", GetParam().atClose);
    queue.submit([&, job = gate.job()] {
        job();
        std::this_thread::sleep_for(20ms);
        firstEnded = true;
        log.job(0)();
    });
    for (int k = 1; k < 5; ++k) queue.submit(log.job(k));
    gate.waitStarted();
    // Closed with the first job under way and four waiting.
    std::thread closer([&] { queue.close(); });
    if (GetParam().atClose == JobQueue::AtClose::DropRest) {
        // Refusing jobs shows that close() has begun (and dropped the rest).
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (queue.submit([] {}) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    } else {
        // Nothing shows it for a queue that runs the rest: a moment for
        // close() to begin.
        std::this_thread::sleep_for(50ms);
    }
    gate.open();
    closer.join();
    EXPECT_TRUE(firstEnded.load()) << "the job under way is never cut short";
    EXPECT_EQ(log.snapshot(), GetParam().ran);
}

TEST_P(JobQueueClose, AClosedQueueRefusesJobs) {
    JobQueue queue("test-queue", GetParam().atClose);
    queue.close();
    std::atomic<bool> ran {false};
    EXPECT_EQ(queue.submit([&] { ran = true; }), 0u);
    EXPECT_FALSE(queue.busy());
    EXPECT_TRUE(queue.waitIdle(0ms));
    EXPECT_FALSE(ran.load());
    queue.close();  // again: nothing to do
}

INSTANTIATE_TEST_SUITE_P(Rules, JobQueueClose,
                         ::testing::Values(QueueCloseCase {"RunRest", JobQueue::AtClose::RunRest, {0, 1, 2, 3, 4}},
                                           QueueCloseCase {"DropRest", JobQueue::AtClose::DropRest, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A job that hands over a follow-up while the queue closes: a queue that
// runs the rest runs that too (a write is never dropped), one that drops
// the rest refuses it.
TEST(JobQueue, AFollowUpHandedOverWhileClosingFollowsTheRule) {
    struct Case {
        JobQueue::AtClose atClose;
        bool followUpRuns;
    };
    for (const Case& c : {Case {JobQueue::AtClose::RunRest, true}, Case {JobQueue::AtClose::DropRest, false}}) {
        SCOPED_TRACE(c.followUpRuns ? "RunRest" : "DropRest");
        std::atomic<bool> followUpRan {false};
        JobQueue::JobId followUp = 99;
        JobQueue queue("test-queue", c.atClose);
        QueueGate gate;
        std::promise<void> closing;
        auto closingSeen = closing.get_future().share();
        queue.submit([&, job = gate.job()] {
            job();
            // Handed over once close() is (very likely) under way.
            closingSeen.wait();
            std::this_thread::sleep_for(30ms);
            followUp = queue.submit([&] { followUpRan = true; });
        });
        gate.waitStarted();
        gate.open();
        std::thread closer([&] {
            closing.set_value();
            queue.close();
        });
        closer.join();
        EXPECT_EQ(followUpRan.load(), c.followUpRuns);
        if (c.followUpRuns) {
            EXPECT_NE(followUp, 0u);
        }
    }
}

std::string queueThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(JobQueue, TheThreadCarriesItsNameCutToFifteenCharacters) {
    struct Case {
        const char* given;
        const char* shown;
    };
    for (const Case& c : {Case {"rva-link", "rva-link"}, Case {"sweep-writer", "sweep-writer"},
                          Case {"a-name-far-too-long", "a-name-far-too-"}}) {
        std::string seen;
        JobQueue queue(c.given, JobQueue::AtClose::RunRest);
        queue.submit([&] { seen = queueThreadName(); });
        ASSERT_TRUE(queue.waitIdle(10s));
        EXPECT_EQ(seen, c.shown) << c.given;
    }
}

bool signalBlocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(JobQueue, PrepareRunsOnTheQueuesThreadBeforeAnyJob) {
    ASSERT_FALSE(signalBlocked(SIGUSR2));
    std::atomic<bool> blockedInJob {false};
    {
        JobQueue queue("test-queue", JobQueue::AtClose::RunRest, [] {
            sigset_t mask;
            sigemptyset(&mask);
            sigaddset(&mask, SIGUSR2);
            pthread_sigmask(SIG_BLOCK, &mask, nullptr);
        });
        // Submitted at once: the thread may not have started yet.
        queue.submit([&] { blockedInJob = signalBlocked(SIGUSR2); });
        ASSERT_TRUE(queue.waitIdle(10s));
    }
    EXPECT_TRUE(blockedInJob.load());
    EXPECT_FALSE(signalBlocked(SIGUSR2)) << "the submitting thread's mask is its own";
}

}  // namespace
