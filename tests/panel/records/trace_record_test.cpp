// The 1060-byte slot of a trace record against images written out byte by
// byte: every field at its offset, little-endian, blank-padded texts, a
// Latin-1 character, negative counts, point 499 and the zero filler; and
// inputs shorter than a slot. The codec's general rules (texts, numbers,
// short input) are tested with the codec.
#include "trace_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace rva::panel;

namespace {

using Bytes = std::vector<std::uint8_t>;

void place(Bytes& image, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(offset));
}

// The record of the image below.
TraceRecord knownRecord() {
    TraceRecord r;
    r.TimeStamp = 40000.5;
    r.CenterFreq = 123.456;
    r.Span = "2KHZ/DIV";
    r.RefLevel = -30;
    r.RBW = "3KHZ\xB5";  // 0xB5, the micro sign in Latin-1
    r.Points[0] = 512;
    r.Points[1] = -1;
    r.Points[2] = -32768;
    r.Points[3] = 1023;
    r.Points[250] = -300;
    r.Points[498] = 300;
    r.Points[499] = 4660;
    return r;
}

// knownRecord() as its slot holds it, written out by hand.
Bytes knownImage() {
    Bytes image(1060, 0);
    // 40000.5 = 80001 / 2 = 0x13881 x 2^-1 = 1.0011100010000001b x 2^15:
    // exponent 1023 + 15 = 0x40E, fraction 0x3881 << 36 -> 0x40E3881000000000.
    place(image, 0, {0x00, 0x00, 0x00, 0x00, 0x10, 0x88, 0xE3, 0x40});
    // 123.456 -> 0x405EDD2F1A9FBE77.
    place(image, 8, {0x77, 0xBE, 0x9F, 0x1A, 0x2F, 0xDD, 0x5E, 0x40});
    // "2KHZ/DIV" and four blanks.
    place(image, 16, {'2', 'K', 'H', 'Z', '/', 'D', 'I', 'V', 0x20, 0x20, 0x20, 0x20});
    // -30 = 0xFFE2.
    place(image, 28, {0xE2, 0xFF});
    // "3KHZ", 0xB5 and three blanks.
    place(image, 30, {'3', 'K', 'H', 'Z', 0xB5, 0x20, 0x20, 0x20});
    place(image, 38 + 2 * 0, {0x00, 0x02});    // 512
    place(image, 38 + 2 * 1, {0xFF, 0xFF});    // -1
    place(image, 38 + 2 * 2, {0x00, 0x80});    // -32768
    place(image, 38 + 2 * 3, {0xFF, 0x03});    // 1023
    place(image, 38 + 2 * 250, {0xD4, 0xFE});  // -300 = 0xFED4, at 538
    place(image, 38 + 2 * 498, {0x2C, 0x01});  // 300, at 1034
    place(image, 38 + 2 * 499, {0x34, 0x12});  // 4660 = 0x1234, at 1036
    // 1038..1059: the filler, zeros.
    return image;
}

Bytes toBytes(const RecordSlot& slot) { return Bytes(slot.begin(), slot.end()); }
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size));
}

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
};
constexpr Field kFields[] = {
    {"TimeStamp", 0, 8}, {"CenterFreq", 8, 8}, {"Span", 16, 12},     {"RefLevel", 28, 2},
    {"RBW", 30, 8},      {"Points", 38, 1000}, {"filler", 1038, 22},
};

TEST(TraceRecordSlot, EncodesEveryFieldAtItsOffset) {
    const Bytes encoded = toBytes(encodeTraceRecord(knownRecord()));
    const Bytes expected = knownImage();
    ASSERT_EQ(encoded.size(), 1060u);
    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(slice(encoded, field.offset, field.size), slice(expected, field.offset, field.size));
    }
    EXPECT_TRUE(encoded == expected);
}

TEST(TraceRecordSlot, DecodesAHandBuiltImage) {
    const TraceRecord decoded = decodeTraceRecord(knownImage());
    EXPECT_EQ(decoded.TimeStamp, 40000.5);
    EXPECT_EQ(decoded.CenterFreq, 123.456);
    EXPECT_EQ(decoded.Span.padded(), "2KHZ/DIV    ");
    EXPECT_EQ(decoded.Span.trimmed(), "2KHZ/DIV");
    EXPECT_EQ(decoded.RefLevel, -30);
    EXPECT_EQ(decoded.RBW.padded(), "3KHZ\xB5   ");
    EXPECT_EQ(decoded.RBW.trimmedUtf8(), "3KHZ\xC2\xB5");
    EXPECT_EQ(decoded.Points[0], 512);
    EXPECT_EQ(decoded.Points[1], -1);
    EXPECT_EQ(decoded.Points[2], -32768);
    EXPECT_EQ(decoded.Points[3], 1023);
    EXPECT_EQ(decoded.Points[4], 0);
    EXPECT_EQ(decoded.Points[250], -300);
    EXPECT_EQ(decoded.Points[498], 300);
    EXPECT_EQ(decoded.Points[499], 4660);
    EXPECT_TRUE(decoded == knownRecord());
}

TEST(TraceRecordSlot, FillerIsNeverRead) {
    Bytes image = knownImage();
    std::fill(image.begin() + 1038, image.end(), std::uint8_t {0xA5});
    EXPECT_TRUE(decodeTraceRecord(image) == knownRecord());
    // Written again, the filler is zeros.
    EXPECT_EQ(slice(toBytes(encodeTraceRecord(decodeTraceRecord(image))), 1038, 22), Bytes(22, 0));
}

// A cut image goes to the codec as it is: the fields the bytes cover
// completely are read, the others are 0 or never written (the codec's
// rule, tested there at every size; here a cut inside the RBW, one inside
// the last point, and a whole slot).
TEST(TraceRecordSlot, ShortInputDecodesOnlyWhatItCovers) {
    struct Case {
        std::size_t size;
        bool timeStamp, centerFreq, span, refLevel, rbw;
        int points;  // points covered completely
    } cases[] = {
        {0, false, false, false, false, false, 0},
        {37, true, true, true, true, false, 0},
        {1037, true, true, true, true, true, 499},
        {1060, true, true, true, true, true, 500},
    };
    const Bytes image = knownImage();
    const TraceRecord full = knownRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        const TraceRecord r = decodeTraceRecord(std::span(image.data(), c.size));
        EXPECT_EQ(r.TimeStamp, c.timeStamp ? 40000.5 : 0.0);
        EXPECT_EQ(r.CenterFreq, c.centerFreq ? 123.456 : 0.0);
        EXPECT_EQ(r.Span.padded(), c.span ? "2KHZ/DIV    " : "");
        EXPECT_EQ(r.RefLevel, c.refLevel ? -30 : 0);
        EXPECT_EQ(r.RBW.padded(), c.rbw ? "3KHZ\xB5   " : "");
        for (int n = 0; n < 500; ++n) {
            const auto k = static_cast<std::size_t>(n);
            ASSERT_EQ(r.Points[k], n < c.points ? full.Points[k] : 0) << "point " << n;
        }
    }

    // Bytes beyond the slot are ignored.
    Bytes longer = image;
    longer.insert(longer.end(), {0x11, 0x22, 0x33});
    EXPECT_TRUE(decodeTraceRecord(longer) == full);
}

}  // namespace
