/*
 * Runs file jobs on two queues, one for durable writes and one for long copies, and hands each
 * job's follow-up to the GUI dispatcher once the job has run. A long copy is listed before it is
 * queued and marked as ended after its job, which is how the list knows what to drop. Beside the
 * queues, a list of resolved paths tells which names are spoken for by claims still alive. The
 * copy list and the path list each have their own mutex.
 */
#include "disk_writer.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace rva::panel {

// --- BulkCopy ----------------------------------------------------------------------

std::string BulkCopy::progressText() const {
    // The two counters are read one after the other, not as a pair, so the text may mix two
    // updates. The percentage rounds down, and a total of 0, as before the first advance, gives 0
    // % instead of a division by zero.
    const std::uint64_t copied = copied_.load();
    const std::uint64_t total = total_.load();
    return what_ + ": " + std::to_string(copied) + " of " + std::to_string(total) + " records (" +
           std::to_string(total == 0 ? 0 : copied * 100 / total) + " %)";
}

// --- PendingPaths ------------------------------------------------------------------

PendingPaths::Claim& PendingPaths::Claim::operator=(Claim&& other) noexcept {
    // Without this test a self-move would release the claim and lose its key.
    if (this != &other) {
        release();
        // The emptied owner makes the source's own release do nothing, so the key is removed once
        // only.
        owner_ = std::exchange(other.owner_, nullptr);
        key_ = std::move(other.key_);
    }
    return *this;
}

void PendingPaths::Claim::release() {
    if (owner_ == nullptr) return;
    const std::lock_guard lock(owner_->mutex_);
    auto& keys = owner_->keys_;
    // Takes out a single entry: two claims on one path store its key twice, and the path stays
    // taken until both are gone.
    if (const auto at = std::find(keys.begin(), keys.end(), key_); at != keys.end()) keys.erase(at);
    owner_ = nullptr;
}

// The folder spelled as the system resolves it ("/data/./run.spf" and
// "/data/run.spf" are one file); the name as given, since the file may not
// exist yet.
std::string PendingPaths::keyOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path given(path);
    // A bare "run.spf" has no parent path, so "." stands in and the key matches the one made from
    // the full path.
    const std::filesystem::path folder = std::filesystem::weakly_canonical(
        given.has_parent_path() ? given.parent_path() : std::filesystem::path("."), error);
    if (error) return given.lexically_normal().string();
    return (folder / given.filename()).string();
}

PendingPaths::Claim PendingPaths::claim(const std::string& path) {
    // The key is made before locking, so a slow folder lookup does not hold up other users of the
    // list.
    std::string key = keyOf(path);
    const std::lock_guard lock(mutex_);
    keys_.push_back(key);
    return Claim(this, std::move(key));
}

bool PendingPaths::contains(const std::string& path) const {
    const std::string key = keyOf(path);
    const std::lock_guard lock(mutex_);
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

bool nameTaken(const std::string& path, const PendingPaths& pending) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || pending.contains(path);
}

// --- DiskWriter --------------------------------------------------------------------

void DiskWriter::submitBulk(std::shared_ptr<BulkCopy> copy, Job job, std::function<void()> done) {
    track(copy);
    submit(
        [copy, job = std::move(job)] {
            job();
            copy->end();
        },
        std::move(done));
}

void DiskWriter::track(std::shared_ptr<BulkCopy> copy) {
    const std::lock_guard lock(copiesMutex_);
    std::erase_if(copies_, [](const auto& c) { return c->ended(); });
    copies_.push_back(std::move(copy));
}

std::vector<std::shared_ptr<BulkCopy>> DiskWriter::bulkCopies() const {
    const std::lock_guard lock(copiesMutex_);
    std::erase_if(copies_, [](const auto& c) { return c->ended(); });
    return copies_;
}

// --- DiskWriterThread --------------------------------------------------------------

DiskWriterThread::DiskWriterThread(Dispatcher& gui)
    : gui_(gui),
      durable_("rva-writer", JobQueue::AtClose::RunRest),
      bulk_("rva-copier", JobQueue::AtClose::RunRest) {}

// The queues run every job still waiting before their threads end.
DiskWriterThread::~DiskWriterThread() {
    bulk_.close();
    durable_.close();
}

void DiskWriterThread::submit(Job job, std::function<void()> done) {
    // `done` goes with its job: posted as soon as the job has run, before
    // the next job starts, so the GUI learns of them in the order they ran.
    durable_.submit([&gui = gui_, job = std::move(job), done = std::move(done)]() mutable {
        job();
        if (done) gui.post(std::move(done));
    });
}

void DiskWriterThread::submitBulk(std::shared_ptr<BulkCopy> copy, Job job, std::function<void()> done) {
    track(copy);
    bulk_.submit([&gui = gui_, copy, job = std::move(job), done = std::move(done)]() mutable {
        job();
        // Ended before the follow-up is posted, so bulkCopies() no longer lists the copy when that
        // runs.
        copy->end();
        if (done) gui.post(std::move(done));
    });
}

bool DiskWriterThread::busy() const { return durable_.busy() || bulk_.busy(); }

bool DiskWriterThread::waitIdle(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    if (!bulk_.waitIdle(limit)) return false;
    // Both lanes share one limit: of 1000 ms, a bulk wait of 300 leaves the durable lane 700.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return durable_.waitIdle(std::max(left, std::chrono::milliseconds(0)));
}

}  // namespace rva::panel
