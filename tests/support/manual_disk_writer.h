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
    // Runs the oldest bulk job and posts its `done`; false when none is queued.
    bool runBulkOne() {
        if (bulk_.empty()) return false;
        auto [job, done] = std::move(bulk_.front());
        bulk_.pop_front();
        job();
        if (done) gui_.post(std::move(done));
        return true;
    }
    // Runs the oldest job and posts its `done`; false when none is queued.
    bool runOne() {
        if (queue_.empty()) return false;
        auto [job, done] = std::move(queue_.front());
        queue_.pop_front();
        job();
        if (done) gui_.post(std::move(done));
        return true;
    }
    // Runs every queued bulk job, those they queue included; returns how many.
    int runBulkAll() {
        int ran = 0;
        while (runBulkOne()) ++ran;
        return ran;
    }
    // Runs every queued durable job, those they queue included; returns how many.
    int runAll() {
        int ran = 0;
        while (runOne()) ++ran;
        return ran;
    }

private:
    rva::panel::Dispatcher& gui_;
    std::deque<std::pair<Job, std::function<void()>>> queue_;
    std::deque<std::pair<Job, std::function<void()>>> bulk_;
};

}  // namespace rvatest
