// Building the 1020-byte trace arrays the library hands over, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rvatest {

struct FrameBytes {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1020, 0);

    // Header: six characters of the centre frequency (bytes 1..6), the span
    // code (7), the reference-level code (8), seven RBW characters (9..15).
    FrameBytes& header(std::string_view centerKHz6, std::uint8_t spanCode, std::uint8_t refCode,
                       std::string_view rbw7) {
        for (std::size_t k = 0; k < 6 && k < centerKHz6.size(); ++k)
            bytes[1 + k] = static_cast<std::uint8_t>(centerKHz6[k]);
        bytes[7] = spanCode;
        bytes[8] = refCode;
        for (std::size_t k = 0; k < 7 && k < rbw7.size(); ++k) bytes[9 + k] = static_cast<std::uint8_t>(rbw7[k]);
        return *this;
    }
    // Point `index` (0..499) as low byte, high byte; a level above 1023
    // makes an undecodable point.
    FrameBytes& point(int index, int level) {
        bytes[16 + 2 * index] = static_cast<std::uint8_t>(level & 0xFF);
        bytes[17 + 2 * index] = static_cast<std::uint8_t>(level >> 8);
        return *this;
    }
    FrameBytes& allPoints(int level) {
        for (int index = 0; index < 500; ++index) point(index, level);
        return *this;
    }
    FrameBytes& byte(std::size_t index, std::uint8_t value) {
        bytes[index] = value;
        return *this;
    }
};

}  // namespace rvatest
