// Colours as the program and its files hold them.
#pragma once

#include <cstdint>

namespace rva::panel {

// Red in the lowest byte, then green, then blue: R + 256 G + 65536 B.
using Color = std::uint32_t;
constexpr Color rgb(int r, int g, int b) {
    return static_cast<Color>(r & 0xFF) | static_cast<Color>(g & 0xFF) << 8 | static_cast<Color>(b & 0xFF) << 16;
}

}  // namespace rva::panel
