// Any bytes as a trace frame: decoding and the four header readers must
// never read outside the input, and what they return must stay in range.
#include "trace_frame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rva::panel;
    const std::span<const std::uint8_t> raw(data, size);
    Trace trace {};
    const bool decoded = decodeTrace(raw, trace);
    for (int i = 0; i < kDecodedPoints; ++i)
        if (trace[static_cast<std::size_t>(i)] < 0 || trace[static_cast<std::size_t>(i)] > 1023) std::abort();
    if (decoded && trace[499] != 0) std::abort();
    (void)frameCenterFreqMHz(raw);
    if (frameSpan(raw).size() > 10) std::abort();
    const int ref = frameRefLevelDbm(raw);
    if (ref < -30 || ref > 20) std::abort();
    if (frameRbw(raw).size() > 7) std::abort();
    return 0;
}
