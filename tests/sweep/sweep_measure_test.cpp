// The lines of rva236-sweep --measure, written for records made up here:
// the header of each measurement, the figures of traces whose answer is
// known by hand, and the note with empty fields where a figure cannot be
// taken. Written under a decimal-comma locale: numbers keep their points.
#include "sweep_measure.h"

#include "comma_locale.h"
#include "text_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using rva::panel::TraceRecord;
using rva::sweep::Measure;
using rva::sweep::SweepOptions;

// 5 March 2024 14:07:09, "2024/03/05 14:07:09.000" in a line.
TraceRecord measureRecord(const char* span, const char* rbw) {
    TraceRecord record;
    record.TimeStamp = rva::panel::toDateValue({2024, 3, 5, 14, 7, 9});
    record.CenterFreq = 80;
    record.Span = span;
    record.RBW = rbw;
    record.RefLevel = 0;
    return record;
}

// A peak of `topCount` at `point` falling by 64 counts (5 dB) per point on
// both sides, added to what the trace has (the higher count wins).
void addMeasureTriangle(TraceRecord& record, int point, int topCount) {
    for (int n = 0; n <= 498; ++n) {
        const int count = std::max(0, topCount - 64 * std::abs(n - point));
        record.Points[static_cast<std::size_t>(n)] =
            std::max<std::int16_t>(record.Points[static_cast<std::size_t>(n)], static_cast<std::int16_t>(count));
    }
}

SweepOptions measuring(Measure measure) {
    SweepOptions options;
    options.outPath = "run.csv";
    options.measure = measure;
    return options;
}

std::string measureLineOf(const SweepOptions& options, const TraceRecord& record) {
    std::string line;
    rva::sweep::appendMeasureLine(line, options, record);
    return line;
}

// The fields of a line without its CR LF.
std::vector<std::string> measureFields(std::string line) {
    EXPECT_TRUE(line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") << line;
    line.resize(line.size() - 2);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        out.push_back(line.substr(start, comma - start));
    out.push_back(line.substr(start));
    return out;
}

TEST(SweepMeasureLines, HeaderNamesTheColumnsOfEachMeasurement) {
    struct Case {
        Measure measure;
        std::size_t maxPeaks;
        const char* header;
    } cases[] = {
        {Measure::ChannelPower, 10,
         "time,center_MHz,channel_center_MHz,channel_width_MHz,power_dBm,density_dBm_per_Hz,note\r\n"},
        {Measure::OccupiedBandwidth, 10,
         "time,center_MHz,channel_center_MHz,channel_width_MHz,percent,lower_MHz,upper_MHz,width_MHz,note\r\n"},
        {Measure::NdbBandwidth, 10,
         "time,center_MHz,n_dB,reference_MHz,reference_dBm,lower_MHz,upper_MHz,width_MHz,ndb_center_MHz,q,note\r\n"},
        {Measure::Peaks, 1, "time,center_MHz,peaks,peak1_MHz,peak1_dBm,note\r\n"},
        {Measure::Peaks, 3,
         "time,center_MHz,peaks,peak1_MHz,peak1_dBm,peak2_MHz,peak2_dBm,peak3_MHz,peak3_dBm,note\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        SweepOptions options = measuring(c.measure);
        options.maxPeaks = c.maxPeaks;
        std::string header;
        rva::sweep::appendMeasureHeader(header, options);
        EXPECT_EQ(header, c.header);
    }
}

// Where a figure cannot be taken its fields stay empty and note says why;
// the channel and the other settings are still written.
TEST(SweepMeasureLines, AFigureNotTakenLeavesEmptyFieldsAndItsReason) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    TraceRecord flat = measureRecord("1MHZ/DIV", "220KHZ");
    flat.Points.fill(512);
    TraceRecord zeroSpan = flat;
    zeroSpan.Span = "0HZ/DIV";
    TraceRecord noRbw = flat;
    noRbw.RBW = "";

    SweepOptions outside = measuring(Measure::OccupiedBandwidth);
    outside.channelCenterMHz = 90;  // the sweep runs 74.98..84.94 MHz
    SweepOptions highThreshold = measuring(Measure::Peaks);
    highThreshold.maxPeaks = 2;
    highThreshold.thresholdDbm = 10;
    SweepOptions narrow = measuring(Measure::ChannelPower);
    narrow.channelWidthMHz = 0.01;  // half a point spacing
    struct Case {
        const char* what;
        SweepOptions options;
        const TraceRecord& record;
        const char* line;
    } cases[] = {
        {"zero span", measuring(Measure::ChannelPower), zeroSpan, "2024/03/05 14:07:09.000,80,80,0,,,zero span\r\n"},
        {"no RBW", measuring(Measure::ChannelPower), noRbw,
         "2024/03/05 14:07:09.000,80,80,1,,,no resolution bandwidth\r\n"},
        {"narrow", narrow, flat, "2024/03/05 14:07:09.000,80,80,0.01,,,channel narrower than one point spacing\r\n"},
        {"outside", outside, flat, "2024/03/05 14:07:09.000,80,90,1,99,,,,channel outside the span\r\n"},
        {"ndb flat", measuring(Measure::NdbBandwidth), flat,
         "2024/03/05 14:07:09.000,80,3,,,,,,,,lower edge outside the span\r\n"},
        {"ndb zero span", measuring(Measure::NdbBandwidth), zeroSpan,
         "2024/03/05 14:07:09.000,80,3,,,,,,,,zero span\r\n"},
        {"no peak", highThreshold, flat, "2024/03/05 14:07:09.000,80,0,,,,,no peak above the threshold\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(measureLineOf(c.options, c.record), c.line);
    }
}

// A flat trace at the reference level (0 dBm per point) read with a 220 kHz
// RBW: a 1 MHz channel holds 1 MHz / (1.065 x 220 kHz) = 4.26803 times the
// power of one point: 6.30228 dBm, -53.69772 dBm/Hz.
TEST(SweepMeasureLines, ChannelPowerOfAFlatTraceInTheDefaultChannel) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    TraceRecord flat = measureRecord("1MHZ/DIV", "220KHZ");
    flat.Points.fill(1023);
    const auto row = measureFields(measureLineOf(measuring(Measure::ChannelPower), flat));
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], "2024/03/05 14:07:09.000");
    EXPECT_EQ(row[1], "80");
    EXPECT_EQ(row[2], "80");
    EXPECT_EQ(row[3], "1");
    EXPECT_EQ(row[4], "6.30");
    EXPECT_EQ(row[5], "-53.70");
    EXPECT_EQ(row[6], "");

    // A channel of its own: 2 MHz wide at 78 MHz holds twice the power.
    SweepOptions own = measuring(Measure::ChannelPower);
    own.channelCenterMHz = 78;
    own.channelWidthMHz = 2;
    const auto wide = measureFields(measureLineOf(own, flat));
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide[2], "78");
    EXPECT_EQ(wide[3], "2");
    EXPECT_EQ(wide[4], "9.31");
}

// A single peak at point 251 (80 MHz, 0 dBm) falling 5 dB per point: 3 dB
// down 0.6 points either side, 79.988 .. 80.012 MHz, Q = 80 / 0.024.
// The occupied bandwidth of a flat trace is the channel less 0.5 % of its
// width at either end.
TEST(SweepMeasureLines, NdbAndOccupiedBandwidthOfKnownTraces) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    TraceRecord peak = measureRecord("1MHZ/DIV", "220KHZ");
    addMeasureTriangle(peak, 251, 1023);
    const auto ndb = measureFields(measureLineOf(measuring(Measure::NdbBandwidth), peak));
    ASSERT_EQ(ndb.size(), 11u);
    EXPECT_EQ(ndb[2], "3");
    // Frequencies to the hertz, levels to 0.01 dB, Q to 0.1, without the
    // float noise of a sum of point steps.
    const char* expected[] = {"80.000000", "0.00", "79.988000", "80.012000", "0.024000", "80.000000", "3333.3"};
    for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(ndb[3 + k], expected[k]) << "field " << 3 + k;
    // 24 kHz inside a 220 kHz RBW: the filter's width.
    EXPECT_EQ(ndb[10], "narrower than the RBW (220 kHz): the filter's shape rather than the signal's width");

    TraceRecord flat = measureRecord("1MHZ/DIV", "220KHZ");
    flat.Points.fill(1023);
    SweepOptions obw = measuring(Measure::OccupiedBandwidth);
    obw.percent = 90;
    obw.channelWidthMHz = 2;
    const auto band = measureFields(measureLineOf(obw, flat));
    ASSERT_EQ(band.size(), 9u);
    EXPECT_EQ(band[4], "90");
    EXPECT_EQ(band[5], "79.100000");
    EXPECT_EQ(band[6], "80.900000");
    EXPECT_EQ(band[7], "1.800000");
    EXPECT_EQ(band[8], "");
}

// A single point of 0 dBm on a floor of count 0 (-79.921875 dBm) at
// "500KHZ/DIV" (10 kHz between points): -3 dBm lies 3 / 79.921875 of a
// point either side of 80 MHz, 0.000750733 MHz in all, Q = 80 x 79.921875
// / 0.06 = 106562.5; 99 % of the power is in 99 % of its bin. The figures
// are written, and the note says that one point cannot resolve them, in one
// field.
TEST(SweepMeasureLines, AWidthBelowOnePointIsWrittenWithItsNote) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    TraceRecord spike = measureRecord("500KHZ/DIV", "220KHZ");
    spike.Points[251] = 1023;
    struct Case {
        Measure measure;
        const char* line;
    } cases[] = {
        {Measure::NdbBandwidth,
         "2024/03/05 14:07:09.000,80,3,80.000000,0.00,79.999625,80.000375,0.000751,80.000000,106562.5,"
         "below one point (10 kHz): not resolved\r\n"},
        {Measure::OccupiedBandwidth,
         "2024/03/05 14:07:09.000,80,80,0.5,99,79.995050,80.004950,0.009900,below one point (10 kHz): not "
         "resolved\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(measureLineOf(measuring(c.measure), spike), c.line);
    }
}

// A figure that does not fit a field (1e57 MHz and more at six decimals)
// or is no number leaves its field empty: no "inf", no "nan", nothing of
// the buffer it was to be written into.
TEST(SweepMeasureLines, AFigureOutOfRangeIsAnEmptyField) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    struct Case {
        double value;
        int decimals;
        const char* field;
        bool written;
    } cases[] = {
        {80.0125, 6, ",80.012500", true},
        {-0.001, 2, ",0.00", true},
        {1e20, 6, ",100000000000000000000.000000", true},
        {1e57, 6, ",", false},
        {-1e57, 6, ",", false},
        {1e300, 1, ",", false},
        {HUGE_VAL, 1, ",", false},
        {-HUGE_VAL, 2, ",", false},
        {std::nan(""), 6, ",", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
        std::string out = "before";
        EXPECT_EQ(rva::sweep::appendFigure(out, c.value, c.decimals), c.written);
        EXPECT_EQ(out, std::string("before") + c.field);
    }
}

// A record whose centre is 1e60 MHz: every frequency measured on it is out
// of range, the N dB width comes out 0 and its Q infinite, and the channel
// holds no power (-inf dBm). Those fields stay empty and the note says why.
TEST(SweepMeasureLines, ALineWithFiguresOutOfRangeSaysSo) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    TraceRecord far = measureRecord("1MHZ/DIV", "220KHZ");
    far.CenterFreq = 1e60;
    addMeasureTriangle(far, 251, 1023);
    SweepOptions peaks = measuring(Measure::Peaks);
    peaks.maxPeaks = 1;
    peaks.thresholdDbm = -50;
    struct Case {
        SweepOptions options;
        const char* line;
    } cases[] = {
        {measuring(Measure::NdbBandwidth),
         "2024/03/05 14:07:09.000,1E+60,3,,0.00,,,0.000000,,,"
         "below one point (20 kHz): not resolved; figure out of range\r\n"},
        {measuring(Measure::ChannelPower), "2024/03/05 14:07:09.000,1E+60,1e+60,1,,,figure out of range\r\n"},
        {peaks, "2024/03/05 14:07:09.000,1E+60,1,,0.00,figure out of range\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(measureLineOf(c.options, far), c.line);
    }
}

// Two peaks: 0 dBm at 80 MHz (point 251) and -10 dBm at 76.98 MHz (point
// 100), in the order asked for, the pairs beyond the peaks found empty.
TEST(SweepMeasureLines, PeaksAsPairsInTheirOrder) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    TraceRecord twoPeaks = measureRecord("1MHZ/DIV", "220KHZ");
    addMeasureTriangle(twoPeaks, 251, 1023);
    addMeasureTriangle(twoPeaks, 100, 1023 - 128);
    struct Case {
        std::size_t maxPeaks;
        bool byFrequency;
        std::vector<std::string> fields;  // after time and centre; "" for an empty field
        std::vector<std::string> pairs;   // in order
    } cases[] = {
        {3, false, {"2"}, {"80.000000", "0.00", "76.980000", "-10.00"}},
        {3, true, {"2"}, {"76.980000", "-10.00", "80.000000", "0.00"}},
        {1, false, {"1"}, {"80.000000", "0.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxPeaks << (c.byFrequency ? " by frequency" : " by level"));
        SweepOptions options = measuring(Measure::Peaks);
        options.maxPeaks = c.maxPeaks;
        options.peaksByFrequency = c.byFrequency;
        options.thresholdDbm = -50;
        const auto row = measureFields(measureLineOf(options, twoPeaks));
        ASSERT_EQ(row.size(), 3 + 2 * c.maxPeaks + 1);
        EXPECT_EQ(row[2], c.fields[0]);
        for (std::size_t k = 0; k < c.pairs.size(); ++k) EXPECT_EQ(row[3 + k], c.pairs[k]) << "field " << 3 + k;
        for (std::size_t k = 3 + c.pairs.size(); k < row.size(); ++k) EXPECT_EQ(row[k], "") << "field " << k;
    }
}

// The same frequencies as the Measure window's peak table for the same
// sweeps: CF + (n - 251) x span / 50, to the hertz.
TEST(SweepMeasureLines, APeaksFrequencyIsThePointsFrequencyOfTheDisplay) {
    const struct Case {
        double centerMHz;
        const char* span;
        int point;
        const char* freq;
    } cases[] = {
        {433.92, "100KHZ/DIV", 251, "433.920000"},
        {433.92, "100KHZ/DIV", 300, "434.018000"},
        {868.3, "20KHZ/DIV", 200, "868.279600"},
        {2.45, "1MHZ/DIV", 251, "2.450000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centerMHz << " " << c.span << " point " << c.point);
        TraceRecord record = measureRecord(c.span, "3KHZ");
        record.CenterFreq = c.centerMHz;
        record.Points[static_cast<std::size_t>(c.point)] = 1023;
        SweepOptions options = measuring(Measure::Peaks);
        options.maxPeaks = 1;
        const auto row = measureFields(measureLineOf(options, record));
        ASSERT_GE(row.size(), 4u);
        EXPECT_EQ(row[2], "1");
        EXPECT_EQ(row[3], c.freq);
    }
}

}  // namespace
