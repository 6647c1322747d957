#include "link_executor.h"

namespace rva::panel {

LinkThread::LinkThread(LibraryBinding& library, Dispatcher& gui)
    : library_(library),
      gui_(gui),
      queue_("rva-link", JobQueue::AtClose::DropRest) {}

// The queue drops the calls not started and waits for the one under way.
LinkThread::~LinkThread() { queue_.close(); }

LinkExecutor::JobId LinkThread::submit(Call call, std::function<void()> done) {
    // 0 once the executor is going: the call never runs, nor its `done`.
    return queue_.submit([&library = library_, &gui = gui_, call = std::move(call), done = std::move(done)]() mutable {
        call(library);
        // Posted before the next call starts, so that the GUI learns of the
        // calls in the order they ran.
        gui.post(std::move(done));
    });
}

bool LinkThread::withdraw(JobId job) { return queue_.withdraw(job); }

bool LinkThread::busy() const { return queue_.busy(); }

bool LinkThread::waitIdle(std::chrono::milliseconds limit) const { return queue_.waitIdle(limit); }

}  // namespace rva::panel
