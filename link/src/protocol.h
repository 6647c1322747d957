// The analyzer's command bytes and the judging of its replies: pure
// functions, bytes in and bytes or verdicts out, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rva::link {

// Request bytes that are written raw (no echo is read).
inline constexpr std::uint8_t kSerialRequest = 0x6A;
inline constexpr std::uint8_t kTraceRequest = 0xA5;
inline constexpr std::uint8_t kStreamByteA = 0xAA;
inline constexpr std::uint8_t kStreamByteB = 0x55;

// Trace frame on the line:
//
//   offset  size  content
//   0       1     not interpreted
//   1       6     centre frequency in kHz, ASCII
//   7       1     span code 0..15
//   8       1     reference-level code 0..5
//   9       7     RBW text, ASCII, blank-padded
//   16      1000  500 points, 16-bit little-endian, high byte 0..3
//   1016    1     checksum: sum of bytes 0..1015 modulo 256
//   1017    1     not interpreted
//
// The array handed to the caller holds bytes 0..1015, then four zero bytes.
inline constexpr std::size_t kFrameBytes = 1018;
inline constexpr std::size_t kFramePayloadBytes = 1016;
inline constexpr std::size_t kFrameChecksumIndex = 1016;
inline constexpr std::size_t kTraceArrayBytes = 1020;

// Sum of bytes 0..1015 modulo 256.
std::uint8_t framePayloadSum(const std::uint8_t* frame);
// True when byte 1016 equals the payload sum.
bool frameChecksumOk(const std::uint8_t* frame);

// Text commands, with their terminators.
inline constexpr std::string_view kMarkerToPeak = "MKR:PKSR\n\r";
inline constexpr std::string_view kMarkerToCenter = "MKR:M2C\n\r";
inline constexpr std::string_view kStartTg = "GEN:DISP\n\r";
inline constexpr std::string_view kExitTg = "GEN:EXIT\n\r";
inline constexpr std::string_view kNormalizeTg = "GEN:NRM\n\r";
inline constexpr std::string_view kTgOn = "GEN:MDE ON\n\r";
inline constexpr std::string_view kTgOff = "GEN:MDE OFF\n\r";
inline constexpr std::string_view kExtRefOn = "REF ON\n\r";
inline constexpr std::string_view kExtRefOff = "REF OFF\n\r";
inline constexpr std::string_view kEchoOff = "ECHO OFF\n\r";
inline constexpr std::string_view kEchoOn = "ECHO ON\n\r";
inline constexpr std::string_view kSoftwareVersion = "OPT:VER\r";
inline constexpr std::string_view kFpgaVersion = "OPT:FPGA\r";

// "MKR:LEV 0\r" for marker 1, "MKR:LEV 1\r" for any other value.
std::string markerLevelCommand(std::int32_t marker);

// "GEN:LEV -NN\n\r" for a magnitude up to 59 (the sign sent is always "-");
// nothing for 60 or more.
std::optional<std::string> tgLevelCommand(std::int32_t levelDbm);
// "GEN:OFF sNN\n\r", sign "+" for 0 and up, for a magnitude up to 99;
// nothing for 100 or more.
std::optional<std::string> tgOffsetCommand(std::int32_t offsetKHz);

// Nine-byte setting commands "U" + kind + (code + 1 mod 256) + "000000",
// kind 'S' span, 'R' RBW, 'L' reference level.
std::string settingCommand(char kind, std::int32_t code);
// "UF" + the first seven characters of the decimal text of kHz, zero-padded
// in front to seven: 80000 -> "UF0080000", -5 -> "UF00000-5",
// 12345678 -> "UF1234567".
std::string frequencyCommand(std::int32_t centerKHz);

// Short replies: one byte dropped, k kept bytes, two bytes dropped.
inline constexpr std::size_t kMarkerLevelKept = 3;
inline constexpr std::size_t kSoftwareVersionKept = 18;
inline constexpr std::size_t kFpgaVersionKept = 3;

// Kept byte 1 as a signed byte times 256 plus kept byte 2 unsigned.
std::int32_t markerLevelFromKept(const std::uint8_t* kept);
// The decimal number spelled by kept bytes 5, 7 and 8.
std::int32_t softwareVersionFromKept(const std::uint8_t* kept);
// The decimal number spelled by kept bytes 0 and 2.
std::int32_t fpgaVersionFromKept(const std::uint8_t* kept);
// Leading white space skipped, optional sign, digits up to the first
// non-digit; no digits give 0.
std::int32_t spelledNumber(std::string_view chars);

inline constexpr std::size_t kSerialReplyBytes = 5;
inline constexpr std::int32_t kNoSerialNumber = 999999;
// Folds five reply bytes as value * 10 + (byte - 48), without checking that
// they are digits.
std::int32_t foldSerialNumber(const std::uint8_t* reply);

// Watches the analyzer's answer to the streaming start request: the pair
// 0x55 0xAA with nothing between them.
class StreamStartWatch {
public:
    void feed(std::uint8_t byte);
    bool pairSeen() const { return armed_ && seen_; }

private:
    bool armed_ = false;
    bool seen_ = false;
};

}  // namespace rva::link
