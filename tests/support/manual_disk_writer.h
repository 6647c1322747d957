// A DiskWriter that keeps its jobs until the test runs them, to show what
// the GUI thread does before the disk has written anything, and in what
// order the writes then come.
#pragma once

#include "disk_writer.h"

#include <deque>
#include <memory>
#include <utility>

namespace rvatest {

class ManualDiskWriter : public rva::panel::DiskWriter {
public:
    explicit ManualDiskWriter(rva::panel::Dispatcher& gui) : gui_(gui) {}

    void submit(Job job, std::function<void()> done) override { queue_.push_back({std::move(job), std::move(done)}); }
    // The bulk lane keeps its jobs apart: runOne() and runAll() leave them
    // for runBulkOne(), as the program's writer runs them beside the rest.
    void submitBulk(std::shared_ptr<rva::panel::BulkCopy> copy, Job job, std::function<void()> done) override {
        track(copy);
        bulk_.push_back({[copy, job = std::move(job)] {
                             job();
                             copy->end();
                         },
                         std::move(done)});
    }

    std::size_t queued() const { return queue_.size(); }
    std::size_t bulkQueued() const { return bulk_.size(); }
    // Runs the oldest durable job (bulk job) and posts its `done`; false
    // when none is queued.
    bool runOne() { return runFront(queue_); }
    bool runBulkOne() { return runFront(bulk_); }
    // Runs every queued durable job (bulk job), those they queue included;
    // returns how many.
    int runAll() { return runEvery(queue_); }
    int runBulkAll() { return runEvery(bulk_); }

private:
    using Lane = std::deque<std::pair<Job, std::function<void()>>>;
    bool runFront(Lane& lane) {
        if (lane.empty()) return false;
        auto [job, done] = std::move(lane.front());
        lane.pop_front();
        job();
        if (done) gui_.post(std::move(done));
        return true;
    }
    int runEvery(Lane& lane) {
        int ran = 0;
        while (runFront(lane)) ++ran;
        return ran;
    }

    rva::panel::Dispatcher& gui_;
    Lane queue_;
    Lane bulk_;
};

}  // namespace rvatest
