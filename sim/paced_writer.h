// The analyzer's transmitter: an output queue drained onto a non-blocking fd
// on a schedule of absolute deadlines.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace rvasim {

// Time of one byte on a 57600-baud line with 10 bits per byte (173.6 us).
inline constexpr std::int64_t kLineByteNs = 173'611;

class PacedWriter {
public:
    // pacing: each byte takes kLineByteNs on the line; otherwise bytes are due
    // at once. byteGapNs: extra pause between two bytes that follow each other
    // on the line (within a reply, or a reply queued while another still goes).
    PacedWriter(bool pacing, std::int64_t byteGapNs);

    // Queues the answer to a request byte that arrived at requestNs. The
    // request occupied the line for one byte time, so the answer starts then.
    void answer(std::span<const std::uint8_t> bytes, std::int64_t requestNs, bool isFrame);
    // Queues bytes the analyzer sends on its own (streamed frames) at nowNs.
    void emit(std::span<const std::uint8_t> bytes, std::int64_t nowNs, bool isFrame);

    // Writes every byte due by nowNs. Stops at EAGAIN (then blocked() is true
    // until unblock()), and for good after the frame limit is reached.
    // Returns 0, or the errno of a failed write.
    int flush(int fd, std::int64_t nowNs);

    // Deadline of the next byte, if one is queued and the writer may write.
    std::optional<std::int64_t> nextDueNs() const;

    bool blocked() const { return blocked_; }
    void unblock() { blocked_ = false; }

    std::size_t queuedBytes() const { return queue_.size(); }
    // Drops every byte not yet written.
    void discard() { queue_.clear(); }
    // A new line, as after a replug: drops every byte not yet written, forgets
    // a blocked write and when the old line was busy, and counts frames from
    // zero again. The frame limit stays.
    void reconnect();
    std::uint64_t framesSent() const { return framesSent_; }

    // After the n-th frame's last byte has been written, nothing more is
    // written (n = 0: no limit).
    void setFrameLimit(std::uint64_t n) { frameLimit_ = n; }
    bool frameLimitReached() const { return frameLimit_ != 0 && framesSent_ >= frameLimit_; }

private:
    struct OutByte {
        std::uint8_t value;
        bool endsFrame;
        std::int64_t dueNs;
    };

    void enqueue(std::span<const std::uint8_t> bytes, std::int64_t readyNs, bool isFrame);

    std::int64_t byteNs_;
    std::int64_t byteGapNs_;
    std::deque<OutByte> queue_;
    std::int64_t lastDueNs_ = 0;  // deadline of the most recently queued byte
    bool blocked_ = false;
    std::uint64_t framesSent_ = 0;
    std::uint64_t frameLimit_ = 0;
};

}  // namespace rvasim
