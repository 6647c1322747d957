// Decoding a trace frame and reading its header, on bytes alone.
#include "trace_frame.h"

#include "frame_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace rva::panel;
using rvatest::FrameBytes;

namespace {

Trace filledTrace(std::int16_t value) {
    Trace trace;
    trace.fill(value);
    return trace;
}

TEST(DecodeTrace, ReadsPoints0To498AndNeverThe500thPoint) {
    FrameBytes frame;
    for (int index = 0; index < 500; ++index) frame.point(index, (index * 7) % 1024);
    frame.point(0, 0x3FF).point(498, 0x201);
    // The last point's bytes hold a value no point may have; they are not read.
    frame.byte(1014, 0x07).byte(1015, 0x09);

    Trace trace = filledTrace(-1);
    ASSERT_TRUE(decodeTrace(frame.bytes, trace));
    EXPECT_EQ(trace[0], 1023);
    EXPECT_EQ(trace[1], 7);
    EXPECT_EQ(trace[300], 52);  // 2100 - 2048
    EXPECT_EQ(trace[498], 0x201);
    EXPECT_EQ(trace[499], -1);
}

TEST(DecodeTrace, StopsAtTheFirstPointWithAHighByteAbove3) {
    struct Case {
        int badPoint;
        std::uint8_t highByte;
    };
    for (const Case c : {Case {0, 4}, Case {5, 4}, Case {5, 0xFF}, Case {498, 4}}) {
        SCOPED_TRACE(testing::Message() << "bad point " << c.badPoint << ", high byte " << int(c.highByte));
        FrameBytes frame;
        frame.allPoints(600);
        frame.byte(17 + 2 * c.badPoint, c.highByte);

        Trace trace = filledTrace(9);
        EXPECT_FALSE(decodeTrace(frame.bytes, trace));
        for (int index = 0; index < 500; ++index) {
            const int expected = index < c.badPoint ? 600 : 9;
            if (trace[index] != expected) {
                ADD_FAILURE() << "point " << index << " is " << trace[index] << ", expected " << expected;
                break;
            }
        }
    }
}

TEST(FrameReaders, CenterFrequencyIsTheLeadingNumberOfBytes1To6InKHz) {
    const std::pair<std::string_view, double> cases[] = {
        {"080000", 80.0},   {"000100", 0.1},    {"08 000", 8.0},  // blanks are skipped
        {"  8000", 8.0},    {"1150E3", 1150.0},                   // the analyzer's form above 999 999 kHz
        {"12.5AB", 0.0125}, {"ABCDEF", 0.0},    {"", 0.0},        // six zero bytes
    };
    for (const auto& [text, mhz] : cases) {
        FrameBytes frame;
        frame.header(text, 9, 3, "220KHZ ");
        EXPECT_DOUBLE_EQ(frameCenterFreqMHz(frame.bytes), mhz) << '"' << text << '"';
    }
}

TEST(FrameReaders, SpanRefLevelAndRbwComeThroughTheTables) {
    const std::pair<std::uint8_t, std::string> spans[] = {
        {0, "0HZ/DIV"}, {1, "2KHZ/DIV"}, {9, "1MHZ/DIV"}, {15, "100MHZ/DIV"}, {16, ""}, {255, ""},
    };
    for (const auto& [code, name] : spans) {
        FrameBytes frame;
        frame.byte(7, code);
        EXPECT_EQ(frameSpan(frame.bytes), name) << "byte 7 = " << int(code);
    }

    const std::pair<std::uint8_t, int> levels[] = {
        {0, -30}, {1, -20}, {2, -10}, {3, 0}, {4, 10}, {5, 20}, {6, 0}, {9, 0}, {255, 0},
    };
    for (const auto& [code, dbm] : levels) {
        FrameBytes frame;
        frame.byte(8, code);
        EXPECT_EQ(frameRefLevelDbm(frame.bytes), dbm) << "byte 8 = " << int(code);
    }

    const std::pair<std::string_view, std::string> rbws[] = {
        {"220KHZ ", "220KHZ"}, {" 30KHZ ", "30KHZ"}, {"  3KHZ ", "3KHZ"}, {"4MHZ   ", "4MHZ"}, {"       ", ""},
    };
    for (const auto& [bytes, text] : rbws) {
        FrameBytes frame;
        frame.header("080000", 9, 3, bytes);
        EXPECT_EQ(frameRbw(frame.bytes), text) << '"' << bytes << '"';
    }
}

// A short input reads as the same bytes followed by zeros, and nothing past
// its end is touched (the sanitizer build checks the exact-size copies).
TEST(FrameReaders, AnyInputSizeReadsLikeTheZeroPaddedFrame) {
    using namespace std::string_literals;
    FrameBytes full;
    full.header("080000", 9, 3, "220KHZ ").allPoints(513);  // 513: low byte 0x01, high byte 0x02

    // Point k lies in bytes 16 + 2k (low) and 17 + 2k (high).
    struct Case {
        std::size_t size;
        double centerMHz;
        const char* span;
        int refDbm;
        std::string rbw;
        int wholePoints;         // points 0 .. wholePoints - 1 read 513
        std::int16_t nextPoint;  // the point after them (if any is decoded); the rest read 0
    } cases[] = {
        {0, 0, "0HZ/DIV", -30, std::string(7, '\0'), 0, 0},
        {1, 0, "0HZ/DIV", -30, std::string(7, '\0'), 0, 0},     // byte 0 is not interpreted
        {7, 80.0, "0HZ/DIV", -30, std::string(7, '\0'), 0, 0},  // the centre, bytes 1..6
        {8, 80.0, "1MHZ/DIV", -30, std::string(7, '\0'), 0, 0},
        {12, 80.0, "1MHZ/DIV", 0, "220\0\0\0\0"s, 0, 0},  // bytes 9..11 of the RBW
        {16, 80.0, "1MHZ/DIV", 0, "220KHZ", 0, 0},
        {17, 80.0, "1MHZ/DIV", 0, "220KHZ", 0, 1},      // point 0's low byte only
        {500, 80.0, "1MHZ/DIV", 0, "220KHZ", 242, 0},   // point 241 ends at byte 499
        {1013, 80.0, "1MHZ/DIV", 0, "220KHZ", 498, 1},  // point 498's low byte only
        {1014, 80.0, "1MHZ/DIV", 0, "220KHZ", 499, 0},
        {1019, 80.0, "1MHZ/DIV", 0, "220KHZ", 499, 0},
        {1020, 80.0, "1MHZ/DIV", 0, "220KHZ", 499, 0},
        {1500, 80.0, "1MHZ/DIV", 0, "220KHZ", 499, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        // Its own heap block, so that a read past the end is caught.
        const auto exact = std::make_unique<std::uint8_t[]>(c.size);
        for (std::size_t k = 0; k < c.size; ++k) exact[k] = k < full.bytes.size() ? full.bytes[k] : 0;
        const std::span<const std::uint8_t> input(exact.get(), c.size);

        Trace expected = filledTrace(-7);  // point 499 is never written
        for (int n = 0; n < 499; ++n) expected[n] = n < c.wholePoints ? 513 : n == c.wholePoints ? c.nextPoint : 0;
        Trace trace = filledTrace(-7);
        EXPECT_TRUE(decodeTrace(input, trace));
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(frameCenterFreqMHz(input), c.centerMHz);
        EXPECT_EQ(frameSpan(input), c.span);
        EXPECT_EQ(frameRefLevelDbm(input), c.refDbm);
        EXPECT_EQ(frameRbw(input), c.rbw);
    }
}

TEST(FrameReaders, AnEmptyInputReadsAsAnAllZeroFrame) {
    const std::span<const std::uint8_t> none;
    Trace trace = filledTrace(5);
    EXPECT_TRUE(decodeTrace(none, trace));
    EXPECT_EQ(trace[0], 0);
    EXPECT_EQ(trace[498], 0);
    EXPECT_EQ(trace[499], 5);
    EXPECT_EQ(frameCenterFreqMHz(none), 0.0);
    EXPECT_EQ(frameSpan(none), "0HZ/DIV");
    EXPECT_EQ(frameRefLevelDbm(none), -30);
    EXPECT_EQ(frameRbw(none), std::string(7, '\0'));
}

}  // namespace
