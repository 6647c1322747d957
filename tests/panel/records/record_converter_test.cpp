// Record lines for a spreadsheet and level lines for scripts, against text
// written by hand; and RecordConversion from a record file to a text file.
#include "record_converter.h"

#include "comma_locale.h"
#include "file_size_limit.h"
#include "record_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <limits>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace rva::panel;
using namespace recordtest;

namespace {

// Splits at each comma with no regard for quotes, so n commas give n + 1 fields. The field counts
// below rest on this: a comma left inside a text would show up as one field too many.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // comma is set by the condition before it is read. "a,,b" gives "a", then an empty field, and
    // leaves start at "b" when find returns npos.
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    // The rest after the last comma counts even when it is empty, so a line ending in a comma
    // still has its last field and an empty text keeps its place.
    fields.push_back(line.substr(start));
    return fields;
}

// The fields of one CR LF ended line.
std::vector<std::string> lineFields(const std::string& line) {
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void. For
    // a line under two characters the substr below gets a wrapped position and throws, which ends
    // the test as failed too.
    EXPECT_GE(line.size(), 2u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    // The first LF being the last character shows that there is no other LF before it, so a text
    // that smuggled in a line break is caught here.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line only";
    return splitFields(line.substr(0, line.size() - 2));
}

// 2001/12/05 15:37:09: 37230 days after 1899/12/30, 56229 s into the day.
const double kDec5At153709 = 37230 + 56229 / 86400.0;

// Sets points at both ends of the array and at both ends of the 16-bit range; the points not named
// are expected to be 0. Several tests rely on point 0 being 512 and point 1 being -1 to find where
// the head of the line stops.
TraceRecord convertedRecord() {
    TraceRecord r;
    r.TimeStamp = kDec5At153709;
    r.CenterFreq = 80;
    r.RBW = "3KHZ";
    r.RefLevel = 0;
    r.Span = "2KHZ/DIV";
    r.Points[0] = 512;
    r.Points[1] = -1;
    r.Points[2] = -32768;
    r.Points[250] = 1023;
    r.Points[498] = 77;
    r.Points[499] = 32767;
    return r;
}

TEST(RecordLine, AKnownRecordGivesItsLine) {
    // The same points as convertedRecord() sets; a point missing from this map is expected as "0".
    const std::map<int, std::string> chosen = {{0, "512"},    {1, "-1"},   {2, "-32768"},
                                               {250, "1023"}, {498, "77"}, {499, "32767"}};
    std::string expected = "2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV";
    for (int n = 0; n < 500; ++n) {
        const auto it = chosen.find(n);
        expected += ",";
        expected += it == chosen.end() ? "0" : it->second;
    }
    expected += "\r\n";

    std::string out;
    appendRecordLine(out, convertedRecord());
    EXPECT_EQ(out, expected);
    // 5 head fields and 500 points. A record line holds point 499 as well, which a levels line
    // leaves out.
    EXPECT_EQ(lineFields(out).size(), 505u);

    // It is added to what is there already.
    std::string two = "previous\r\n";
    // The function appends and must not clear its argument: a caller can gather many lines in one
    // string before writing it.
    appendRecordLine(two, convertedRecord());
    EXPECT_EQ(two, "previous\r\n" + expected);
}

// Points of every width, with zeros inside them, at both ends of the range.
TEST(RecordLine, PointsOfEveryWidth) {
    const std::vector<std::pair<std::int16_t, std::string>> values = {
        {0, "0"},           {7, "7"},           {9, "9"},           {10, "10"},         {42, "42"},
        {99, "99"},         {100, "100"},       {101, "101"},       {999, "999"},       {1000, "1000"},
        {1001, "1001"},     {1010, "1010"},     {9999, "9999"},     {10000, "10000"},   {10001, "10001"},
        {10010, "10010"},   {20304, "20304"},   {32767, "32767"},   {-1, "-1"},         {-9, "-9"},
        {-10, "-10"},       {-100, "-100"},     {-999, "-999"},     {-1000, "-1000"},   {-9999, "-9999"},
        {-10000, "-10000"}, {-10001, "-10001"}, {-32767, "-32767"}, {-32768, "-32768"},
    };
    TraceRecord r = convertedRecord();
    // Clears the points convertedRecord() set, so that the line depends on the table alone.
    r.Points.fill(0);
    std::string expected = "2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV";
    for (std::size_t n = 0; n < 500; ++n) {
        // The values from point 0 on and again, backwards, up to point 499.
        const std::size_t back = 499 - n;
        // The table has 29 values: points 0 to 28 take them forwards and points 471 to 499
        // backwards, so point 471 is -32768 and point 499 is 0. Points 29 to 470 take values[0], a
        // 0. Each width is thus written near the start and near the end of the line.
        const auto& value = n < values.size() ? values[n] : back < values.size() ? values[back] : values[0];
        r.Points[n] = value.first;
        expected += "," + value.second;
    }
    expected += "\r\n";
    std::string out;
    appendRecordLine(out, r);
    EXPECT_EQ(out, expected);
}

// The longest line there is: a five-digit year, a centre of 22 characters,
// full texts, and every number at its widest.
TEST(RecordLine, TheLongestLine) {
    TraceRecord r;
    r.TimeStamp = 2958466;  // 9999/12/31 is day 2958465
    // 15 significant digits, a sign, a point and a three-digit exponent make 22 characters: 1 + 1
    // + 1 + 14 + 5. The line is expected to have a capital E.
    r.CenterFreq = -1.23456789012345e-300;
    // Eight characters here and twelve in Span fill the widths the texts have in a record, so
    // there are no blanks to trim.
    r.RBW = "ABCDEFGH";
    r.RefLevel = -32768;
    r.Span = "IJKLMNOPQRST";
    r.Points.fill(-32768);
    std::string expected = "10000/01/01 00:00:00,-1.23456789012345E-300,ABCDEFGH,-32768,IJKLMNOPQRST";
    for (int n = 0; n < 500; ++n) expected += ",-32768";
    expected += "\r\n";
    std::string out = "before,";
    appendRecordLine(out, r);
    EXPECT_EQ(out, "before," + expected);
    // Adds up the hand-written text, not the function's output: time, centre, RBW, reference
    // level, span, 500 points of 6 characters, 504 commas between 505 fields, and CR LF. That is
    // 3574 characters, the figure to compare with when a buffer is sized for one line.
    EXPECT_EQ(expected.size(), 20u + 22 + 8 + 6 + 12 + 500 * 6 + 504 + 2);
}

TEST(RecordLine, HeadFields) {
    // Changes the time alone, so that a difference in the head can come from nothing else;
    // withCentre does the same for the centre frequency.
    const auto withTime = [](double value) {
        TraceRecord r = convertedRecord();
        r.TimeStamp = value;
        return r;
    };
    const auto withCentre = [](double value) {
        TraceRecord r = convertedRecord();
        r.CenterFreq = value;
        return r;
    };
    // Blanks in front are to go, while the rest of the text stays as it is. The slot images
    // further down have their blanks at the end, so both sides get covered.
    TraceRecord paddedTexts = convertedRecord();
    paddedTexts.RBW = "  3KHZ";
    paddedTexts.Span = " 0HZ/DIV";
    paddedTexts.RefLevel = -30;
    // Empty texts must leave empty fields and not drop them, or the points would move to the left;
    // the head then ends in "0," with nothing after it.
    TraceRecord neverWritten = convertedRecord();
    neverWritten.RBW.clear();
    neverWritten.Span.clear();
    TraceRecord latin1 = convertedRecord();
    latin1.RBW = "3KHZ\xB5";

    // The times show rounding to the nearest second, not cutting off: 1e-9 of a day is about
    // 0.00009 s, so the first case would read 15:37:08 if cut. 86399.6 s rounds to 86400 and must
    // carry into the date as 2001/12/06 00:00:00.
    struct Case {
        const char* what;
        TraceRecord record;
        std::string head;  // the first five fields
    } cases[] = {
        {"just below the second", withTime(kDec5At153709 - 1e-9), "2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV"},
        {"0.4 s after", withTime(kDec5At153709 + 0.4 / 86400), "2001/12/05 15:37:09,80,3KHZ,0,2KHZ/DIV"},
        {"0.6 s after", withTime(kDec5At153709 + 0.6 / 86400), "2001/12/05 15:37:10,80,3KHZ,0,2KHZ/DIV"},
        {"rounds into the next day", withTime(37230 + 86399.6 / 86400), "2001/12/06 00:00:00,80,3KHZ,0,2KHZ/DIV"},
        {"midnight", withTime(40000), "2009/07/06 00:00:00,80,3KHZ,0,2KHZ/DIV"},
        {"centre with decimals", withCentre(123.456), "2001/12/05 15:37:09,123.456,3KHZ,0,2KHZ/DIV"},
        {"centre below 1", withCentre(0.5), "2001/12/05 15:37:09,0.5,3KHZ,0,2KHZ/DIV"},
        {"centre 2500", withCentre(2500), "2001/12/05 15:37:09,2500,3KHZ,0,2KHZ/DIV"},
        {"centre 80.0125", withCentre(80.0125), "2001/12/05 15:37:09,80.0125,3KHZ,0,2KHZ/DIV"},
        {"texts trimmed, negative reference", paddedTexts, "2001/12/05 15:37:09,80,3KHZ,-30,0HZ/DIV"},
        {"texts never written", neverWritten, "2001/12/05 15:37:09,80,,0,"},
        {"Latin-1 byte as it is", latin1, "2001/12/05 15:37:09,80,3KHZ\xB5,0,2KHZ/DIV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        appendRecordLine(out, c.record);
        // The 5 extra characters are ",512,", which is point 0 with its commas. They show that the
        // span ends exactly where the head does, with nothing added behind it.
        EXPECT_EQ(out.substr(0, c.head.size() + 5), c.head + ",512,");
        EXPECT_EQ(lineFields(out).size(), 505u);
    }
}

// The analyzer's own texts, every span and RBW it reports, go into the line
// byte for byte.
const char* const kAnalyzerSpans[] = {"0HZ/DIV",    "2KHZ/DIV",   "5KHZ/DIV",   "10KHZ/DIV", "20KHZ/DIV", "50KHZ/DIV",
                                      "100KHZ/DIV", "200KHZ/DIV", "500KHZ/DIV", "1MHZ/DIV",  "2MHZ/DIV",  "5MHZ/DIV",
                                      "10MHZ/DIV",  "20MHZ/DIV",  "50MHZ/DIV",  "100MHZ/DIV"};
const char* const kAnalyzerRbws[] = {"3KHZ", "30KHZ", "220KHZ", "4MHZ"};

TEST(RecordLine, TheAnalyzersTextsStayAsTheyAre) {
    for (const char* span : kAnalyzerSpans) {
        // 16 spans with 4 RBW texts give 64 pairs, each put through both kinds of line.
        for (const char* rbw : kAnalyzerRbws) {
            SCOPED_TRACE(std::string(span) + " " + rbw);
            TraceRecord r = convertedRecord();
            r.Span = span;
            r.RBW = rbw;
            std::string out;
            // The return value tells whether a character of the texts was replaced. It must be
            // false here, or a user would be warned about an ordinary recording.
            EXPECT_FALSE(appendRecordLine(out, r));
            const std::string head = std::string("2001/12/05 15:37:09,80,") + rbw + ",0," + span + ",512,-1,";
            EXPECT_EQ(out.substr(0, head.size()), head);
            std::string levels;
            EXPECT_FALSE(appendLevelsLine(levels, r, LevelUnit::Dbm));
            const std::vector<std::string> fields = lineFields(levels);
            // 7 head fields and the 499 levels of points 0 to 498.
            ASSERT_EQ(fields.size(), 7u + 499u);
            // In a levels line the RBW is field 4 and the span field 6; in a record line they are
            // fields 2 and 4, since the levels line adds the frequencies of point 0 and of the
            // step.
            EXPECT_EQ(fields[4], rbw);
            EXPECT_EQ(fields[6], span);
        }
    }
}

// Texts from somebody else's file, or RBW bytes the analyzer sent garbled:
// whatever would add a field or a line, open a quoted field or start a
// spreadsheet formula becomes '_'; the rest stays.
TEST(RecordLine, TextsThatWouldBreakTheLineAreMadeHarmless) {
    struct Case {
        const char* what;
        std::string span;  // as the record holds it (up to 12 bytes)
        std::string rbw;   // up to 8 bytes
        std::string head;  // the first five fields as written
        // What both line functions must return for this record. Blanks are trimmed before the
        // first character is judged, so "  =HYPERLINK" becomes "_HYPERLINK". A tab is not trimmed
        // but replaced: "\t=2KHZ" becomes "_=2KHZ", and its "=" may stay because it no longer
        // comes first.
        bool replaced;
    } cases[] = {
        {"fields, rows and formulas", "1,2\r\n=3", "=1+2", "2001/12/05 15:37:09,80,_1+2,0,1_2__=3", true},
        {"a comma", "2KHZ/DIV", "3,KHZ", "2001/12/05 15:37:09,80,3_KHZ,0,2KHZ/DIV", true},
        {"a lone LF and a lone CR", "2KHZ\nDIV", "3KHZ\r", "2001/12/05 15:37:09,80,3KHZ_,0,2KHZ_DIV", true},
        {"a double quote", "\"2KHZ/DIV", "3KHZ\"", "2001/12/05 15:37:09,80,3KHZ_,0,_2KHZ/DIV", true},
        {"tab, other controls and DEL", "\t=2KHZ", "3\x01KHZ\x7F", "2001/12/05 15:37:09,80,3_KHZ_,0,_=2KHZ", true},
        {"each formula character first", "+2KHZ/DIV", "-3KHZ", "2001/12/05 15:37:09,80,_3KHZ,0,_2KHZ/DIV", true},
        {"@ first", "@SUM(A1)", "3KHZ", "2001/12/05 15:37:09,80,3KHZ,0,_SUM(A1)", true},
        {"a formula behind blanks", "  =HYPERLINK", "   @X", "2001/12/05 15:37:09,80,_X,0,_HYPERLINK", true},
        {"formula characters further in", "2KHZ=DIV+-@", "3KHZ-", "2001/12/05 15:37:09,80,3KHZ-,0,2KHZ=DIV+-@", false},
        {"Latin-1 and other printable bytes", "2K\xB5Z;DIV'", "3KHZ\xFF#",
         "2001/12/05 15:37:09,80,3KHZ\xFF#,0,2K\xB5Z;DIV'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceRecord r = convertedRecord();
        r.Span = c.span;
        r.RBW = c.rbw;
        std::string out;
        // One flag for the whole record: it is true whether the span, the RBW or both were
        // changed, and false when formula characters stand only behind the first place.
        EXPECT_EQ(appendRecordLine(out, r), c.replaced);
        EXPECT_EQ(out.substr(0, c.head.size() + 5), c.head + ",512,");
        const std::vector<std::string> fields = lineFields(out);
        EXPECT_EQ(fields.size(), 505u);

        std::string levels;
        EXPECT_EQ(appendLevelsLine(levels, r, LevelUnit::Dbu), c.replaced);
        const std::vector<std::string> levelFields = lineFields(levels);
        ASSERT_EQ(levelFields.size(), 7u + 499u);
        // Both kinds of line must clean the texts by the same rule, so the same recording never
        // shows two different names for one setting.
        EXPECT_EQ(levelFields[4], fields[2]) << "the RBW as in the record line";
        EXPECT_EQ(levelFields[6], fields[4]) << "the span as in the record line";
    }
}

TEST(RecordLine, TheReplacementIsToldPerSource) {
    // The number counts records, not characters or texts, and the wording changes between 1 and
    // more.
    EXPECT_EQ(describeReplacedTexts("/data/run.spf", 1),
              "/data/run.spf: 1 record had span or RBW texts that would break a text line; "
              "those characters were replaced by \"_\".");
    EXPECT_EQ(describeReplacedTexts("b.spf", 12),
              "b.spf: 12 records had span or RBW texts that would break a text line; "
              "those characters were replaced by \"_\".");
}

TEST(LevelsLine, HeaderNamesEveryShownPoint) {
    for (const auto& [unit, name] :
         {std::pair {LevelUnit::Dbm, std::string("dBm_")}, std::pair {LevelUnit::Dbu, std::string("dBu_")}}) {
        SCOPED_TRACE(name);
        // Starts with a character in place, to see that the header is appended like the lines are.
        std::string out = "x";
        appendLevelsHeader(out, unit);
        ASSERT_EQ(out.substr(0, 1), "x");
        const std::string header = out.substr(1);
        // rfind with position 0 looks at the start of the string alone, so this is a test for a
        // prefix.
        EXPECT_EQ(header.rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span," + name + "0,", 0), 0u)
            << header.substr(0, 80);
        // The last 10 characters: a comma, the 4 of the unit's prefix, "498" and CR LF. There must
        // be no name for point 499.
        EXPECT_EQ(header.substr(header.size() - 10), "," + name + "498\r\n");
        const std::vector<std::string> fields = lineFields(header);
        ASSERT_EQ(fields.size(), 7u + 499u);
        for (int n = 0; n <= 498; ++n) EXPECT_EQ(fields[static_cast<std::size_t>(7 + n)], name + std::to_string(n));
    }
}

// The points not set here are expected to count as 0, which the level test uses for points 4 to
// 496. Points 3 and 497 lie outside 0 to 1023 to show that levels are not cut off at the ends of
// the scale.
TraceRecord levelsRecord() {
    TraceRecord r;
    r.TimeStamp = kDec5At153709;
    r.CenterFreq = 80;
    r.Span = "1MHZ/DIV";
    r.RefLevel = -10;
    r.RBW = "220KHZ";
    r.Points[0] = 1023;  // the reference level
    r.Points[1] = 0;     // 80 dB below less one count
    r.Points[2] = 512;
    r.Points[3] = -1;
    r.Points[497] = 1100;
    r.Points[498] = 895;
    r.Points[499] = 5;  // never shown, never converted
    return r;
}

TEST(LevelsLine, LevelsAndFrequenciesFieldByField) {
    // The sum is reference level - (1023 - point) x 0.078125, where 0.078125 is 80 dB / 1024
    // counts, and 107 more for dBu. Point 497 holds 1100, which is 77 counts above the reference
    // level, so its level comes out higher than -10.
    struct Level {
        int point;
        const char* dBm;
        const char* dBu;
    } levels[] = {
        // To 0.01 dB:
        {0, "-10", "97"},          // -10 - 0 x 0.078125; +107
        {1, "-89.92", "17.08"},    // -10 - 1023 x 0.078125 = -89.921875
        {2, "-49.92", "57.08"},    // -10 - 511 x 0.078125 = -49.921875
        {3, "-90", "17"},          // -10 - 1024 x 0.078125 = -10 - 80
        {4, "-89.92", "17.08"},    // 0 like point 1
        {497, "-3.98", "103.02"},  // -10 + 77 x 0.078125 = -3.984375; 103.015625
        {498, "-20", "87"},        // -10 - 128 x 0.078125
    };
    for (const LevelUnit unit : {LevelUnit::Dbm, LevelUnit::Dbu}) {
        const bool dbm = unit == LevelUnit::Dbm;
        SCOPED_TRACE(dbm ? "dBm" : "dBu");
        std::string out;
        appendLevelsLine(out, levelsRecord(), unit);
        const std::vector<std::string> fields = lineFields(out);
        ASSERT_EQ(fields.size(), 7u + 499u);
        EXPECT_EQ(fields[0], "2001/12/05 15:37:09");
        EXPECT_EQ(fields[1], "80");
        // Point 251 lies on the centre frequency, so point 0 is 251 steps below it: 80 - 5.02.
        EXPECT_EQ(fields[2], "74.98");  // 80 - 251 x 0.02
        EXPECT_EQ(fields[3], "0.02");   // 1 MHz / 50 points
        EXPECT_EQ(fields[4], "220KHZ");
        EXPECT_EQ(fields[5], "-10");
        EXPECT_EQ(fields[6], "1MHZ/DIV");
        for (const Level& level : levels)
            EXPECT_EQ(fields[static_cast<std::size_t>(7 + level.point)], dbm ? level.dBm : level.dBu)
                << "point " << level.point;
        // These points hold 0 like point 1. ASSERT stops at the first wrong one, where EXPECT
        // could report nearly 500 lines.
        for (int n = 5; n < 497; ++n)
            ASSERT_EQ(fields[static_cast<std::size_t>(7 + n)], dbm ? "-89.92" : "17.08") << "point " << n;
    }
}

TEST(LevelsLine, FrequenciesOfOtherSpans) {
    struct Case {
        const char* span;
        double centre;
        const char* point0;
        const char* step;
    } cases[] = {
        {"10MHZ/DIV", 500, "449.8", "0.2"},  // 500 - 251 x 0.2
        {"0HZ/DIV", 80, "0", "0"},           // zero span: no frequencies
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        TraceRecord r = levelsRecord();
        // Only span and centre change; the reference level and point 0 stay, so field 7 must be
        // "-10" even in zero span, where there are no frequencies but still levels.
        r.Span = c.span;
        r.CenterFreq = c.centre;
        std::string out;
        appendLevelsLine(out, r, LevelUnit::Dbm);
        const std::vector<std::string> fields = lineFields(out);
        ASSERT_EQ(fields.size(), 7u + 499u);
        EXPECT_EQ(fields[2], c.point0);
        EXPECT_EQ(fields[3], c.step);
        EXPECT_EQ(fields[6], c.span);
        EXPECT_EQ(fields[7], "-10");
    }

    // 2 kHz per division: 40 Hz per point, as the display holds the span
    // (in single precision), so point n lies at point0 + n x step.
    TraceRecord r = levelsRecord();
    r.Span = "2KHZ/DIV";
    std::string out;
    appendLevelsLine(out, r, LevelUnit::Dbm);
    const std::vector<std::string> fields = lineFields(out);
    ASSERT_EQ(fields.size(), 7u + 499u);
    // Compared as numbers and not as text, since single precision may leave digits far behind the
    // point. 1e-8 MHz is 0.01 Hz, against a step of 40 Hz.
    EXPECT_NEAR(std::stod(fields[2]), 79.98996, 1e-8);  // 80 - 251 x 0.00004
    EXPECT_NEAR(std::stod(fields[3]), 0.00004, 1e-11);
}

// On a German desktop the C library's locale has a decimal comma: the lines
// keep their points, so no number is cut in two and the fields stay where
// they are.
TEST(ConverterLines, KeepTheirPointsUnderADecimalCommaLocale) {
    rvatest::CommaLocale comma;
    // If the locale could not be set, the rest would pass without showing anything, so the test
    // stops here.
    ASSERT_EQ(comma.error(), "");
    TraceRecord r = levelsRecord();
    // The centre needs decimals for this test: written as "123,456" it would give 506 fields and
    // push the later ones one place to the right.
    r.CenterFreq = 123.456;

    std::string line;
    appendRecordLine(line, r);
    const std::vector<std::string> record = lineFields(line);
    EXPECT_EQ(record.size(), 505u);
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[1], "123.456");

    std::string levels;
    appendLevelsLine(levels, r, LevelUnit::Dbu);
    const std::vector<std::string> fields = lineFields(levels);
    ASSERT_EQ(fields.size(), 7u + 499u);
    EXPECT_EQ(fields[1], "123.456");
    // 123.456 - 251 x 0.02: the centre is read back from its text.
    double point0 = 0;
    // from_chars takes no notice of the locale, while std::stod follows it and would stop at the
    // point here. read.ptr at the end of the field shows that all of it was read as the number.
    const auto read = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), point0);
    EXPECT_EQ(read.ptr, fields[2].data() + fields[2].size()) << fields[2];
    EXPECT_NEAR(point0, 118.436, 1e-9);
    EXPECT_EQ(fields[3], "0.02");
    EXPECT_EQ(fields[7 + 1], "17.08");
}

// --- RecordConversion ------------------------------------------------------

class Conversion : public RecordFolder {};

// Record i of these files: TimeStamp 40000 + i (2009/07/06 plus i days),
// CenterFreq 80 + i, RBW "220KHZ", RefLevel -10, Span "1MHZ/DIV", every
// point i.
Bytes flatImages(int count) {
    Bytes all;
    for (int i = 0; i < count; ++i) {
        rva::panel::Trace points;
        // Every point of a record carries the record's number, so a line that comes from the wrong
        // record, or mixes two, can be told at a glance.
        points.fill(static_cast<std::int16_t>(i));
        // The texts are padded with blanks to 12 and 8 characters, as a slot holds them; the
        // expected lines have them without the blanks. One image is 1060 bytes, which the tests
        // below use to cut and overwrite files at slot borders.
        const Bytes one = slotImage(40000 + i, 80 + i, "1MHZ/DIV    ", -10, "220KHZ  ", points);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}
// The caller gives the five head fields ready joined; the point is then repeated 500 times, each
// with its comma in front.
std::string flatLine(const std::string& head, const std::string& point) {
    std::string line = head;
    for (int n = 0; n < 500; ++n) line += "," + point;
    return line + "\r\n";
}
// The lines of records 0 to 2 from flatImages(), whatever number of images a test asks for beyond
// three.
const std::string kFlatLines = flatLine("2009/07/06 00:00:00,80,220KHZ,-10,1MHZ/DIV", "0") +
                               flatLine("2009/07/07 00:00:00,81,220KHZ,-10,1MHZ/DIV", "1") +
                               flatLine("2009/07/08 00:00:00,82,220KHZ,-10,1MHZ/DIV", "2");

TEST_F(Conversion, ThreeRecordsGiveThreeLines) {
    writeFile(path("in.spf"), flatImages(3));
    // Far longer than the new text of about 3 kB, so old bytes left behind it would show up in the
    // comparison.
    writeFile(path("out.txt"), Bytes(100000, 'z'));  // replaced whole
    RecordConversion conversion(path("in.spf"), path("out.txt"));
    ASSERT_TRUE(conversion.ok()) << conversion.error();
    EXPECT_EQ(conversion.total(), 3u);
    EXPECT_EQ(conversion.tailBytes(), 0u);
    EXPECT_EQ(conversion.done(), 0u);
    // step(n) converts up to n records and tells whether some are left. After 2 of 3 it is true;
    // the next call converts the third and returns false, although it did work. A further call
    // does nothing.
    EXPECT_TRUE(conversion.step(2));
    EXPECT_EQ(conversion.done(), 2u);
    EXPECT_FALSE(conversion.step(2));
    EXPECT_EQ(conversion.done(), 3u);
    EXPECT_FALSE(conversion.step(2));
    // An empty string means success. A false from step() does not tell success from failure, so a
    // caller has to look at the result of finish().
    EXPECT_EQ(conversion.finish(), "");
    EXPECT_TRUE(conversion.ok());
    EXPECT_EQ(readText(path("out.txt")), kFlatLines);
}

TEST_F(Conversion, OneRecordAtATimeAndAPartialSlot) {
    Bytes image = flatImages(4);
    // Cuts the fourth image down to its first 17 bytes: 3197 bytes are 3 whole slots and a tail of
    // 17. The tail is reported but is no error, and gives no line.
    image.resize(3 * 1060 + 17);
    writeFile(path("in.spf"), image);
    RecordConversion conversion(path("in.spf"), path("out.txt"));
    ASSERT_TRUE(conversion.ok()) << conversion.error();
    EXPECT_EQ(conversion.total(), 3u);
    EXPECT_EQ(conversion.tailBytes(), 17u);
    int steps = 0;
    while (conversion.step(1)) ++steps;
    EXPECT_EQ(steps, 2);  // the third step converts the last record and says nothing is left
    EXPECT_EQ(conversion.done(), 3u);
    EXPECT_EQ(conversion.finish(), "");
    EXPECT_EQ(readText(path("out.txt")), kFlatLines);
}

TEST_F(Conversion, LevelsInDbuStartWithTheHeader) {
    writeFile(path("in.spf"), flatImages(2));
    RecordConversion conversion(path("in.spf"), path("out.txt"), ExportFormat::LevelsDbu);
    ASSERT_TRUE(conversion.ok()) << conversion.error();
    // The call in the condition does all the work, so the body stays empty. With 2 records the
    // first call already returns false.
    while (conversion.step(100)) {
    }
    ASSERT_EQ(conversion.finish(), "");
    const std::string text = readText(path("out.txt"));
    std::vector<std::string> lines;
    // Each piece keeps its CR LF, because lineFields() checks for it.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start + 2));
    // The header and two records; the header is not counted as a record.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBu_0,dBu_1,", 0), 0u);
    const std::vector<std::string> first = lineFields(lines[1]);
    const std::vector<std::string> second = lineFields(lines[2]);
    // The last field has index 505 = 7 + 498, the level of point 498.
    ASSERT_EQ(first.size(), 506u);
    ASSERT_EQ(second.size(), 506u);
    EXPECT_EQ(first[0], "2009/07/06 00:00:00");
    EXPECT_EQ(first[2], "74.98");
    EXPECT_EQ(first[7], "17.08");  // -10 - 1023 x 0.078125 + 107 = 17.078125
    EXPECT_EQ(second[1], "81");
    EXPECT_EQ(second[2], "75.98");    // 81 - 5.02
    EXPECT_EQ(second[505], "17.16");  // -10 - 1022 x 0.078125 + 107 = 17.15625
}

// More text than one write: 700 lines of about 3.5 kB each, and 300 lines
// of levels of about 5 kB each, longer than the longest record line.
TEST_F(Conversion, TextLongerThanOneWrite) {
    Bytes image;
    rva::panel::Trace lowest;
    lowest.fill(-32768);
    for (int i = 0; i < 700; ++i) {
        // TimeStamp 40000 (2009/07/06), CenterFreq 80 + i, RefLevel -32768,
        // every point -32768, zero span.
        const Bytes one = slotImage(40000, 80 + i, "0HZ/DIV     ", -32768, "220KHZ  ", lowest);
        image.insert(image.end(), one.begin(), one.end());
    }
    writeFile(path("in.spf"), image);

    std::string lines;
    for (int i = 0; i < 700; ++i) {
        lines += "2009/07/06 00:00:00," + std::to_string(80 + i) + ",220KHZ,-32768,0HZ/DIV";
        for (int n = 0; n < 500; ++n) lines += ",-32768";
        lines += "\r\n";
    }
    RecordConversion conversion(path("in.spf"), path("out.txt"));
    ASSERT_TRUE(conversion.ok()) << conversion.error();
    // 700 records in steps of 64 take 11 calls, 10 of them returning true. The limit of 20 turns a
    // step() that never comes to an end into a failure.
    for (int steps = 0; conversion.step(64); ++steps) ASSERT_LT(steps, 20);
    EXPECT_EQ(conversion.done(), 700u);
    ASSERT_EQ(conversion.finish(), "");
    const std::string text = readText(path("out.txt"));
    EXPECT_EQ(text.size(), lines.size());
    // Compared with EXPECT_TRUE, because EXPECT_EQ would print both texts, about 2.5 MB each, on a
    // mismatch. The sizes above give a first hint of what went wrong.
    EXPECT_TRUE(text == lines);

    // Levels: -32768 - (1023 + 32768) x 0.078125 = -32768 - 2639.921875
    // = -35407.921875 dBm, -35300.921875 dBu: -35300.92 to 0.01 dB.
    image.resize(300 * 1060);
    // The same source path is written again, now with 300 records; the first conversion has
    // finished and no longer needs it.
    writeFile(path("in.spf"), image);
    std::string levels = "time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span";
    for (int n = 0; n <= 498; ++n) levels += ",dBu_" + std::to_string(n);
    levels += "\r\n";
    for (int i = 0; i < 300; ++i) {
        // The two zeros are the frequency of point 0 and the step, which zero span does not have.
        levels += "2009/07/06 00:00:00," + std::to_string(80 + i) + ",0,0,220KHZ,-32768,0HZ/DIV";
        for (int n = 0; n <= 498; ++n) levels += ",-35300.92";
        levels += "\r\n";
    }
    RecordConversion dbu(path("in.spf"), path("levels.txt"), ExportFormat::LevelsDbu);
    ASSERT_TRUE(dbu.ok()) << dbu.error();
    while (dbu.step(1000)) {
    }
    EXPECT_EQ(dbu.done(), 300u);
    ASSERT_EQ(dbu.finish(), "");
    const std::string levelsText = readText(path("levels.txt"));
    EXPECT_EQ(levelsText.size(), levels.size());
    EXPECT_TRUE(levelsText == levels);
}

TEST_F(Conversion, AnEmptySourceGivesAnEmptyTarget) {
    writeFile(path("in.spf"), Bytes {});
    // The old text must be gone afterwards: a source without records is a success that gives an
    // empty file, not a reason to leave the target alone.
    writeFile(path("out.txt"), Bytes(10, 'z'));
    RecordConversion conversion(path("in.spf"), path("out.txt"));
    ASSERT_TRUE(conversion.ok()) << conversion.error();
    EXPECT_EQ(conversion.total(), 0u);
    EXPECT_FALSE(conversion.step(10));
    EXPECT_EQ(conversion.finish(), "");
    EXPECT_TRUE(fs::exists(path("out.txt")));
    EXPECT_EQ(fs::file_size(path("out.txt")), 0u);
}

// The records end at the first record not in use, as for every reader of
// record files: records 0 to 2, a thousand slots never filled and two
// records after them convert as records 0 to 2, in every format.
TEST_F(Conversion, TheRecordsEndAtTheFirstRecordNotInUse) {
    const Bytes five = flatImages(5);
    // A fatal failure in a helper only leaves the helper. This macro ends the test as well, so
    // that the checks do not run on a file that was not fully written.
    ASSERT_NO_FATAL_FAILURE(writeWithHole(path("in.spf"), Bytes(five.begin(), five.begin() + 3 * 1060), 1000,
                                          Bytes(five.begin() + 3 * 1060, five.end())));
    for (const auto format : {ExportFormat::Lines, ExportFormat::LevelsDbm}) {
        const bool lines = format == ExportFormat::Lines;
        SCOPED_TRACE(lines ? "lines" : "levels");
        RecordConversion conversion(path("in.spf"), path("out.txt"), format);
        ASSERT_TRUE(conversion.ok()) << conversion.error();
        // total() follows from the size of the file, 3 + 1000 + 2 slots, and is known before a
        // record is read. done() may therefore end below total() with finish() still succeeding.
        EXPECT_EQ(conversion.total(), 1005u);
        while (conversion.step(2)) {
        }
        EXPECT_EQ(conversion.done(), 3u);
        EXPECT_EQ(conversion.finish(), "");
        const std::string text = readText(path("out.txt"));
        std::vector<std::string> rows;
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            rows.push_back(text.substr(start, end - start + 2));
        // The levels have the header as one more row.
        ASSERT_EQ(rows.size(), lines ? 3u : 4u);
        if (lines) {
            EXPECT_TRUE(text == kFlatLines);
        } else {
            // 80 - 5.02 = 74.98 for the first record and 82 - 5.02 = 76.98 for the third; row 0 is
            // the header.
            EXPECT_EQ(rows[1].rfind("2009/07/06 00:00:00,80,74.98,", 0), 0u);
            EXPECT_EQ(rows[3].rfind("2009/07/08 00:00:00,82,76.98,", 0), 0u);
        }
    }

    // The centre frequency alone decides: one above 0, however small, is a
    // record; 0, below 0 or no number at all ends the records, whatever the
    // other fields hold.
    rva::panel::Trace sevens;
    // Points other than 0, with good texts and a good time, so that nothing but the centre can end
    // the records.
    sevens.fill(7);
    struct Case {
        const char* what;
        double centre;
        std::size_t lines;
    };
    // A good record follows the one under test. With a centre of 0.001 both give a line; otherwise
    // there is none at all, as the good one comes after the end. NaN fails every comparison, so
    // the rule has to be "above 0" and not "unless 0 or below".
    const Case cases[] = {
        {"centre 0.001", 0.001, 2},
        {"centre 0", 0, 0},
        {"centre -80", -80, 0},
        {"centre NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = slotImage(40000, c.centre, "1MHZ/DIV    ", -10, "220KHZ  ", sevens);
        const Bytes next = flatImages(1);
        image.insert(image.end(), next.begin(), next.end());
        writeFile(path("in.spf"), image);
        RecordConversion conversion(path("in.spf"), path("out.txt"));
        ASSERT_TRUE(conversion.ok()) << conversion.error();
        while (conversion.step(10)) {
        }
        EXPECT_EQ(conversion.finish(), "");
        const std::string text = readText(path("out.txt"));
        // Each line has a single LF, so counting them counts the lines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
    }
}

TEST_F(Conversion, FailuresNameThePath) {
    writeFile(path("in.spf"), flatImages(1));

    // The target's folder is missing.
    const std::string nowhere = path("missing/out.txt");
    // The constructor reports failure through ok() and error(). From then on step() returns false
    // and finish() gives the reason, so a caller that runs straight through to finish() still
    // learns of it.
    RecordConversion noFolder(path("in.spf"), nowhere);
    EXPECT_FALSE(noFolder.ok());
    EXPECT_EQ(noFolder.error(), nowhere + ": No such file or directory");
    EXPECT_FALSE(noFolder.step(10));
    EXPECT_EQ(noFolder.finish(), nowhere + ": No such file or directory");

    // The source is missing: no target is made.
    RecordConversion noSource(path("gone.spf"), path("out.txt"));
    EXPECT_FALSE(noSource.ok());
    EXPECT_EQ(noSource.error(), path("gone.spf") + ": No such file or directory");
    EXPECT_FALSE(noSource.step(10));
    EXPECT_NE(noSource.finish(), "");

    // The source is a folder.
    fs::create_directory(path("folder.spf"));
    RecordConversion folderSource(path("folder.spf"), path("out.txt"));
    EXPECT_FALSE(folderSource.ok());
    EXPECT_EQ(folderSource.error(), path("folder.spf") + ": Is a directory");

    // Neither an out.txt nor a temporary file came from the failed attempts.
    EXPECT_EQ(entries(), (std::set<std::string> {"in.spf", "folder.spf"}));
}

// A record with the texts of a foreign file, between two of the program's:
// three lines of 505 fields, the middle one with its texts made harmless.
TEST_F(Conversion, EveryRecordGivesOneLineWhateverItsTexts) {
    Bytes image = flatImages(3);
    rva::panel::Trace ones;
    ones.fill(1);
    const Bytes foreign = slotImage(40001, 81, "1,2\r\n=3     ", -10, "=1+2    ", ones);
    // Both images have the same size, so this overwrites exactly slot 1, bytes 1060 to 2119, and
    // leaves its neighbours whole.
    std::copy(foreign.begin(), foreign.end(), image.begin() + 1060);
    writeFile(path("in.spf"), image);
    for (const auto format : {ExportFormat::Lines, ExportFormat::LevelsDbm}) {
        const bool lines = format == ExportFormat::Lines;
        SCOPED_TRACE(lines ? "lines" : "levels");
        RecordConversion conversion(path("in.spf"), path("out.txt"), format);
        ASSERT_TRUE(conversion.ok()) << conversion.error();
        while (conversion.step(10)) {
        }
        ASSERT_EQ(conversion.finish(), "");
        // Span and RBW were both changed, yet the record counts once. The count starts anew with
        // each conversion.
        EXPECT_EQ(conversion.replacedTexts(), 1u);
        const std::string text = readText(path("out.txt"));
        std::vector<std::string> rows;
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            rows.push_back(text.substr(start, end - start + 2));
        ASSERT_EQ(rows.size(), lines ? 3u : 4u);
        // A comma or line break that got through would change the number of rows or the number of
        // fields in one of them.
        for (const std::string& row : rows) EXPECT_EQ(lineFields(row).size(), lines ? 505u : 506u);
        if (lines) {
            EXPECT_EQ(rows[0] + rows[2], flatLine("2009/07/06 00:00:00,80,220KHZ,-10,1MHZ/DIV", "0") +
                                             flatLine("2009/07/08 00:00:00,82,220KHZ,-10,1MHZ/DIV", "2"));
            EXPECT_EQ(rows[1], flatLine("2009/07/07 00:00:00,81,_1+2,-10,1_2__=3", "1"));
        } else {
            // Row 2 is the middle record here, because row 0 is the header.
            const std::vector<std::string> fields = lineFields(rows[2]);
            EXPECT_EQ(fields[4], "_1+2");
            EXPECT_EQ(fields[6], "1_2__=3");
        }
    }
}

// The constructor on a thread of its own: should it block on a FIFO (an
// open for writing waits for a reader), a reader comes, drains the FIFO and
// sets it free, and the test fails instead of hanging.
std::string refusalWithoutHanging(const std::string& source, const std::string& target) {
    // std::launch::async is needed: a deferred task would run in get() on this thread, and the
    // time limit would do nothing. The references stay valid, as get() waits for the task before
    // this function returns.
    auto made = std::async(std::launch::async, [&] {
        RecordConversion conversion(source, target);
        return conversion.error();
    });
    if (made.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "RecordConversion blocked on " << target;
        // With O_NONBLOCK this open returns at once even without a writer. The flag is then
        // cleared, so that read() waits for data and ends with 0 once the last writer has closed
        // the FIFO.
        const int reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader >= 0) {
            ::fcntl(reader, F_SETFL, 0);
            char sink[4096];
            while (::read(reader, sink, sizeof sink) > 0) {
            }
            ::close(reader);
        }
    }
    return made.get();
}

TEST_F(Conversion, ATargetThatIsTheSourceOrNoRegularFileIsRefused) {
    const Bytes source = flatImages(2);
    writeFile(path("in.spf"), source);
    // A hard link has a path of its own and nothing to resolve, so comparing paths would not find
    // it; the two names share only the file itself. The relative link below resolves from the
    // folder it lies in.
    fs::create_hard_link(path("in.spf"), path("hard.txt"));
    fs::create_symlink(path("in.spf"), path("soft.txt"));
    fs::create_symlink("in.spf", path("relative.txt"));
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_symlink(path("pipe.txt"), path("to-pipe.txt"));
    fs::create_directory(path("folder.txt"));
    // Taken once all links are in place. Each case must leave the folder exactly like this,
    // without temporary files.
    const std::set<std::string> before = entries();
    const auto same = [&](const std::string& target) {
        return target + ": the same file as the source " + path("in.spf") + "; choose another target";
    };
    struct Case {
        std::string target;
        std::string error;
    } cases[] = {
        {path("in.spf"), same(path("in.spf"))},
        {folder_ + "/./in.spf", same(folder_ + "/./in.spf")},
        {path("hard.txt"), same(path("hard.txt"))},
        {path("soft.txt"), same(path("soft.txt"))},
        {path("relative.txt"), same(path("relative.txt"))},
        {path("pipe.txt"), path("pipe.txt") + ": not a regular file"},
        {path("to-pipe.txt"), path("to-pipe.txt") + ": not a regular file"},
        {path("folder.txt"), path("folder.txt") + ": Is a directory"},
        {"/dev/null", "/dev/null: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(refusalWithoutHanging(path("in.spf"), c.target), c.error);
        // Opening the target with truncation before checking it would already have emptied the
        // source through any of its other names.
        EXPECT_EQ(readFile(path("in.spf")), source);
        EXPECT_EQ(entries(), before);
        // Replacing the target by name would have turned the FIFO into a regular file; the same
        // holds for the device below.
        EXPECT_TRUE(fs::is_fifo(path("pipe.txt")));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

TEST_F(Conversion, TheTargetIsReplacedOnlyOnceComplete) {
    writeFile(path("in.spf"), flatImages(3));
    const Bytes old(5000, 'z');
    writeFile(path("out.txt"), old);
    // Bits that the usual umask would take away from a new file.
    const mode_t umaskBefore = ::umask(022);
    // 0666. A new file would get 0644 under this umask, so finding 0666 at the end shows that the
    // old target's bits were given to the new file explicitly.
    const fs::perms everybodyWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(path("out.txt"), everybodyWrites);
    RecordConversion conversion(path("in.spf"), path("out.txt"));
    ASSERT_TRUE(conversion.ok()) << conversion.error();
    EXPECT_TRUE(conversion.step(2));
    EXPECT_EQ(readFile(path("out.txt")), old) << "untouched while converting";
    EXPECT_FALSE(conversion.step(2));
    // All records are converted by now, but the target changes only with finish().
    EXPECT_EQ(readFile(path("out.txt")), old);
    ASSERT_EQ(conversion.finish(), "");
    EXPECT_EQ(readText(path("out.txt")), kFlatLines);
    EXPECT_EQ(fs::status(path("out.txt")).permissions(), everybodyWrites);
    EXPECT_EQ(entries(), (std::set<std::string> {"in.spf", "out.txt"}));

    // A symbolic link to a regular file becomes the new file; the file it
    // led to stays as it was and gives its permission bits.
    writeFile(path("other.txt"), old);
    // 0600 differs from both the 0666 of out.txt and the 0644 of a new file, so the bits found
    // later can only have come from the file behind the link.
    fs::permissions(path("other.txt"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(path("other.txt"), path("link.txt"));
    RecordConversion throughLink(path("in.spf"), path("link.txt"));
    ASSERT_TRUE(throughLink.ok()) << throughLink.error();
    while (throughLink.step(10)) {
    }
    ASSERT_EQ(throughLink.finish(), "");
    // is_symlink looks at the entry itself, while fs::status would follow a link.
    EXPECT_FALSE(fs::is_symlink(path("link.txt")));
    EXPECT_EQ(readText(path("link.txt")), kFlatLines);
    EXPECT_EQ(fs::status(path("link.txt")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(path("other.txt")), old);
    EXPECT_EQ(entries(), (std::set<std::string> {"in.spf", "out.txt", "other.txt", "link.txt"}));

    // A new file takes 0666 less the umask.
    RecordConversion fresh(path("in.spf"), path("new.txt"));
    while (fresh.step(10)) {
    }
    ASSERT_EQ(fresh.finish(), "");
    // 0666 without the bits of 022 is 0644; there is no old target to take bits from.
    EXPECT_EQ(fs::status(path("new.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ::umask(umaskBefore);
}

// Whatever ends a conversion before it is complete, the old target stays
// byte for byte and no temporary file is left behind.
TEST_F(Conversion, AConversionThatDoesNotCompleteLeavesTheOldTarget) {
    const Bytes old(7, 'o');
    // Also called while the conversion object still exists, so the temporary file must be gone
    // when finish() has returned, not just after the destructor.
    const auto check = [&] {
        EXPECT_EQ(readFile(path("out.txt")), old);
        EXPECT_EQ(entries(), (std::set<std::string> {"in.spf", "out.txt"}));
    };
    {
        SCOPED_TRACE("the source shrinks while it is read");
        writeFile(path("in.spf"), flatImages(3));
        writeFile(path("out.txt"), old);
        RecordConversion conversion(path("in.spf"), path("out.txt"));
        ASSERT_TRUE(conversion.ok()) << conversion.error();
        EXPECT_TRUE(conversion.step(1));
        // Leaves record 0 and 500 bytes of record 1. The total was fixed at opening, so the next
        // step finds a partial record where a whole one should be and fails, unlike a tail that
        // was there from the start.
        fs::resize_file(path("in.spf"), 1060 + 500);
        EXPECT_FALSE(conversion.step(1));
        const std::string error =
            path("in.spf") + ": the file became shorter while it was converted: 1 of 3 records were read";
        EXPECT_EQ(conversion.error(), error);
        // finish() repeats the first error and does not replace it by the one for a conversion
        // stopped early.
        EXPECT_EQ(conversion.finish(), error);
        check();
    }
    {
        SCOPED_TRACE("given up half-way");
        writeFile(path("in.spf"), flatImages(3));
        writeFile(path("out.txt"), old);
        {
            // No finish() here: the destructor at the end of this block has to remove the
            // temporary file by itself.
            RecordConversion conversion(path("in.spf"), path("out.txt"));
            ASSERT_TRUE(conversion.ok()) << conversion.error();
            EXPECT_TRUE(conversion.step(1));
        }
        check();
        RecordConversion finishedEarly(path("in.spf"), path("out.txt"));
        EXPECT_TRUE(finishedEarly.step(1));
        // Calling finish() with records left is a failure, so a cancelled conversion cannot pass
        // for a complete one.
        EXPECT_EQ(finishedEarly.finish(), path("in.spf") + ": the conversion stopped after 1 of 3 records");
        check();
    }
    {
        // 700 lines of about 3.5 kB, on a disk that takes no more than
        // 1.5 MB a file: the first megabyte is written, the rest fails.
        SCOPED_TRACE("the disk takes no more");
        Bytes image;
        rva::panel::Trace lowest;
        lowest.fill(-32768);
        for (int i = 0; i < 700; ++i) {
            const Bytes one = slotImage(40000, 80, "0HZ/DIV     ", -32768, "220KHZ  ", lowest);
            image.insert(image.end(), one.begin(), one.end());
        }
        writeFile(path("in.spf"), image);
        writeFile(path("out.txt"), old);
        // Set only after the source has been written. The text would be 700 x 3546 bytes, about
        // 2.5 MB, so it meets the limit part of the way through.
        rvatest::FileSizeLimit fileSizeLimit(1500000);
        ASSERT_TRUE(fileSizeLimit.set());
        RecordConversion conversion(path("in.spf"), path("out.txt"));
        const bool opened = conversion.ok();
        while (conversion.step(64)) {
        }
        // The results are kept in variables and checked after the limit is lifted, since the limit
        // would also hold for test output that goes to a file.
        const std::uint64_t done = conversion.done();
        const std::string error = conversion.finish();
        fileSizeLimit.lift();
        EXPECT_TRUE(opened);
        // Some records went through before the failed write and some were never reached, so the
        // error came during step() and not at opening or in finish().
        EXPECT_GT(done, 0u);
        EXPECT_LT(done, 700u);
        // The message names the target the user chose, not the temporary file that was being
        // written.
        EXPECT_EQ(error, path("out.txt") + ": File too large");
        check();
    }
}

}  // namespace
