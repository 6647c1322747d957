// The one serial line between the PC and the analyzer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rva::link {

using Clock = std::chrono::steady_clock;

// Read time-outs of the line: a read of N bytes ends when all N have come,
// when kInterByteMs pass after a received byte without the next one, or when
// kReadBaseMs + kReadPerByteMs * N have passed since it began. A byte counts
// as received when the read takes it from the driver; while a long reply
// comes in, that is up to 50 ms after it arrived, never before.
inline constexpr int kInterByteMs = 200;
inline constexpr int kReadBaseMs = 100;
inline constexpr int kReadPerByteMs = 10;

// The whole-read limit of an N-byte read: 110 ms for one byte.
constexpr std::chrono::milliseconds readTotalTimeout(std::size_t byteCount) {
    return std::chrono::milliseconds(kReadBaseMs + kReadPerByteMs * static_cast<long long>(byteCount));
}

// A serial device in raw 8N1 at 57600 baud, no flow control, held for
// exclusive use (TIOCEXCL and an exclusive flock) while open.
// Not thread-safe: the library is never entered twice at once.
class SerialChannel {
public:
    SerialChannel() = default;
    ~SerialChannel();
    SerialChannel(const SerialChannel&) = delete;
    SerialChannel& operator=(const SerialChannel&) = delete;

    enum class OpenResult {
        Configured,       // open, line settings applied
        OpenFailed,       // missing device, no permission, or held by another user
        SettingsRefused,  // open, but the device refused the line settings
    };
    // Closes any open port first. On SettingsRefused the port stays open.
    OpenResult open(const std::string& devicePath);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Discards what waits in the driver's transmit and receive queues.
    bool purgeQueues();
    // Writes all bytes. Fails at once with no port or a vanished device.
    bool writeBytes(const std::uint8_t* bytes, std::size_t count);
    // Reads up to count bytes under the read time-outs. A read that ends by a
    // time-out succeeds; lastReadCount() tells how many bytes came. Fails
    // (with lastReadCount() the bytes that came before) when no port is open
    // or the device reports an error or hang-up (USB adapter unplugged).
    bool readBytes(std::uint8_t* buffer, std::size_t count);
    std::uint32_t lastReadCount() const { return lastReadCount_; }

    // Sends the bytes one at a time, each followed by a one-byte read of its
    // echo (not compared with what was sent; a missing echo does not stop the
    // send). Returns count when count <= 0, 0 when a write or read fails,
    // else 1.
    int sendCommand(const std::uint8_t* bytes, int count);

private:
    int fd_ = -1;
    std::uint32_t lastReadCount_ = 0;
};

}  // namespace rva::link
