// The disk writer: jobs run off the GUI thread one at a time in the order
// they came, their outcomes come back to the GUI thread in the same order,
// and nothing handed over is dropped when the writer goes (the program's
// closing waits for it).
#include "disk_writer.h"

#include "manual_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace rva::panel;
using namespace std::chrono_literals;

TEST(DiskWriter, JobsRunAwayFromTheGuiThreadInOrderAndReportBackInOrder) {
    ManualDispatcher gui;
    const std::thread::id guiThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<int> reported;
    bool offGuiThread = true;
    {
        DiskWriterThread writer(gui);
        for (int k = 0; k < 20; ++k) {
            writer.submit(
                [&, k] {
                    // A slow first job must not let a later one overtake it.
                    if (k == 0) std::this_thread::sleep_for(50ms);
                    const std::lock_guard lock(mutex);
                    offGuiThread = offGuiThread && std::this_thread::get_id() != guiThread;
                    ran.push_back(k);
                },
                [&, k] { reported.push_back(k); });
        }
        EXPECT_TRUE(writer.waitIdle(10s));
        EXPECT_FALSE(writer.busy());
    }
    gui.runPending();
    std::vector<int> expected(20);
    for (int k = 0; k < 20; ++k) expected[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(reported, expected) << "the outcomes come back on the GUI thread, in order";
    EXPECT_TRUE(offGuiThread);
}

TEST(DiskWriter, ClosingWaitsForEveryJobHandedOver) {
    ManualDispatcher gui;
    std::atomic<int> written {0};
    {
        DiskWriterThread writer(gui);
        for (int k = 0; k < 5; ++k)
            writer.submit(
                [&] {
                    std::this_thread::sleep_for(20ms);
                    ++written;
                },
                {});
        // Destroyed at once, with jobs still queued.
    }
    EXPECT_EQ(written.load(), 5);
}

TEST(DiskWriter, ItsThreadIsNamedForTheSystem) {
    ManualDispatcher gui;
    DiskWriterThread writer(gui);
    char name[16] = {};
    writer.submit([&] { pthread_getname_np(pthread_self(), name, sizeof name); }, {});
    ASSERT_TRUE(writer.waitIdle(10s));
    EXPECT_STREQ(name, "rva-writer");
}

Task<> awaitJob(DiskWriter& writer, std::vector<std::string>& log) {
    DiskJob<int> job(writer, [] { return 42; });
    log.push_back("waiting");
    const int result = co_await job;
    log.push_back("resumed with " + std::to_string(result));
}

TEST(DiskWriter, ATaskWaitsForItsJobWithoutHoldingTheGuiThread) {
    ManualDispatcher gui;
    DiskWriterThread writer(gui);
    std::vector<std::string> log;
    TaskScope scope;
    scope.spawn(awaitJob(writer, log));
    EXPECT_EQ(log, std::vector<std::string> {"waiting"});
    EXPECT_TRUE(gui.runUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log.back(), "resumed with 42");

    // An abandoned task is not resumed, but its job still runs.
    std::atomic<bool> jobRan {false};
    std::vector<std::string> abandoned;
    {
        TaskScope gone;
        gone.spawn([](DiskWriter& w, std::atomic<bool>& flag, std::vector<std::string>& out) -> Task<> {
            DiskJob<bool> job(w, [&flag] { return flag = true; });
            co_await job;
            out.push_back("resumed");
        }(writer, jobRan, abandoned));
    }
    EXPECT_TRUE(writer.waitIdle(10s));
    gui.runPending();
    EXPECT_TRUE(jobRan.load());
    EXPECT_TRUE(abandoned.empty());
}

}  // namespace

// A long copy runs on a lane of its own: a write handed over after it (a
// recording's next records, a snapshot) lands while the copy is still under
// way, and the copy can be stopped.
TEST(DiskWriter, NoDurableWriteWaitsBehindABulkCopy) {
    ManualDispatcher gui;
    DiskWriterThread writer(gui);
    std::atomic<bool> release {false};
    std::atomic<bool> appended {false};
    auto copy = std::make_shared<BulkCopy>("Saving /data/run.spf");
    writer.submitBulk(copy,
                      [&] {
                          std::uint64_t copied = 0;
                          while (!release.load() && copy->advance(++copied, 1000)) std::this_thread::sleep_for(1ms);
                      },
                      {});
    writer.submit([&] { appended = true; }, {});
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!appended.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(appended.load()) << "the append waited behind the copy";
    ASSERT_EQ(writer.bulkCopies().size(), 1u);
    EXPECT_FALSE(copy->ended());

    copy->cancel();
    EXPECT_TRUE(writer.waitIdle(10s)) << "a cancelled copy stops";
    EXPECT_TRUE(copy->ended());
    EXPECT_TRUE(writer.bulkCopies().empty());
    release = true;
}

TEST(DiskWriter, ACopySaysHowFarItHasGot) {
    BulkCopy copy("Saving /data/run.spf");
    EXPECT_EQ(copy.progressText(), "Saving /data/run.spf: 0 of 0 records (0 %)");
    EXPECT_TRUE(copy.advance(120000, 480000));
    EXPECT_EQ(copy.progressText(), "Saving /data/run.spf: 120000 of 480000 records (25 %)");
    copy.cancel();
    EXPECT_FALSE(copy.advance(120001, 480000)) << "a cancelled copy is told to stop";
}

// A name chosen for a new file is taken from the moment a write to it is
// handed over, under any spelling of its folder, until that write has run.
TEST(DiskWriter, ANameIsTakenWhileAWriteToItIsOnItsWay) {
    const std::string folder = ::testing::TempDir();
    const std::string path = folder + "/pending-name.spf";
    std::remove(path.c_str());
    PendingPaths pending;
    EXPECT_FALSE(nameTaken(path, pending));
    {
        PendingPaths::Claim claim = pending.claim(path);
        EXPECT_TRUE(nameTaken(path, pending));
        EXPECT_TRUE(pending.contains(folder + "/./pending-name.spf"));
        EXPECT_FALSE(pending.contains(folder + "/other.spf"));
        PendingPaths::Claim second = pending.claim(path);
        claim.release();
        EXPECT_TRUE(pending.contains(path)) << "the second write to it is still on its way";
    }
    EXPECT_FALSE(nameTaken(path, pending));
}
