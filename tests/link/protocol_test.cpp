// Command bytes and reply arithmetic, checked against golden byte strings
// written by hand from the analyzer's protocol.
#include "protocol.h"

#include "pty_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace rva::link;
using rvatest::bytes;
using rvatest::hexBytes;

namespace {

// Both sides are std::string because commands may hold zero bytes, which would cut a C string
// short. Builders that can refuse a value return an optional, flattened here to "none".
struct CommandCase {
    const char* what;
    std::string built;
    std::string expected;
};

TEST(Protocol, CommandBytes) {
    // Frequencies fill seven characters, zeros first and cut on the right: -5 gives "00000-5", and
    // -2147483648 keeps only "-214748". A setting sends the low byte of code + 1, so 15 gives 0x10
    // while 255 and 0x1FF both give 0x00. The generator level is sent as a magnitude behind a
    // fixed minus, so 7 and -7 build the same command, and magnitudes from 60 up are refused.
    // Offsets keep their sign and reach 99 either way. Marker 1 is sent as 0; the other numbers
    // tried, 0 and 2, as 1.
    const std::vector<CommandCase> cases = {
        {"SETFREQ 80000", frequencyCommand(80000), "UF0080000"},
        {"SETFREQ 0", frequencyCommand(0), "UF0000000"},
        {"SETFREQ 1234567", frequencyCommand(1234567), "UF1234567"},
        {"SETFREQ truncates", frequencyCommand(12345678), "UF1234567"},
        {"SETFREQ negative pads before sign", frequencyCommand(-5), "UF00000-5"},
        {"SETFREQ most negative", frequencyCommand(INT32_MIN), "UF-214748"},
        {"SETSPAN 0", settingCommand('S', 0), bytes({'U', 'S', 0x01, '0', '0', '0', '0', '0', '0'})},
        {"SETSPAN 15", settingCommand('S', 15), bytes({'U', 'S', 0x10, '0', '0', '0', '0', '0', '0'})},
        {"SETRBW 3", settingCommand('R', 3), bytes({'U', 'R', 0x04, '0', '0', '0', '0', '0', '0'})},
        {"SETREFLVL 5", settingCommand('L', 5), bytes({'U', 'L', 0x06, '0', '0', '0', '0', '0', '0'})},
        {"code byte wraps", settingCommand('S', 255), bytes({'U', 'S', 0x00, '0', '0', '0', '0', '0', '0'})},
        {"code byte low byte only", settingCommand('S', 0x1FF), bytes({'U', 'S', 0x00, '0', '0', '0', '0', '0', '0'})},
        {"code -1", settingCommand('R', -1), bytes({'U', 'R', 0x00, '0', '0', '0', '0', '0', '0'})},
        {"TGLEVEL -25", tgLevelCommand(-25).value_or("none"), "GEN:LEV -25\n\r"},
        {"TGLEVEL 7 still minus", tgLevelCommand(7).value_or("none"), "GEN:LEV -07\n\r"},
        {"TGLEVEL -7", tgLevelCommand(-7).value_or("none"), "GEN:LEV -07\n\r"},
        {"TGLEVEL 0", tgLevelCommand(0).value_or("none"), "GEN:LEV -00\n\r"},
        {"TGLEVEL -59", tgLevelCommand(-59).value_or("none"), "GEN:LEV -59\n\r"},
        {"TGLEVEL -60", tgLevelCommand(-60).value_or("none"), "none"},
        {"TGLEVEL 60", tgLevelCommand(60).value_or("none"), "none"},
        {"TGLEVEL most negative", tgLevelCommand(INT32_MIN).value_or("none"), "none"},
        {"TGOFFSET 0", tgOffsetCommand(0).value_or("none"), "GEN:OFF +00\n\r"},
        {"TGOFFSET 5", tgOffsetCommand(5).value_or("none"), "GEN:OFF +05\n\r"},
        {"TGOFFSET -12", tgOffsetCommand(-12).value_or("none"), "GEN:OFF -12\n\r"},
        {"TGOFFSET -99", tgOffsetCommand(-99).value_or("none"), "GEN:OFF -99\n\r"},
        {"TGOFFSET 100", tgOffsetCommand(100).value_or("none"), "none"},
        {"TGOFFSET -100", tgOffsetCommand(-100).value_or("none"), "none"},
        {"GETMARKERLEVEL 1", markerLevelCommand(1), "MKR:LEV 0\r"},
        {"GETMARKERLEVEL 2", markerLevelCommand(2), "MKR:LEV 1\r"},
        {"GETMARKERLEVEL 0", markerLevelCommand(0), "MKR:LEV 1\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as hex so that a failure shows control bytes legibly.
        EXPECT_EQ(hexBytes(c.built), hexBytes(c.expected));
    }
}

TEST(Protocol, ShortReplyArithmetic) {
    // The last two bytes form a signed 16-bit number, high byte first: 0xFF38 is 65336 - 65536 =
    // -200. The first byte takes no part, as the 0x41 in the third case shows.
    const std::uint8_t level[] = {0x00, 0xFF, 0x38};
    EXPECT_EQ(markerLevelFromKept(level), -200);
    const std::uint8_t levelMax[] = {0x00, 0x7F, 0xFF};
    EXPECT_EQ(markerLevelFromKept(levelMax), 32767);
    const std::uint8_t levelMin[] = {0x41, 0x80, 0x00};
    EXPECT_EQ(markerLevelFromKept(levelMin), -32768);

    std::array<std::uint8_t, 18> sw {};
    // The filler is no digit, so a read from a wrong position would change the result. Only
    // positions 5, 7 and 8 count; the 'x' left at 6 is passed over.
    sw.fill('x');
    sw[5] = '1', sw[7] = '2', sw[8] = '3';
    EXPECT_EQ(softwareVersionFromKept(sw.data()), 123);
    sw[5] = ' ';
    EXPECT_EQ(softwareVersionFromKept(sw.data()), 23) << "leading blank skipped";
    // Position 8 still holds '3', but the 'a' before it ends the number, so the result is 4 and
    // not 43.
    sw[5] = '4', sw[7] = 'a';
    EXPECT_EQ(softwareVersionFromKept(sw.data()), 4) << "reading stops at a non-digit";

    // The middle byte is skipped: '1' and '4' are joined to 14. In the next case the leading 'v'
    // ends the number before any digit, which gives 0.
    const std::uint8_t fpga[] = {'1', '.', '4'};
    EXPECT_EQ(fpgaVersionFromKept(fpga), 14);
    const std::uint8_t fpgaNone[] = {'v', '1', '2'};
    EXPECT_EQ(fpgaVersionFromKept(fpgaNone), 0);
}

TEST(Protocol, SpelledNumber) {
    // Leading white space is skipped, one sign is accepted, and digits are read up to the first
    // other character; with no digit the result is 0. The explicit length in the last case keeps
    // the bytes after the embedded zero in the string. The octal escape ends after three digits,
    // so the '2' is a character of its own.
    const std::vector<std::pair<std::string, int>> cases = {
        {"123", 123},
        {"  42x", 42},
        {"-7", -7},
        {"+8", 8},
        {"", 0},
        {"-", 0},
        {"x1", 0},
        {std::string("\t\r 9", 4), 9},
        {std::string("1\0002", 3), 1},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(spelledNumber(text), value) << hexBytes(text);
}

// Each byte less 48 is weighted by 10000, 1000, 100, 10 and 1 in turn. 'A' is 65, so it adds 17 x
// 10000 = 170000.
TEST(Protocol, SerialNumberFold) {
    const std::uint8_t digits[] = {'0', '1', '2', '3', '4'};
    EXPECT_EQ(foldSerialNumber(digits), 1234);
    const std::uint8_t other[] = {'2', '3', '6', '1', '0'};
    EXPECT_EQ(foldSerialNumber(other), 23610);
    // Not digits: folded all the same, no test.
    const std::uint8_t letters[] = {'A', '0', '0', '0', '0'};
    EXPECT_EQ(foldSerialNumber(letters), 170000);
    const std::uint8_t zeros[] = {0, 0, 0, 0, 0};
    EXPECT_EQ(foldSerialNumber(zeros), -533328);  // -48 x 11111
}

TEST(Protocol, FrameChecksum) {
    std::array<std::uint8_t, kFrameBytes> frame {};
    EXPECT_TRUE(frameChecksumOk(frame.data())) << "an all-zero buffer passes";
    // Varied bytes make the sum run past 255, so the check has to work on its low byte alone.
    for (std::size_t i = 0; i < kFramePayloadBytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    unsigned sum = 0;
    for (std::size_t i = 0; i < kFramePayloadBytes; ++i) sum += frame[i];
    frame[kFrameChecksumIndex] = static_cast<std::uint8_t>(sum);
    frame[kFrameBytes - 1] = 0x5A;  // the last byte is not part of the sum
    EXPECT_TRUE(frameChecksumOk(frame.data()));
    // Flipping one bit of the last payload byte moves the sum by one, which also proves that the
    // sum reaches the end of the payload.
    frame[kFramePayloadBytes - 1] ^= 0x01;
    EXPECT_FALSE(frameChecksumOk(frame.data()));
}

// A 0x55 arms the watch and a 0xAA right after it completes the pair; any other byte in between
// disarms it. In the fourth case the second 0x55 disarms, the first 0xAA therefore counts for
// nothing, and the final two bytes make the pair.
TEST(Protocol, StreamStartPair) {
    struct Case {
        std::vector<std::uint8_t> answer;
        bool complete;
    } cases[] = {
        {{0x55, 0xAA}, true},
        {{0x00, 0x55, 0xAA}, true},
        {{0x55, 0x55, 0xAA}, false},  // the second 0x55 disarms
        {{0x55, 0x55, 0xAA, 0x55, 0xAA}, true},
        {{0xAA, 0x55}, false},
        {{0x55, 0x00, 0xAA}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        // The watch carries state from byte to byte, so each case needs a fresh one.
        StreamStartWatch watch;
        bool seen = false;
        for (auto b : c.answer) {
            watch.feed(b);
            // Gathered after every byte, so a pair found midway counts whatever follows it.
            seen = seen || watch.pairSeen();
        }
        EXPECT_EQ(seen, c.complete) << hexBytes({reinterpret_cast<const char*>(c.answer.data()), c.answer.size()});
    }
}

}  // namespace
