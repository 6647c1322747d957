#include "disk_writer.h"

namespace rva::panel {

DiskWriterThread::DiskWriterThread(Dispatcher& gui) : gui_(gui), queue_("rva-writer", JobQueue::AtClose::RunRest) {}

// The queue runs every job still waiting before its thread ends.
DiskWriterThread::~DiskWriterThread() { queue_.close(); }

void DiskWriterThread::submit(Job job, std::function<void()> done) {
    // `done` goes with its job: posted as soon as the job has run, before
    // the next job starts, so the GUI learns of them in the order they ran.
    queue_.submit([&gui = gui_, job = std::move(job), done = std::move(done)]() mutable {
        job();
        if (done) gui.post(std::move(done));
    });
}

bool DiskWriterThread::busy() const { return queue_.busy(); }

bool DiskWriterThread::waitIdle(std::chrono::milliseconds limit) const { return queue_.waitIdle(limit); }

}  // namespace rva::panel
