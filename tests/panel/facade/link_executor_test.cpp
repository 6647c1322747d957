// The link thread: library calls run one at a time, in order, off the GUI
// thread; their results come back through the GUI thread's queue; a task
// abandoned meanwhile is not resumed.
#include "link_executor.h"

#include "manual_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <pthread.h>
#include <thread>

using namespace rva::panel;
using namespace std::chrono_literals;

namespace {

// Each test declares the rig before its LinkThread, so the thread is destroyed first and the
// binding and dispatcher outlive it. The submitted calls ignore the binding they are handed, so
// its path need not exist.
struct LinkRig {
    LibraryBinding unused {"/nonexistent", [](const std::string&) {}};
    ManualDispatcher gui;
};

TEST(LinkThread, RunsCallsInOrderOneAtATimeOffTheGuiThread) {
    LinkRig rig;
    LinkThread link(rig.unused, rig.gui);
    const auto guiThread = std::this_thread::get_id();
    // The number of calls running at this moment. A call that finds it above 0 on entry has
    // overlapped another.
    std::atomic<int> inside {0};
    std::atomic<int> overlaps {0};
    std::vector<int> ran;      // written by the link thread, in call order
    std::vector<int> doneRan;  // written by the GUI thread
    bool offGuiThread = true;
    for (int k = 0; k < 20; ++k) {
        link.submit(
            [&, k](LibraryBinding&) {
                if (inside.fetch_add(1) != 0) ++overlaps;
                if (std::this_thread::get_id() == guiThread) offGuiThread = false;
                // Keeps each call inside long enough for an overlapping one to be caught.
                std::this_thread::sleep_for(1ms);
                ran.push_back(k);
                inside.fetch_sub(1);
            },
            [&, k] {
                EXPECT_EQ(std::this_thread::get_id(), guiThread);
                doneRan.push_back(k);
            });
    }
    // The test's own thread plays the GUI thread. Once all 20 completions have run here, the calls
    // before them have ended, so the plain variables they wrote can be read.
    ASSERT_TRUE(rig.gui.runUntil([&] { return doneRan.size() == 20; }));
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_TRUE(offGuiThread);
    std::vector<int> expected(20);
    for (int k = 0; k < 20; ++k) expected[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(doneRan, expected);
    EXPECT_TRUE(link.waitIdle(1s));
    EXPECT_FALSE(link.busy());
}

TEST(LinkThread, TheGuiThreadIsFreeWhileACallHangs) {
    LinkRig rig;
    LinkThread link(rig.unused, rig.gui);
    // Declared after link, so destroyed before it: if the test returns early, the broken promise
    // still wakes the waiting call and link's destructor can finish.
    std::promise<void> release;
    // A shared future can be copied, which keeps the lambda that captures it copyable.
    auto released = release.get_future().share();
    bool done = false;
    link.submit([released](LibraryBinding&) { released.wait(); }, [&] { done = true; });
    EXPECT_TRUE(link.busy());
    // The GUI thread goes on with its own work meanwhile.
    int ticks = 0;
    rig.gui.post([&] { ++ticks; });
    rig.gui.runPending();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(done);
    EXPECT_FALSE(link.waitIdle(50ms));
    release.set_value();
    ASSERT_TRUE(rig.gui.runUntil([&] { return done; }));
}

TEST(LinkThread, DestroyingDropsCallsNotStartedAndWaitsForTheOneUnderWay) {
    LinkRig rig;
    std::atomic<bool> firstEnded {false};
    std::atomic<int> started {0};
    {
        LinkThread link(rig.unused, rig.gui);
        std::promise<void> running;
        link.submit(
            [&](LibraryBinding&) {
                ++started;
                running.set_value();
                std::this_thread::sleep_for(100ms);
                firstEnded = true;
            },
            [] {});
        // These queue behind the first call, which is still asleep when the block ends.
        for (int k = 0; k < 5; ++k) link.submit([&](LibraryBinding&) { ++started; }, [] {});
        // Without this wait the first call might not have started when link is destroyed, and
        // could be dropped like the rest.
        running.get_future().wait();
    }
    EXPECT_TRUE(firstEnded.load());
    EXPECT_EQ(started.load(), 1);
}

TEST(LinkThread, ItsThreadIsNamedForTheSystem) {
    LinkRig rig;
    LinkThread link(rig.unused, rig.gui);
    // Linux thread names take at most 16 bytes, terminator included.
    char name[16] = {};
    link.submit([&](LibraryBinding&) { pthread_getname_np(pthread_self(), name, sizeof name); }, [] {});
    ASSERT_TRUE(link.waitIdle(10s));
    EXPECT_STREQ(name, "rva-link");
}

// The coroutine keeps references, so link, result and resumed must outlive the task.
Task<> awaitCall(LinkExecutor& link, int& result, bool& resumed) {
    result = co_await LinkCall<int>(link, [](LibraryBinding&) { return 42; });
    resumed = true;
}

TEST(LinkCall, ResumesTheTaskWithTheResultOrNotAtAllWhenAbandoned) {
    LinkRig rig;
    LinkThread link(rig.unused, rig.gui);
    int result = 0;
    bool resumed = false;
    {
        TaskScope scope;
        scope.spawn(awaitCall(link, result, resumed));
        EXPECT_EQ(scope.size(), 1u);
        ASSERT_TRUE(rig.gui.runUntil([&] { return resumed; }));
        EXPECT_EQ(result, 42);
        EXPECT_EQ(scope.size(), 0u) << "a finished task leaves its scope";
    }

    // Abandoned before the call returns: the result is dropped.
    resumed = false;
    // Back to 0, so that a late 42 would show.
    result = 0;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool blockerDone = false;
    // Occupies the link thread, so the task's call is still queued when its scope ends.
    link.submit([released](LibraryBinding&) { released.wait(); }, [&] { blockerDone = true; });
    {
        TaskScope scope;
        scope.spawn(awaitCall(link, result, resumed));
    }
    release.set_value();
    ASSERT_TRUE(rig.gui.runUntil([&] { return blockerDone; }));
    EXPECT_TRUE(link.waitIdle(1s));
    // Delivers whatever the abandoned call may have posted; checking earlier could pass merely
    // because nothing had arrived yet.
    rig.gui.runPending();
    EXPECT_FALSE(resumed);
    EXPECT_EQ(result, 0);
}

}  // namespace
