// The fixed-slot record codec: a small record with one field of every kind
// against a byte image written by hand, short and odd input, the text
// rules, and a 1060-byte slot with 500 int16 points. These are the rules of
// every data file (state file, .spf, .lim): the tests of each format pin
// only its own table and what it adds.
#include "fixed_slot_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace rva::panel;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One field of every kind, 38 bytes of table in a 40-byte slot.
struct Sample {
    std::int16_t Small = 0;                 // 0
    std::int32_t Count = 0;                 // 2
    std::uint32_t Color = 0;                // 6
    float Step = 0;                         // 10
    double Freq = 0;                        // 14
    FixedText<6> Name;                      // 22
    std::array<std::int16_t, 3> Points {};  // 28
    // 34: two filler bytes
    std::int16_t Tail = 0;  // 36
    bool operator==(const Sample&) const = default;
};
constexpr std::size_t kSampleSlot = 40;

template <class Io, class Record>
void transfer(Io& io, Record& r) {
    io.field(r.Small);
    io.field(r.Count);
    io.field(r.Color);
    io.field(r.Step);
    io.field(r.Freq);
    io.field(r.Name);
    io.field(r.Points);
    io.skip(2);
    io.field(r.Tail);
}

Sample sample() {
    Sample s;
    s.Small = -2;
    s.Count = -2147483647;
    s.Color = 0x00C08040;
    s.Step = -2.5f;
    s.Freq = 150.0;
    s.Name = "Ab\xE9";
    s.Points = {1, -1, 0x1234};
    s.Tail = 0x7FFF;
    return s;
}

// sample() as its slot holds it.
const Bytes kSampleImage = {
    0xFE, 0xFF,                                      // Small -2
    0x01, 0x00, 0x00, 0x80,                          // Count -2147483647
    0x40, 0x80, 0xC0, 0x00,                          // Color 0x00C08040
    0x00, 0x00, 0x20, 0xC0,                          // Step -2.5f
    0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x62, 0x40,  // Freq 150.0
    'A',  'b',  0xE9, ' ',  ' ',  ' ',               // Name "Ab\xE9", blank-padded
    0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12,              // Points 1, -1, 0x1234
    0x00, 0x00,                                      // filler
    0xFF, 0x7F,                                      // Tail 0x7FFF
    0x00, 0x00,                                      // the rest of the slot
};

Bytes encode(const Sample& s, std::size_t* endOffset = nullptr) {
    Bytes slot(kSampleSlot, 0);
    SlotWriter writer(slot);
    transfer(writer, s);
    if (endOffset) *endOffset = writer.offset();
    return slot;
}

Sample decode(const Bytes& bytes, Sample s = {}, std::size_t* endOffset = nullptr) {
    SlotReader reader(bytes);
    transfer(reader, s);
    if (endOffset) *endOffset = reader.offset();
    return s;
}

TEST(FixedSlotCodec, WritesAndReadsEveryFieldAtItsOffset) {
    std::size_t written = 0;
    EXPECT_EQ(encode(sample(), &written), kSampleImage);
    EXPECT_EQ(written, 38u);

    // Filler and the bytes beyond the table are not read.
    Bytes image = kSampleImage;
    image[34] = image[35] = image[38] = image[39] = 0xAA;
    std::size_t read = 0;
    EXPECT_EQ(decode(image, {}, &read), sample());
    EXPECT_EQ(read, 38u);
}

TEST(FixedSlotCodec, NumbersKeepEveryBit) {
    Sample s;
    s.Small = std::numeric_limits<std::int16_t>::min();
    s.Count = std::numeric_limits<std::int32_t>::min();
    s.Color = 0xFFFFFFFF;
    s.Step = std::bit_cast<float>(0x7FC01234u);  // a NaN with a payload
    s.Freq = -0.0;
    s.Points = {std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::min(), 0};
    const Bytes image = encode(s);
    const Bytes expected = {
        0x00, 0x80,                                      //
        0x00, 0x00, 0x00, 0x80,                          //
        0xFF, 0xFF, 0xFF, 0xFF,                          //
        0x34, 0x12, 0xC0, 0x7F,                          // the NaN's own bits
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // -0, not 0
        0,    0,    0,    0,    0,    0,                 // Name never written
        0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00,              //
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(image, expected);

    const Sample back = decode(image);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back.Step), 0x7FC01234u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.Freq), 0x8000000000000000u);
    EXPECT_EQ(back.Count, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(back.Points, s.Points);

    // Written and read back, the other values at the edges keep their bits.
    for (const float value : {-0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(testing::Message() << "float " << value);
        Sample edge;
        edge.Step = value;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(decode(encode(edge)).Step), std::bit_cast<std::uint32_t>(value));
    }
    for (const double value : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()}) {
        SCOPED_TRACE(testing::Message() << "double " << value);
        Sample edge;
        edge.Freq = value;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decode(encode(edge)).Freq), std::bit_cast<std::uint64_t>(value));
    }

    // A double NaN read from the bytes keeps its payload too.
    Bytes nan = kSampleImage;
    const Bytes nanBits = {0xBC, 0x0A, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F};
    std::copy(nanBits.begin(), nanBits.end(), nan.begin() + 14);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(decode(nan).Freq), 0x7FF8000000000ABCu);
}

TEST(FixedSlotCodec, ShortInputReadsOnlyTheFieldsItCoversWhole) {
    // Where each field ends, by hand, and how it reads when cut.
    struct Field {
        const char* name;
        std::size_t end;
        void (*absent)(Sample&);
    };
    const Field fields[] = {
        {"Small", 2, [](Sample& s) { s.Small = 0; }},          {"Count", 6, [](Sample& s) { s.Count = 0; }},
        {"Color", 10, [](Sample& s) { s.Color = 0; }},         {"Step", 14, [](Sample& s) { s.Step = 0; }},
        {"Freq", 22, [](Sample& s) { s.Freq = 0; }},           {"Name", 28, [](Sample& s) { s.Name.clear(); }},
        {"Points[0]", 30, [](Sample& s) { s.Points[0] = 0; }}, {"Points[1]", 32, [](Sample& s) { s.Points[1] = 0; }},
        {"Points[2]", 34, [](Sample& s) { s.Points[2] = 0; }}, {"Tail", 38, [](Sample& s) { s.Tail = 0; }},
    };
    // The record read into already holds other values: a field that is cut
    // is cleared, never left as it was.
    Sample stale;
    stale.Small = 9;
    stale.Count = 9;
    stale.Color = 9;
    stale.Step = 9;
    stale.Freq = 9;
    stale.Name = "stale";
    stale.Points = {9, 9, 9};
    stale.Tail = 9;

    for (std::size_t size = 0; size <= kSampleImage.size(); ++size) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        Sample expected = sample();
        for (const Field& field : fields)
            if (field.end > size) field.absent(expected);
        const Bytes prefix(kSampleImage.begin(), kSampleImage.begin() + static_cast<long>(size));
        std::size_t read = 0;
        EXPECT_EQ(decode(prefix, stale, &read), expected);
        EXPECT_EQ(read, 38u);  // the walk goes on to the end of the table
    }
    // Cut in the middle of a field: 15 bytes cover Step but only one byte of Freq.
    const Sample cut = decode(Bytes(kSampleImage.begin(), kSampleImage.begin() + 15), stale);
    EXPECT_EQ(cut.Step, -2.5f);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cut.Freq), 0u);
}

TEST(FixedSlotCodec, TextEndsAtItsFirstZeroByte) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;  // the 6 bytes of Name
        std::string text;   // padded(); "" for a never-written text
    } cases[] = {
        {std::string(6, '\0'), ""},
        {"dBm\0\0\0"s, "dBm   "},
        {"dB\0m  "s, "dB    "},
        {"\0dBm  "s, ""},  // a zero first byte: never written, whatever follows
        {"xxxxx\0"s, "xxxxx "},
        {"      ", "      "},
        {"\xFF\xE9\x01\x7F\x80 ", "\xFF\xE9\x01\x7F\x80 "},  // every other byte is a character
        {"\xFF\xFF\xFF\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        Bytes image = kSampleImage;
        std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + 22);
        const Sample s = decode(image);
        EXPECT_EQ(s.Name.padded(), c.text);
        EXPECT_EQ(s.Name.empty(), c.text.empty());
        // The fields around the text are not disturbed.
        EXPECT_EQ(s.Freq, 150.0);
        EXPECT_EQ(s.Points[0], 1);
    }
}

TEST(FixedSlotCodec, TextsAreWrittenBlankPaddedOrAsZeros) {
    struct Case {
        const char* name;
        void (*set)(FixedText<6>&);
        Bytes bytes;
    } cases[] = {
        {"never written", [](FixedText<6>&) {}, {0, 0, 0, 0, 0, 0}},
        {"written empty", [](FixedText<6>& t) { t = ""; }, {' ', ' ', ' ', ' ', ' ', ' '}},
        {"short", [](FixedText<6>& t) { t = "ab"; }, {'a', 'b', ' ', ' ', ' ', ' '}},
        {"exactly six", [](FixedText<6>& t) { t = "abc.ef"; }, {'a', 'b', 'c', '.', 'e', 'f'}},
        {"too long, cut", [](FixedText<6>& t) { t = "abcdefgh"; }, {'a', 'b', 'c', 'd', 'e', 'f'}},
        {"a Latin-1 byte as it is", [](FixedText<6>& t) { t = "\xB5V"; }, {0xB5, 'V', ' ', ' ', ' ', ' '}},
        {"blanks before a last high byte", [](FixedText<6>& t) { t = "     \xFF"; }, {' ', ' ', ' ', ' ', ' ', 0xFF}},
        {"UTF-8 to Latin-1", [](FixedText<6>& t) { t.assignUtf8("ü€"); }, {0xFC, '?', ' ', ' ', ' ', ' '}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s = sample();
        s.Name.clear();
        c.set(s.Name);
        const Bytes image = encode(s);
        EXPECT_EQ(Bytes(image.begin() + 22, image.begin() + 28), c.bytes);
        // Written and read back, the text is the same, never-written included.
        EXPECT_EQ(decode(image).Name, s.Name);
        // Its neighbours stay where they are.
        EXPECT_EQ(Bytes(image.begin() + 14, image.begin() + 22),
                  Bytes(kSampleImage.begin() + 14, kSampleImage.begin() + 22));
        EXPECT_EQ(Bytes(image.begin() + 28, image.end()), Bytes(kSampleImage.begin() + 28, kSampleImage.end()));
    }
}

// A text of 255 characters, the longest a data file holds.
struct LongText {
    FixedText<255> Text;
};
template <class Io, class Record>
void transferLong(Io& io, Record& r) {
    io.field(r.Text);
}

TEST(FixedSlotCodec, EveryByteButZeroIsACharacter) {
    std::string everyByte;
    for (int b = 1; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    for (const std::string& text : {everyByte, std::string(everyByte.rbegin(), everyByte.rend())}) {
        SCOPED_TRACE(text.front() == '\x01' ? "rising" : "falling");
        LongText t;
        t.Text = text;
        Bytes slot(255, 0);
        SlotWriter writer(slot);
        transferLong(writer, t);
        EXPECT_EQ(std::string(slot.begin(), slot.end()), text);
        LongText back;
        SlotReader reader(slot);
        transferLong(reader, back);
        EXPECT_EQ(back.Text.padded(), text);
    }
}

// Whatever the bytes, a text reads as never written or as exactly its
// width of characters without a zero byte, and reads the same once written
// back.
TEST(FixedSlotCodec, GarbageGivesWellFormedTexts) {
    std::mt19937 random(236);
    for (int round = 0; round < 300; ++round) {
        Bytes bytes(std::uniform_int_distribution<std::size_t>(0, 2 * kSampleSlot)(random));
        // Every third buffer is mostly zeros, so texts stop inside their fields.
        const bool sparse = round % 3 == 0;
        for (auto& b : bytes) {
            const auto value = static_cast<std::uint8_t>(random());
            b = sparse && value < 200 ? 0 : value;
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << bytes.size() << " bytes");
        const Sample s = decode(bytes);
        const std::string& text = s.Name.padded();
        EXPECT_TRUE(text.empty() || text.size() == 6) << text.size();
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(decode(encode(s)).Name, s.Name);
    }
}

TEST(FixedSlotCodec, WriterStaysInsideItsSlot) {
    // A 20-byte slot in a larger buffer: the table runs on past its end.
    Bytes buffer(44, 0xEE);
    std::fill_n(buffer.begin(), 20, 0);
    SlotWriter writer {std::span(buffer).first(20)};
    const Sample s = sample();
    transfer(writer, s);
    EXPECT_EQ(writer.offset(), 38u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20), Bytes(kSampleImage.begin(), kSampleImage.begin() + 20));
    EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.end()), Bytes(24, 0xEE));
}

// A record with a time stamp, two numbers, two texts and 500 points in a
// 1060-byte slot, the shape of a recorded trace.
struct TraceSlot {
    double TimeStamp = 0;                     // 0
    double CenterFreq = 0;                    // 8
    FixedText<12> Span;                       // 16
    std::int16_t RefLevel = 0;                // 28
    FixedText<8> RBW;                         // 30
    std::array<std::int16_t, 500> Points {};  // 38
    // 1038: 22 filler bytes
};

template <class Io, class Record>
void transferTrace(Io& io, Record& r) {
    io.field(r.TimeStamp);
    io.field(r.CenterFreq);
    io.field(r.Span);
    io.field(r.RefLevel);
    io.field(r.RBW);
    io.field(r.Points);
    io.skip(22);
}

TEST(FixedSlotCodec, ArrayOfFiveHundredPoints) {
    TraceSlot t;
    t.CenterFreq = 150.0;
    t.Span = "1MHZ/DIV";
    t.RefLevel = -30;
    t.RBW = "220KHZ";
    t.Points.fill(0x0101);
    t.Points[0] = -700;
    t.Points[1] = 1023;
    t.Points[498] = 0x1234;
    t.Points[499] = -1;

    Bytes slot(1060, 0);
    SlotWriter writer(slot);
    transferTrace(writer, t);
    EXPECT_EQ(writer.offset(), 1060u);
    EXPECT_EQ(Bytes(slot.begin() + 8, slot.begin() + 16), (Bytes {0, 0, 0, 0, 0, 0xC0, 0x62, 0x40}));
    EXPECT_EQ(std::string(slot.begin() + 16, slot.begin() + 28), "1MHZ/DIV    ");
    EXPECT_EQ(Bytes(slot.begin() + 28, slot.begin() + 30), (Bytes {0xE2, 0xFF}));
    EXPECT_EQ(std::string(slot.begin() + 30, slot.begin() + 38), "220KHZ  ");
    EXPECT_EQ(Bytes(slot.begin() + 38, slot.begin() + 44), (Bytes {0x44, 0xFD, 0xFF, 0x03, 0x01, 0x01}));
    EXPECT_EQ(Bytes(slot.begin() + 1034, slot.begin() + 1038), (Bytes {0x34, 0x12, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(slot.begin() + 1038, slot.end()), Bytes(22, 0));

    TraceSlot back;
    SlotReader reader(slot);
    transferTrace(reader, back);
    EXPECT_EQ(reader.offset(), 1060u);
    EXPECT_EQ(back.Points, t.Points);
    EXPECT_EQ(back.Span, t.Span);
    EXPECT_EQ(back.RBW, t.RBW);

    // Bytes that end inside the points: those covered whole are read, the
    // rest are 0. 1037 bytes end in the middle of the last point.
    TraceSlot cut;
    SlotReader shortReader {std::span(slot).first(1037)};
    transferTrace(shortReader, cut);
    EXPECT_EQ(cut.Points[0], -700);
    EXPECT_EQ(cut.Points[498], 0x1234);
    EXPECT_EQ(cut.Points[499], 0);
    EXPECT_EQ(cut.RefLevel, -30);
    // 39 bytes cover not one point.
    TraceSlot none;
    none.Points.fill(5);
    SlotReader headerOnly {std::span(slot).first(39)};
    transferTrace(headerOnly, none);
    EXPECT_EQ(none.Points, (std::array<std::int16_t, 500> {}));
    EXPECT_EQ(none.RBW.trimmed(), "220KHZ");
}

}  // namespace
