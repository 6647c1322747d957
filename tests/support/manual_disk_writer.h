// A DiskWriter that keeps its jobs until the test runs them, to show what
// the GUI thread does before the disk has written anything, and in what
// order the writes then come.
#pragma once

#include "disk_writer.h"

#include <deque>
#include <utility>

namespace rvatest {

class ManualDiskWriter : public rva::panel::DiskWriter {
public:
    explicit ManualDiskWriter(rva::panel::Dispatcher& gui) : gui_(gui) {}

    void submit(Job job, std::function<void()> done) override { queue_.push_back({std::move(job), std::move(done)}); }

    std::size_t queued() const { return queue_.size(); }
    // Runs the oldest job and posts its `done`; false when none is queued.
    bool runOne() {
        if (queue_.empty()) return false;
        auto [job, done] = std::move(queue_.front());
        queue_.pop_front();
        job();
        if (done) gui_.post(std::move(done));
        return true;
    }
    // Runs every queued job, those they queue included; returns how many.
    int runAll() {
        int ran = 0;
        while (runOne()) ++ran;
        return ran;
    }

private:
    rva::panel::Dispatcher& gui_;
    std::deque<std::pair<Job, std::function<void()>>> queue_;
};

}  // namespace rvatest
