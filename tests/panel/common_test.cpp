// The shared number and text rules, as tables of cases.
#include "comma_locale.h"
#include "frequency_text.h"
#include "text_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

using namespace rva::panel;

namespace {

// The numbers as text are the same whatever locale the C library is in: on
// a German desktop QApplication switches it to one with a decimal comma.
// Each case runs in the C locale and in that one.
class NumberRules : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter false the fixture changes nothing and comma_ stays empty; with true it
    // builds the locale object, which lives until the fixture of that one test is destroyed. A
    // fatal ASSERT in SetUp keeps the test body from running, so a machine that cannot provide the
    // locale fails here and does not pass its cases in the wrong one.
    void SetUp() override {
        if (!GetParam()) return;
        comma_.emplace();
        ASSERT_EQ(comma_->error(), "");
    }

private:
    std::optional<rvatest::CommaLocale> comma_;
};

// The lambda turns the bool into a readable test name, so a failure says at once whether it came
// up under the C locale or under the decimal comma. Every TEST_P of this suite runs once for each
// of the two values.
INSTANTIATE_TEST_SUITE_P(Locales, NumberRules, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DecimalComma" : "C"; });

TEST_P(NumberRules, LeadingNumber) {
    // Reading stops at the first character that cannot continue the number, and a text without a
    // number gives 0 and no error. Out of range values saturate: 1e999 gives the largest double
    // and 1e-999 gives 0. The literal with the NUL is split because "\03" would be one octal
    // escape, and its length 4 is passed because the constructor would otherwise stop at the NUL.
    const std::vector<std::pair<std::string, double>> cases = {
        {"80.000", 80.0},
        {"  80.5MHz", 80.5},
        {"1 2.5", 12.5},  // blanks inside are ignored
        {"-3.25", -3.25},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"Continuous", 0},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"1150E3", 1150000},
        {"1.5e-2", 0.015},
        {"2D2", 200},
        {"3E", 3},  // an exponent without digits is not part of the number
        {"4e+", 4},
        {"080000", 80000},
        {"1,5", 1},  // the point is the only decimal separator
        {"\t20", 20},
        {"1e999", 1.7976931348623157e308},
        {"1e-999", 0},
        {std::string("12\0"
                     "3",
                     4),
         12},
    };
    // The text is quoted in the failure message so that blanks, tabs and the empty string can be
    // told apart.
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(leadingNumber(text), value) << '"' << text << '"';
}

TEST(TextRules, RoundHalfEven) {
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and the negative values mirror
    // this. A value off the tie goes to the nearest integer, so 2.5001 gives 3. NaN has no nearest
    // integer and is defined as 0.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {2.5, 2},    {3.5, 4},    {-2.5, -2},       {-3.5, -4}, {0.5, 0},   {1.5, 2},
        {2.4999, 2}, {2.5001, 3}, {80000.0, 80000}, {0.4, 0},   {-0.6, -1}, {std::nan(""), 0},
    };
    for (const auto& [value, rounded] : cases) EXPECT_EQ(roundHalfEven(value), rounded) << value;
    // Values outside 16 bits stop at the limits. A plain wrap would turn 40000 into 40000 - 65536
    // = -25536, a large value with the wrong sign. Inside the range the tie rule still holds, so
    // 254.5 gives 254.
    EXPECT_EQ(roundToInt16(40000.0), 32767);
    EXPECT_EQ(roundToInt16(-40000.0), -32768);
    EXPECT_EQ(roundToInt16(254.5), 254);
}

TEST_P(NumberRules, FixedFormats) {
    // Ties are settled differently here than in roundHalfEven: 0.5 with no decimals prints "1",
    // while roundHalfEven(0.5) is 0. The sign is decided after rounding, so -0.0001 prints as
    // "0.000" but -0.0005 keeps its minus as "-0.001". A carry may add a digit before the point,
    // as 999.9996 does by becoming "1000.000".
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {80, 3, "80.000"},
        {0.5, 3, "0.500"},
        {80.0125, 3, "80.013"},  // half away from zero on the decimal form
        {80.02, 4, "80.0200"},
        {-1, 3, "-1.000"},
        {-0.0001, 3, "0.000"},  // no minus sign on a zero
        {-0.0005, 3, "-0.001"},
        {1099.9999, 3, "1100.000"},
        {999.9996, 3, "1000.000"},
        {0, 1, "0.0"},
        {-45.25, 1, "-45.3"},
        {-45.24, 1, "-45.2"},
        {12.345, 0, "12"},
        {0.5, 0, "1"},
        {1234567.891, 3, "1234567.891"},
        {1e-20, 3, "0.000"},
        {0.0004, 3, "0.000"},
        {0.0005, 3, "0.001"},
        {0.00004, 4, "0.0000"},
        {0.00005, 4, "0.0001"},
        {75.0, 3, "75.000"},
        {79.99, 3, "79.990"},
        {1e16, 1, "10000000000000000.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;

    // At least three and at most five decimals are written, and zeros after the third are dropped:
    // 80 gives "80.000", 80.0001 keeps four, and 1.234567 is rounded to five as "1.23457".
    EXPECT_EQ(formatFixedUpTo5(80), "80.000");
    EXPECT_EQ(formatFixedUpTo5(80.01234), "80.01234");
    EXPECT_EQ(formatFixedUpTo5(1.234567), "1.23457");
    EXPECT_EQ(formatFixedUpTo5(0.1), "0.100");
    EXPECT_EQ(formatFixedUpTo5(-2.5), "-2.500");
    EXPECT_EQ(formatFixedUpTo5(80.0001), "80.0001");
}

TEST_P(NumberRules, GeneralAndPrintedNumbers) {
    // Up to 15 significant digits are kept, which is why a third ends after fifteen threes. Very
    // large and very small values change to an exponent with a sign and at least two digits:
    // 0.0001 is still written out, 1e-5 becomes "1E-05". Negative zero loses its sign.
    const std::vector<std::pair<double, std::string>> general = {
        {80, "80"},
        {123.45, "123.45"},
        {0.5, "0.5"},
        {-7, "-7"},
        {0, "0"},
        {-0.0, "0"},
        {1e20, "1E+20"},
        {1e-5, "1E-05"},
        {0.0001, "0.0001"},
        {80.02, "80.02"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
    };
    for (const auto& [value, text] : general) EXPECT_EQ(formatGeneral(value), text) << value;
    // The printed form reserves the first place for the sign, so a positive number starts with a
    // blank and a negative one with its minus.
    EXPECT_EQ(formatPrintedNumber(5), " 5");
    EXPECT_EQ(formatPrintedNumber(-5), "-5");
    EXPECT_EQ(formatPrintedNumber(80.02), " 80.02");
}

// What the program writes it reads back: a number shown in a box, a field
// or a file comes back as the value shown.
TEST_P(NumberRules, WrittenNumbersReadBack) {
    // Two expected values are needed because three decimals can lose part of the number: 80.0125
    // is written as "80.013" and 1e-5 as "0.000", so those are what comes back. The general form
    // keeps all the digits used here, and the comparison is exact on purpose, without the
    // tolerance of EXPECT_DOUBLE_EQ.
    struct Case {
        double value;
        double general;  // read back from formatGeneral
        double fixed3;   // read back from formatFixed with 3 decimals
    } cases[] = {
        {0.5, 0.5, 0.5}, {80.0125, 80.0125, 80.013}, {123.456, 123.456, 123.456}, {-45.55, -45.55, -45.55},
        {1e-5, 1e-5, 0}, {1e20, 1e20, 1e20},         {1150, 1150, 1150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(leadingNumber(formatGeneral(c.value)), c.general);
        EXPECT_EQ(leadingNumber(formatFixed(c.value, 3)), c.fixed3);
        // The blank that formatPrintedNumber puts before a positive number must not disturb the
        // reading, so the result has to match that of the general form.
        EXPECT_EQ(leadingNumber(formatPrintedNumber(c.value)), c.general);
    }
}

// A number that does not fit its buffer gives no characters, never the
// bytes the buffer held before.
TEST(TextRules, CharsWrittenByToChars) {
    // Eight bytes hold the seven digits of 1234567 but not the nine of 123456789, nor 1e57 in
    // fixed form, which takes 58 digits, a point and 6 decimals. After such a failure
    // std::to_chars leaves the buffer's contents unspecified, so charsWritten has to go by the
    // error code. The fill with 'x' makes leftover bytes recognisable.
    char digits[8];
    std::fill(std::begin(digits), std::end(digits), 'x');
    EXPECT_EQ(charsWritten(digits, std::to_chars(digits, digits + sizeof digits, 1234567)), "1234567");
    EXPECT_EQ(charsWritten(digits, std::to_chars(digits, digits + sizeof digits, 123456789)), "");
    EXPECT_EQ(charsWritten(digits, std::to_chars(digits, digits + sizeof digits, 1e57, std::chars_format::fixed, 6)),
              "");
    EXPECT_EQ(charsWritten(digits, std::to_chars(digits, digits + sizeof digits, -2.5, std::chars_format::fixed, 2)),
              "-2.50");
}

TEST(TextRules, TextsAndWidths) {
    // The width is a minimum: shorter texts get blanks in front, longer ones come back whole.
    // "12345" at width 4 keeps its five characters, since cutting it would show a different
    // number.
    EXPECT_EQ(rightAligned("-10", 4), " -10");
    EXPECT_EQ(rightAligned("0", 4), "   0");
    EXPECT_EQ(rightAligned("117", 4), " 117");
    EXPECT_EQ(rightAligned("-110", 4), "-110");
    EXPECT_EQ(rightAligned("12345", 4), "12345");
    EXPECT_EQ(rightAligned("SPAN = 1MHZ/DIV", 13), "SPAN = 1MHZ/DIV");

    // Unlike rightAligned, this one gives exactly the length asked for: it pads at the end and
    // cuts what is too long, here 25 characters to 20.
    EXPECT_EQ(fixedLength("dBm", 6), "dBm   ");
    EXPECT_EQ(fixedLength("1234567890123456789012345", 20), "12345678901234567890");
    EXPECT_EQ(fixedLength("", 3), "   ");
    EXPECT_EQ(trimmed("  1MHZ/DIV   "), "1MHZ/DIV");
    EXPECT_EQ(trimmed("     "), "");
    EXPECT_EQ(trimmed("\t x \t"), "\t x \t") << "only blanks are trimmed";
    EXPECT_EQ(upperAscii("2khz/div"), "2KHZ/DIV");
}

TEST(TextRules, Latin1) {
    // A character outside Latin-1 becomes one question mark, not one for each of its bytes: the
    // euro sign has three bytes and the character below it four, and both give a single "?". The
    // literal with \xFF is split so that the following b is not read as another hex digit.
    EXPECT_EQ(utf8ToLatin1("Messung f\xC3\xBCr Kunde"), "Messung f\xFCr Kunde");
    EXPECT_EQ(utf8ToLatin1("\xE2\x82\xAC 5"), "? 5") << "the euro sign is not Latin-1";
    EXPECT_EQ(utf8ToLatin1("\xF0\x9F\x93\xA1x"), "?x");
    EXPECT_EQ(utf8ToLatin1("a\xFF"
                           "b"),
              "a?b")
        << "invalid UTF-8";
    EXPECT_EQ(utf8ToLatin1("\xC3"), "?") << "cut sequence";
    EXPECT_EQ(latin1ToUtf8("f\xFCr \xB0"), "f\xC3\xBCr \xC2\xB0");
    // All byte values from 1 to 255 go to UTF-8 and back, so the two conversions must be exact
    // inverses over that range, including the control characters.
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(utf8ToLatin1(latin1ToUtf8(all)), all);
}

TEST(TextRules, DateValues) {
    // Day 0 is 30 December 1899 and the fraction is the time of day. Before day 0 the fraction
    // still counts the hours forward but is written away from zero: 06:00 on 29 December 1899 is
    // day -1 with 0.25, hence -1.25 and not -0.75. Both directions must keep this or early dates
    // shift.
    struct Case {
        CivilTime t;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 12, 0, 0}, 2.5},
        {{2001, 3, 5, 14, 3, 9}, 36955.585520833333},  // 50589 s / 86400 = 0.5855208333...
        {{2026, 12, 16, 6, 0, 0}, 46372.25},
        {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{2000, 2, 29, 23, 59, 59}, 36585.999988425926},  // 1 - 1/86400 = 0.9999884259...
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(formatRecordDate(c.value));
        EXPECT_NEAR(toDateValue(c.t), c.value, 1e-9);
        EXPECT_EQ(fromDateValue(c.value), c.t);
    }
    // A value a hair below midnight is the next day at 00:00:00.
    EXPECT_EQ(fromDateValue(1.0 - 1e-9), (CivilTime {1899, 12, 31, 0, 0, 0}));
    // NaN reads as day 0 at midnight, so the caller gets a valid date and no undefined conversion
    // to an integer.
    EXPECT_EQ(fromDateValue(std::nan("")), (CivilTime {1899, 12, 30, 0, 0, 0}));
}

// Leap days (2000 has one, 1900 and 2100 do not), a year's and months'
// ends, the first and last years of four digits and years with a sign: the
// day count and every text of it.
TEST(TextRules, EdgeDatesCountAndPrint) {
    // A negative year counts its sign within the four places, so -5 prints as "-005", while -6314
    // needs five. Around 1900 the day numbers show the missing leap day: 28 February is 60 and 1
    // March is 61, whereas in 2000 two days lie between 29 February's predecessor and 1 March.
    struct Case {
        CivilTime t;
        double value;
        const char* record;
        const char* banner;
        const char* stamp;
    } cases[] = {
        {{2000, 2, 29, 0, 0, 0}, 36585, "2000/02/29 00:00:00", "Feb. 29 / 2000  00:00:00", "20000229_000000"},
        {{2000, 3, 1, 0, 0, 0}, 36586, "2000/03/01 00:00:00", "Mar. 01 / 2000  00:00:00", "20000301_000000"},
        {{1900, 2, 28, 0, 0, 0}, 60, "1900/02/28 00:00:00", "Feb. 28 / 1900  00:00:00", "19000228_000000"},
        {{1900, 3, 1, 0, 0, 0}, 61, "1900/03/01 00:00:00", "Mar. 01 / 1900  00:00:00", "19000301_000000"},
        {{2100, 2, 28, 12, 0, 0}, 73109.5, "2100/02/28 12:00:00", "Feb. 28 / 2100  12:00:00", "21000228_120000"},
        {{2100, 3, 1, 0, 0, 0}, 73110, "2100/03/01 00:00:00", "Mar. 01 / 2100  00:00:00", "21000301_000000"},
        {{2024, 2, 29, 0, 0, 1},
         45351.000011574074,
         "2024/02/29 00:00:01",
         "Feb. 29 / 2024  00:00:01",
         "20240229_000001"},
        {{2023, 12, 31, 23, 59, 59},
         45291.999988425926,
         "2023/12/31 23:59:59",
         "Dec. 31 / 2023  23:59:59",
         "20231231_235959"},
        {{2024, 1, 1, 0, 0, 0}, 45292, "2024/01/01 00:00:00", "Jan. 01 / 2024  00:00:00", "20240101_000000"},
        {{2024, 4, 30, 18, 0, 0}, 45412.75, "2024/04/30 18:00:00", "Apr. 30 / 2024  18:00:00", "20240430_180000"},
        {{2024, 5, 1, 0, 0, 0}, 45413, "2024/05/01 00:00:00", "May. 01 / 2024  00:00:00", "20240501_000000"},
        {{1899, 1, 1, 6, 0, 0}, -363.25, "1899/01/01 06:00:00", "Jan. 01 / 1899  06:00:00", "18990101_060000"},
        {{1, 1, 1, 0, 0, 0}, -693593, "0001/01/01 00:00:00", "Jan. 01 / 0001  00:00:00", "00010101_000000"},
        {{9999, 12, 31, 0, 0, 0}, 2958465, "9999/12/31 00:00:00", "Dec. 31 / 9999  00:00:00", "99991231_000000"},
        {{-5, 1, 1, 0, 0, 0}, -695785, "-005/01/01 00:00:00", "Jan. 01 / -005  00:00:00", "-0050101_000000"},
        // The earliest value read; anything further out reads as day 0.
        {{-6314, 4, 10, 0, 0, 0}, -3.0e6, "-6314/04/10 00:00:00", "Apr. 10 / -6314  00:00:00", "-63140410_000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_NEAR(toDateValue(c.t), c.value, 1e-9);
        EXPECT_EQ(fromDateValue(c.value), c.t);
        EXPECT_EQ(formatRecordDate(c.value), c.record);
        EXPECT_EQ(formatBannerDate(c.value), c.banner);
        EXPECT_EQ(formatFileStamp(c.value), c.stamp);
        // The clock text must equal the last eight characters of the record text. They are counted
        // from the end because a year such as -6314 makes the date part longer than usual.
        EXPECT_EQ(formatClockTime(c.value), std::string(c.record).substr(std::string(c.record).size() - 8));
    }
    EXPECT_EQ(formatRecordDate(-3.0e6 - 1), "1899/12/30 00:00:00");
    // A day or month beyond its range carries into the next.
    EXPECT_EQ(toDateValue({2024, 1, 32, 0, 0, 0}), 45323.0);  // 1 February 2024
    EXPECT_EQ(toDateValue({2023, 13, 1, 0, 0, 0}), 45292.0);  // 1 January 2024
    EXPECT_EQ(toDateValue({2024, 3, 0, 0, 0, 0}), 45351.0);   // 29 February 2024
}

// rva236-sweep stamps its CSV lines to the millisecond: the nearest one,
// carried into the next second and day.
TEST(TextRules, RecordDateWithMilliseconds) {
    // At these day counts a double still resolves less than a microsecond, so the added fractions
    // survive. 0.9996 s rounds to 1000 ms and has to carry, on 31 December 2023 right through to
    // the next year, while 0.999 s stays within its second.
    const double when = toDateValue({2001, 3, 5, 14, 3, 9});
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {when, "2001/03/05 14:03:09.000"},
        {when + 0.25 / 86400, "2001/03/05 14:03:09.250"},
        {when + 0.0004 / 86400, "2001/03/05 14:03:09.000"},
        {when + 0.9996 / 86400, "2001/03/05 14:03:10.000"},
        {toDateValue({2023, 12, 31, 23, 59, 59}) + 0.9996 / 86400, "2024/01/01 00:00:00.000"},
        {toDateValue({2023, 12, 31, 23, 59, 59}) + 0.999 / 86400, "2023/12/31 23:59:59.999"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatRecordDateMilliseconds(c.value), c.text);

    // Through the pointer comes the same moment cut down to its whole second, so the difference
    // lies from 0 up to but not including 1 s. The check allows 1e-3 s because a whole second
    // divided by 86400 is rarely exact in binary.
    double whole = 0;
    const double now = dateValueNowMilliseconds(&whole);
    EXPECT_NEAR(whole * 86400.0 - std::round(whole * 86400.0), 0.0, 1e-3);
    EXPECT_GE(now, whole);
    EXPECT_LT((now - whole) * 86400.0, 1.0);
}

TEST(TextRules, DateFormats) {
    const double when = toDateValue({2001, 3, 5, 14, 3, 9});
    EXPECT_EQ(formatBannerDate(when), "Mar. 05 / 2001  14:03:09");
    EXPECT_EQ(formatRecordDate(when), "2001/03/05 14:03:09");
    EXPECT_EQ(formatFileStamp(when), "20010305_140309");
    EXPECT_EQ(formatBannerDate(toDateValue({2026, 12, 1, 0, 0, 0})), "Dec. 01 / 2026  00:00:00");
    // Now is whole seconds of local time.
    const double now = dateValueNow();
    EXPECT_NEAR(now * 86400.0 - std::round(now * 86400.0), 0.0, 1e-3);
    EXPECT_GT(now, 43831.0);  // 1 Jan 2020: 36526 (1 Jan 2000) + 20 x 365 + 5 leap days
}

}  // namespace

namespace {

// Frequencies as technicians type them, and texts that are none.
TEST(FrequencyText, TypedFrequenciesAndTextsThatAreNone) {
    using rva::panel::frequencyMHz;
    // A bare number is taken as MHz. The unit may be shortened to its prefix, may follow a blank
    // and may be in either case: 433920k, 433920 kHz and 0.43392G all give 433.92.
    const struct {
        const char* text;
        double mhz;
    } accepted[] = {
        {"433.92", 433.92},
        {"433.92M", 433.92},
        {"433.92 mhz", 433.92},
        {"433920k", 433.92},
        {"433920 kHz", 433.92},
        {"433920KHZ", 433.92},
        {"0.43392G", 433.92},
        {"0.43392 ghz", 433.92},
        {"433920000 Hz", 433.92},
        {"  80  ", 80},
        {".5", 0.5},
        {"80.", 80},
        {"-5", -5},
        {"1e3", 1000},
        {"4.3392e2M", 433.92},
        {"433920E-3 MHz", 433.92},
        {"+1200", 1200},
        {"2000", 2000},
    };
    for (const auto& c : accepted) {
        const std::optional<double> mhz = frequencyMHz(c.text);
        // The ASSERT ends the test before an empty optional would be dereferenced in the next
        // line.
        ASSERT_TRUE(mhz.has_value()) << c.text;
        EXPECT_NEAR(*mhz, c.mhz, 1e-9) << c.text;
    }
    // The whole text has to be a frequency, which is stricter than leadingNumber: that one reads
    // "1,5" as 1, "3E" as 3 and "Continuous" as 0, while texts of these kinds are refused here. A
    // typing error thus gives no value at all instead of a wrong frequency.
    for (const char* refused : {"", "   ", "MHz", "433,92", "433.92 MHz extra", "433.92x", "433.92 mk", "1e", "1e+",
                                "433.9.2", "- 5", "k433", "433.92 dBm", "Continuous"}) {
        EXPECT_FALSE(frequencyMHz(refused).has_value()) << '"' << refused << '"';
    }
}

}  // namespace
