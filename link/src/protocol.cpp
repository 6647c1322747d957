/*
 * Builds the text commands that carry a value and turns raw reply bytes into numbers or verdicts.
 * The two generator commands come back empty when their value does not fit two digits, so the
 * caller must test them before sending. The version decoders pick fixed positions out of the kept
 * bytes and share one number parser. Only the stream watch keeps state between calls.
 */
#include "protocol.h"

#include <cstdlib>

namespace rva::link {

std::uint8_t framePayloadSum(const std::uint8_t* frame) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kFramePayloadBytes; ++i) sum += frame[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

bool frameChecksumOk(const std::uint8_t* frame) { return framePayloadSum(frame) == frame[kFrameChecksumIndex]; }

std::string markerLevelCommand(std::int32_t marker) {
    return std::string("MKR:LEV ") + (marker == 1 ? '0' : '1') + '\r';
}

namespace {

// Two digits of a magnitude below 100: "07", "25".
std::string twoDigits(long long magnitude) {
    return {static_cast<char>('0' + magnitude / 10), static_cast<char>('0' + magnitude % 10)};
}

}  // namespace

std::optional<std::string> tgLevelCommand(std::int32_t levelDbm) {
    // Widened before taking the magnitude, so the most negative 32-bit value becomes 2147483648
    // and is rejected instead of overflowing.
    const long long magnitude = std::llabs(static_cast<long long>(levelDbm));
    if (magnitude >= 60) return std::nullopt;
    return "GEN:LEV -" + twoDigits(magnitude) + "\n\r";
}

std::optional<std::string> tgOffsetCommand(std::int32_t offsetKHz) {
    const long long magnitude = std::llabs(static_cast<long long>(offsetKHz));
    if (magnitude >= 100) return std::nullopt;
    return std::string("GEN:OFF ") + (offsetKHz < 0 ? '-' : '+') + twoDigits(magnitude) + "\n\r";
}

std::string settingCommand(char kind, std::int32_t code) {
    // Code 3 sends byte 4. Code 255 wraps to a zero byte, which still counts as a character
    // because the list fixes the length at three.
    std::string command {'U', kind, static_cast<char>(static_cast<std::uint8_t>((code & 0xFF) + 1))};
    return command + "000000";
}

std::string frequencyCommand(std::int32_t centerKHz) {
    std::string digits = std::to_string(centerKHz);
    // The size test also keeps the unsigned subtraction from wrapping on longer text.
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
    return "UF" + digits.substr(0, 7);
}

// Only the high byte carries the sign: 0xFF then 0x38 gives -256 + 56 = -200.
std::int32_t markerLevelFromKept(const std::uint8_t* kept) { return static_cast<std::int8_t>(kept[1]) * 256 + kept[2]; }

std::int32_t spelledNumber(std::string_view chars) {
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < chars.size() && isSpace(chars[i])) ++i;
    bool negative = false;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-')) negative = chars[i++] == '-';
    std::int64_t value = 0;
    for (; i < chars.size() && chars[i] >= '0' && chars[i] <= '9'; ++i) {
        value = value * 10 + (chars[i] - '0');
        // Stopping here keeps the 64-bit value from overflowing however long the text is.
        if (value > INT32_MAX) break;  // at most 18 characters ever reach here
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t softwareVersionFromKept(const std::uint8_t* kept) {
    const char chars[] = {static_cast<char>(kept[5]), static_cast<char>(kept[7]), static_cast<char>(kept[8])};
    return spelledNumber({chars, sizeof chars});
}

std::int32_t fpgaVersionFromKept(const std::uint8_t* kept) {
    const char chars[] = {static_cast<char>(kept[0]), static_cast<char>(kept[2])};
    return spelledNumber({chars, sizeof chars});
}

std::int32_t foldSerialNumber(const std::uint8_t* reply) {
    std::int32_t value = 0;
    for (std::size_t i = 0; i < kSerialReplyBytes; ++i) value = value * 10 + (static_cast<std::int32_t>(reply[i]) - 48);
    return value;
}

void StreamStartWatch::feed(std::uint8_t byte) {
    // A matching byte leaves the watch armed, because pairSeen() needs both flags.
    if (armed_) {
        if (byte == kStreamByteA)
            seen_ = true;
        else
            armed_ = false;
    } else if (byte == kStreamByteB) {
        armed_ = true;
    }
}

}  // namespace rva::link
