#include "lookup_call.h"

#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace rva::panel {

Lookups::Lookups(Dispatcher& gui) : mailbox_(std::make_shared<Mailbox>()) { mailbox_->gui = &gui; }

Lookups::~Lookups() {
    // A lookup that ends after this finds no queue to post to.
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->gui = nullptr;
}

void Lookups::run(std::function<void()> lookup, std::function<void()> done) {
    // The thread holds the mailbox, never the object: it may outlive both
    // the object and the task that waits for it.
    auto work = std::make_shared<std::function<void()>>(
        [mailbox = mailbox_, lookup = std::move(lookup), done = std::move(done)]() mutable {
            lookup();
            const std::lock_guard lock(mailbox->mutex);
            // Posted under the lock: the destructor cannot take the queue
            // away in the middle.
            if (mailbox->gui != nullptr) mailbox->gui->post(std::move(done));
        });
    try {
        std::thread([work] {
            ::pthread_setname_np(::pthread_self(), "rva-lookup");  // as top and perf list it
            (*work)();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: a late answer is better than none.
        (*work)();
    }
}

}  // namespace rva::panel
