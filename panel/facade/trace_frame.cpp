/*
 * Turns the raw bytes of one sweep into levels and header values, each taken from a fixed offset,
 * with no state kept between calls. Reads end in one bounds-checked accessor, so only the point
 * decoder can refuse a frame. Codes are then looked up in the value tables; texts are parsed or
 * trimmed.
 */
#include "trace_frame.h"

#include "text_rules.h"
#include "value_tables.h"

namespace rva::panel {

namespace {

// Every read goes through here so that no input size can lead past its end.
std::uint8_t byteAt(std::span<const std::uint8_t> raw, std::size_t index) {
    return index < raw.size() ? raw[index] : 0;
}

std::string characters(std::span<const std::uint8_t> raw, std::size_t first, std::size_t count) {
    std::string text(count, '\0');
    for (std::size_t k = 0; k < count; ++k) text[k] = static_cast<char>(byteAt(raw, first + k));
    return text;
}

constexpr std::size_t kCenterFreqOffset = 1;
constexpr std::size_t kCenterFreqChars = 6;
constexpr std::size_t kSpanOffset = 7;
constexpr std::size_t kRefLevelOffset = 8;
constexpr std::size_t kRbwOffset = 9;
constexpr std::size_t kRbwChars = 7;

}  // namespace

bool decodeTrace(std::span<const std::uint8_t> raw, Trace& trace) {
    for (int point = 0; point < kDecodedPoints; ++point) {
        const std::size_t low = kFramePointsOffset + 2 * static_cast<std::size_t>(point);
        const std::uint8_t high = byteAt(raw, low + 1);
        // Tested before the store, so a refused point leaves its slot alone. Bytes FF 03 give 3 *
        // 256 + 255 = 1023, while a high byte of 4 ends decoding. Missing bytes pass as level 0.
        if (high > 3) return false;
        trace[point] = static_cast<std::int16_t>(high * 256 + byteAt(raw, low));
    }
    return true;
}

double frameCenterFreqMHz(std::span<const std::uint8_t> raw) {
    // "1150E3" reads as 1150000 and gives 1150 MHz.
    return leadingNumber(characters(raw, kCenterFreqOffset, kCenterFreqChars)) / 1000.0;
}

std::string frameSpan(std::span<const std::uint8_t> raw) { return std::string(spanName(frameSpanCode(raw))); }

int frameSpanCode(std::span<const std::uint8_t> raw) { return byteAt(raw, kSpanOffset); }

std::int16_t frameRefLevelDbm(std::span<const std::uint8_t> raw) { return refLevelDbm(frameRefLevelCode(raw)); }

int frameRefLevelCode(std::span<const std::uint8_t> raw) { return byteAt(raw, kRefLevelOffset); }

std::string frameRbw(std::span<const std::uint8_t> raw) { return trimmed(characters(raw, kRbwOffset, kRbwChars)); }

}  // namespace rva::panel
