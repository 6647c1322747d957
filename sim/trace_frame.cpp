/*
 * Translates setting codes into physical values and packs one sweep into a fixed-size binary
 * frame. The encoder fills a zeroed buffer from front to back: lead byte, centre frequency text,
 * span and reference codes, RBW name, then the points. The checksum is taken over what was written
 * before it, so it follows those fields.
 */
#include "trace_frame.h"

#include <cstdio>
#include <stdexcept>

namespace rvasim {
namespace {

// The setting code is the index: span code 9 means 1000 kHz per division, and code 0 is zero span.
constexpr int kSpanPerDivKHz[kSpanCodes] = {0,   2,    5,    10,   20,    50,    100,   200,
                                            500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};
constexpr int kRefLevelDbm[kRefCodes] = {-30, -20, -10, 0, 10, 20};
constexpr int kRbwKHz[kRbwCodes] = {3, 30, 220, 4000};
constexpr const char* kRbwNames[kRbwCodes] = {"3KHZ", "30KHZ", "220KHZ", "4MHZ"};

constexpr std::uint8_t kLeadByte = 0x02;
constexpr std::uint8_t kTrailByte = 0x0D;
constexpr std::size_t kRbwFieldBytes = 7;

// The array size is deduced from the table, so the bounds check follows its length. A negative or
// too large code throws with `what` as the message.
template <typename T, std::size_t N>
const T& lookup(const T (&table)[N], int code, const char* what) {
    if (code < 0 || static_cast<std::size_t>(code) >= N) {
        throw std::out_of_range(what);
    }
    return table[code];
}

}  // namespace

int spanPerDivKHz(int spanCode) { return lookup(kSpanPerDivKHz, spanCode, "span code"); }
int refLevelDbm(int refCode) { return lookup(kRefLevelDbm, refCode, "reference-level code"); }
int rbwKHz(int rbwCode) { return lookup(kRbwKHz, rbwCode, "RBW code"); }
const char* rbwName(int rbwCode) { return lookup(kRbwNames, rbwCode, "RBW code"); }

// The text is six characters for every accepted value: 80000 gives "080000", 1090000 gives
// "1090E3". The upper bound is the last value that rounds to 9999; one more would give "10000E3",
// seven characters.
std::string centerFrequencyText(std::int64_t centerKHz) {
    if (centerKHz < 0 || centerKHz > 9'999'499) {
        throw std::out_of_range("centre frequency");
    }
    char text[16];
    if (centerKHz < 1'000'000) {
        std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(centerKHz));
    } else {
        std::snprintf(text, sizeof text, "%lldE3", static_cast<long long>((centerKHz + 500) / 1000));
    }
    return text;
}

// Sum modulo 256 of the bytes ahead of the checksum; at() throws if the frame is too short.
std::uint8_t frameChecksum(const std::vector<std::uint8_t>& frame) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kChecksumOffset; ++i) {
        sum += frame.at(i);
    }
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::vector<std::uint8_t> encodeFrame(const FrameHeader& header, const TracePoints& points) {
    std::vector<std::uint8_t> frame(kFrameBytes, 0);
    frame[0] = kLeadByte;

    std::string center = centerFrequencyText(header.centerKHz);
    for (std::size_t i = 0; i < 6; ++i) {
        frame[1 + i] = static_cast<std::uint8_t>(center[i]);
    }
    frame[7] = static_cast<std::uint8_t>(header.spanCode);
    frame[8] = static_cast<std::uint8_t>(header.refCode);

    std::string rbw = rbwName(header.rbwCode);
    // Pads with spaces to the fixed width, so "3KHZ" gets three.
    rbw.resize(kRbwFieldBytes, ' ');
    for (std::size_t i = 0; i < kRbwFieldBytes; ++i) {
        frame[9 + i] = static_cast<std::uint8_t>(rbw[i]);
    }

    for (std::size_t i = 0; i < kTracePoints; ++i) {
        // Low byte first: 1023 is stored as FF 03.
        frame[kPointsOffset + 2 * i] = static_cast<std::uint8_t>(points[i] & 0xFF);
        frame[kPointsOffset + 2 * i + 1] = static_cast<std::uint8_t>(points[i] >> 8);
    }
    frame[kChecksumOffset] = frameChecksum(frame);
    frame[kFrameBytes - 1] = kTrailByte;
    return frame;
}

}  // namespace rvasim
