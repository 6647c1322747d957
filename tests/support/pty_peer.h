// A scripted stand-in for the analyzer on a pseudo-terminal: the code under
// test opens devicePath(); a reader thread hands every byte it receives to
// a responder, which may answer through send().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace rvatest {

class PtyPeer {
public:
    using Responder = std::function<void(std::uint8_t byte, PtyPeer& peer)>;

    // Opens the pseudo-terminal (raw, so the tty layer adds nothing) and
    // keeps a slave descriptor of its own so that the line never hangs up
    // while the code under test closes and reopens it.
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& devicePath() const { return slavePath_; }

    // Starts the reader thread. Without a responder the peer stays silent.
    void serve(Responder responder = {});
    // Writes bytes towards the code under test; with gapMs > 0 one byte at a
    // time with that pause between bytes. Callable from the responder.
    void send(std::string_view bytes, int gapMs = 0);
    // Everything received so far.
    std::string received() const;
    void clearReceived();
    // Waits until at least count bytes have been received (false on timeout).
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    // Pulls the plug: closes both ends held by the peer, so the device
    // reports a hang-up to the code under test.
    void hangUp();

private:
    void readLoop();

    int master_ = -1;
    int slave_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string slavePath_;
    Responder responder_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string received_;
};

// Echoes every byte it receives, the way the analyzer echoes command bytes.
void echoByte(std::uint8_t byte, PtyPeer& peer);

// "0x55 0xAA ..." for failure messages.
std::string hexBytes(std::string_view bytes);

// Bytes as a string, for golden byte strings with non-printable values.
std::string bytes(std::initializer_list<int> values);

}  // namespace rvatest
