// The library's process-wide state: one serial channel and two buffers,
// shared by every export without locks (calls must not overlap).
#pragma once

#include "serial_channel.h"

#include <cstdint>

namespace rva::link {

struct LinkState {
    SerialChannel channel;
    // Every text command is assembled here before it is sent.
    std::uint8_t commandBuffer[32] = {};
    // Every reply read lands here: single bytes at index 0, the trace frame
    // at 0..1017. Never cleared: a short read leaves older bytes in place,
    // so a silent line hands back the last frame again.
    std::uint8_t receiveBuffer[1024] = {};
};

LinkState& linkState();

// Closes the current port and opens port 1..4. 1 when open and configured.
std::int32_t changeComPort(std::int32_t port);

}  // namespace rva::link
