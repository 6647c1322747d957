#include "paced_writer.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace rvasim {
namespace {

// One write() carries at most this much; without pacing a frame still goes in
// a single call.
constexpr std::size_t kMaxChunk = 4096;

}  // namespace

PacedWriter::PacedWriter(bool pacing, std::int64_t byteGapNs)
    : byteNs_(pacing ? kLineByteNs : 0),
      byteGapNs_(byteGapNs) {}

void PacedWriter::answer(std::span<const std::uint8_t> bytes, std::int64_t requestNs, bool isFrame) {
    enqueue(bytes, requestNs + byteNs_, isFrame);
}

void PacedWriter::emit(std::span<const std::uint8_t> bytes, std::int64_t nowNs, bool isFrame) {
    enqueue(bytes, nowNs, isFrame);
}

void PacedWriter::enqueue(std::span<const std::uint8_t> bytes, std::int64_t readyNs, bool isFrame) {
    if (bytes.empty()) {
        return;
    }
    // A byte leaves when its transmission ends: one byte time after it may
    // start. It may start once the line is free; when the line is still busy
    // with earlier bytes, the gap separates them as it separates the bytes of
    // one reply. An idle line starts at once, so an echo is never held back
    // by the gap.
    std::int64_t lineFreeNs = queue_.empty() ? lastDueNs_ : lastDueNs_ + byteGapNs_;
    std::int64_t startNs = std::max(readyNs, lineFreeNs);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::int64_t dueNs = startNs + byteNs_;
        bool last = i + 1 == bytes.size();
        queue_.push_back(OutByte {bytes[i], isFrame && last, dueNs});
        lastDueNs_ = dueNs;
        startNs = dueNs + byteGapNs_;
    }
}

void PacedWriter::reconnect() {
    queue_.clear();
    lastDueNs_ = 0;
    blocked_ = false;
    framesSent_ = 0;
}

std::optional<std::int64_t> PacedWriter::nextDueNs() const {
    if (queue_.empty() || blocked_ || frameLimitReached()) {
        return std::nullopt;
    }
    return queue_.front().dueNs;
}

int PacedWriter::flush(int fd, std::int64_t nowNs) {
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kMaxChunk);
    while (!blocked_ && !frameLimitReached() && !queue_.empty() && queue_.front().dueNs <= nowNs) {
        // A chunk ends after a frame's last byte, so that frames are counted
        // exactly and nothing follows the frame that reaches the limit.
        chunk.clear();
        for (const OutByte& out : queue_) {
            if (out.dueNs > nowNs || chunk.size() == kMaxChunk) {
                break;
            }
            chunk.push_back(out.value);
            if (out.endsFrame) {
                break;
            }
        }
        ssize_t written = ::write(fd, chunk.data(), chunk.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                blocked_ = true;
                return 0;
            }
            return errno;
        }
        for (ssize_t i = 0; i < written; ++i) {
            if (queue_.front().endsFrame) {
                ++framesSent_;
            }
            queue_.pop_front();
        }
        if (static_cast<std::size_t>(written) < chunk.size()) {
            // The pseudo-terminal is full: wait until it can take more.
            blocked_ = true;
        }
    }
    return 0;
}

}  // namespace rvasim
