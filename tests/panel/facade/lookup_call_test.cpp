// Lookups of the system: each runs off the GUI thread, the task that waits
// resumes on the GUI thread with the answer (or the exception), a lookup
// that hangs holds up no other, and one that ends after its owner is gone
// posts nothing.
#include "lookup_call.h"

#include "manual_dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace rva::panel;
using namespace std::chrono_literals;

namespace {

// A coroutine's parameters are copied into its frame, but a reference among them is not extended:
// `fn` is taken by value so that it survives the suspension, and `lookups` must outlive the task.
// `call` lives in the frame as well and stays valid while the lookup runs.
Task<std::string> lookUp(Lookups& lookups, std::function<std::string()> fn) {
    LookupCall<std::string> call(lookups, std::move(fn));
    co_return co_await call;
}

TEST(LookupCall, RunsOffTheGuiThreadAndResumesOnIt) {
    ManualDispatcher gui;
    Lookups lookups(gui);
    const auto guiThread = std::this_thread::get_id();
    std::thread::id lookupThread;
    std::thread::id resumedOn;
    auto task = [&]() -> Task<std::string> {
        const std::function<std::string()> fn = [&] {
            // Written on the lookup's thread and read after the task has ended, which it does only
            // once the lookup has answered.
            lookupThread = std::this_thread::get_id();
            return std::string("minicom");
        };
        std::string answer = co_await lookUp(lookups, fn);
        resumedOn = std::this_thread::get_id();
        co_return answer;
    };
    EXPECT_EQ(runToEnd(gui, task()), "minicom");
    EXPECT_NE(lookupThread, guiThread);
    EXPECT_EQ(resumedOn, guiThread);
}

TEST(LookupCall, HandsTheLookupsExceptionToTheTask) {
    ManualDispatcher gui;
    Lookups lookups(gui);
    // Thrown on the lookup's thread, where no test code could catch it; it has to be carried over
    // and thrown again at the co_await, with its type and text kept.
    const std::function<std::string()> fn = []() -> std::string { throw std::runtime_error("no /proc"); };
    auto task = [&]() -> Task<std::string> {
        try {
            co_return co_await lookUp(lookups, fn);
        } catch (const std::runtime_error& error) {
            co_return std::string("caught: ") + error.what();
        }
    };
    EXPECT_EQ(runToEnd(gui, task()), "caught: no /proc");
}

TEST(LookupCall, ALookupThatHangsHoldsUpNoOther) {
    ManualDispatcher gui;
    Lookups lookups(gui);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::function<std::string()> hanging = [released] {
        released.wait();
        return std::string("late");
    };
    const std::function<std::string()> quick = [] { return std::string("quick"); };
    TaskScope scope;
    std::string first;
    auto waitFor = [](Lookups& l, std::function<std::string()> fn, std::string& into) -> Task<> {
        into = co_await lookUp(l, fn);
    };
    scope.spawn(waitFor(lookups, hanging, first));
    // Ends only if the second lookup does not queue behind the first, which is still blocked;
    // `first` is empty afterwards, so the hanging one has not answered yet.
    EXPECT_EQ(runToEnd(gui, lookUp(lookups, quick)), "quick");
    EXPECT_EQ(first, "");
    // Frees the first lookup, whose late answer still reaches its task because the scope and
    // `lookups` are alive.
    release.set_value();
    EXPECT_TRUE(gui.runUntil([&] { return !first.empty(); }));
    EXPECT_EQ(first, "late");
}

TEST(LookupCall, ALookupEndingAfterItsOwnerWentPostsNothing) {
    ManualDispatcher gui;
    auto lookups = std::make_unique<Lookups>(gui);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::weak_ptr<int> threadDone;  // expires when the lookup's thread lets go of the lookup
    bool resumed = false;
    auto waitFor = [](Lookups& l, std::function<std::string()> f, bool& done) -> Task<> {
        co_await lookUp(l, f);
        done = true;
    };
    {
        auto sentinel = std::make_shared<int>(0);
        threadDone = sentinel;
        // Moving the sentinel into the function leaves no owner outside it. The copies held by the
        // task go when the scope ends, so after that only the lookup's thread can keep the
        // sentinel alive.
        std::function<std::string()> fn = [released, sentinel = std::move(sentinel)] {
            released.wait();
            return std::string("late");
        };
        TaskScope scope;
        scope.spawn(waitFor(*lookups, std::move(fn), resumed));
    }
    // Runs while the lookup is still blocked, and the release comes only on the next line: if
    // destroying the owner waited for its lookups, the test would hang here.
    lookups.reset();
    release.set_value();
    // Polls for up to 1000 * 5 ms, about five seconds, because a lookup without an owner announces
    // its end nowhere else.
    for (int tries = 0; tries < 1000 && !threadDone.expired(); ++tries) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(threadDone.expired()) << "the lookup did not end";
    // runPending() returns how many callbacks it ran. Since the lookup has ended by now, 0 means
    // that it posted nothing, not that its answer is still to come.
    EXPECT_EQ(gui.runPending(), 0);
    EXPECT_FALSE(resumed);
}

}  // namespace
