// "Save trace": the record of the trace on screen, its CSV bytes in the
// levels format under a German locale, the proposed file name, and the
// write that leaves the old file or nothing when it fails.
#include "trace_export.h"

#include "comma_locale.h"
#include "measurement_screen.h"
#include "recording_surface.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

// 5 December 2001 15:37:09: 37230 days after 30 December 1899 and 56229
// seconds.
const double kTraceExportTime = 37230 + 56229.0 / 86400;

// Reference -30 dBm; point 0 one division (128 counts) under the top, point
// 1 at the bottom count 0, point 498 half-way (count 511), point 499 (never
// written) 5, the rest at the top.
MeasurementState traceExportState() {
    MeasurementState state;
    state.Settings = firstRunSettings();
    state.TraceTime = kTraceExportTime;
    state.DisplayTrace.fill(1023);
    state.DisplayTrace[0] = 895;
    state.DisplayTrace[1] = 0;
    state.DisplayTrace[498] = 511;
    state.DisplayTrace[499] = 5;
    return state;
}

std::string readTraceExportFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TraceExport, CsvOfTheShownTraceInEachUnitUnderACommaLocale) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    const MeasurementState state = traceExportState();
    const TraceRecord record =
        shownTraceRecord(state, MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"}));

    struct Case {
        LevelUnit unit;
        const char* column;  // the name of a level column, before its point number
        const char* point0;
        const char* point1;
        const char* top;
        const char* point498;
    } cases[] = {
        {LevelUnit::Dbm, "dBm_", "-40", "-109.92", "-30", "-70"},
        {LevelUnit::Dbu, "dBu_", "67", "-2.92", "77", "37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        std::string expected = "time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span";
        for (int n = 0; n <= 498; ++n) expected += std::string(",") + c.column + std::to_string(n);
        expected += "\r\n2001/12/05 15:37:09,80,74.98,0.02,220KHZ,-30,1MHZ/DIV,";
        expected += std::string(c.point0) + "," + c.point1;
        for (int n = 2; n <= 497; ++n) expected += std::string(",") + c.top;
        expected += std::string(",") + c.point498 + "\r\n";
        EXPECT_EQ(traceCsv(record, c.unit), expected);
    }
}

// The field `index` (from 0) of the CSV's second line, the record's.
std::string recordField(const std::string& csv, int index) {
    std::size_t at = csv.find("\r\n") + 2;
    for (int k = 0; k < index; ++k) at = csv.find(',', at) + 1;
    return csv.substr(at, csv.find_first_of(",\r", at) - at);
}

double numberIn(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The CSV's first frequency is the one the display's Start annotation
// shows under the graticule's left edge, where point 0 is drawn: the
// centre less 251 points of a fiftieth of a division. The file gives it to
// the hertz, the screen to the kilohertz.
TEST(TraceExport, FirstFrequencyIsTheDisplaysStartUnderACommaLocale) {
    rvatest::CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    struct Case {
        const char* centre;
        const char* span;
        const char* point0;
        const char* step;
        const char* start;
        const char* stop;
    } cases[] = {
        {"433.920", "100KHZ/DIV", "433.418", "0.002", "Start:  433.418MHz", "Stop:  434.414MHz"},
        {"80.000", "1MHZ/DIV", "74.98", "0.02", "Start:  74.980MHz", "Stop:  84.940MHz"},
        {"80.000", "2KHZ/DIV", "79.98996", "0.00004", "Start:  79.990MHz", "Stop:  80.010MHz"},
        {"868.300", "50KHZ/DIV", "868.049", "0.001", "Start:  868.049MHz", "Stop:  868.547MHz"},
        {"500.000", "100MHZ/DIV", "-2", "2", "Start:  -2.000MHz", "Stop:  994.000MHz"},
        {"80.000", "0HZ/DIV", "0", "0", "Start:  0.000MHz", "Stop:  0.000MHz"},
    };
    MeasurementState state = traceExportState();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.centre) + " " + c.span);
        DrawInputs inputs;
        inputs.measure = MeasureSetting::fromTexts({c.centre, c.span, "220KHZ", "-30"});
        RecordingSurface surface;
        DrawGrid(surface, inputs, state, [] { return kTraceExportTime; });
        const RecordedCall* start = surface.textAt(0, -3);
        const RecordedCall* stop = surface.textAt(400, -3);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(start->text, c.start);
        EXPECT_EQ(stop->text, c.stop);

        const std::string csv = traceCsv(shownTraceRecord(state, inputs.measure), LevelUnit::Dbm);
        EXPECT_EQ(recordField(csv, 2), c.point0);
        EXPECT_EQ(recordField(csv, 3), c.step);
        const std::string_view startMHz = std::string_view(start->text).substr(8);
        EXPECT_NEAR(numberIn(recordField(csv, 2)), numberIn(startMHz), 0.0005);
    }
}

TEST(TraceExport, TheShownRecordComesFromTheTextsOrIsThePlayedRecord) {
    MeasurementState state = traceExportState();
    // The controls' texts as they stand, blanks and all; a UTF-8 character
    // becomes the record's single byte.
    const TraceRecord live =
        shownTraceRecord(state, MeasureSetting::fromTexts({" 123.456 ", "  2KHZ/DIV ", "3KHZ\xC2\xB5", " -10.6 "}));
    EXPECT_EQ(live.TimeStamp, kTraceExportTime);
    EXPECT_EQ(live.CenterFreq, 123.456);
    EXPECT_EQ(live.Span.trimmed(), "2KHZ/DIV");
    EXPECT_EQ(live.RBW.trimmed(), "3KHZ\xB5");
    EXPECT_EQ(live.RefLevel, -11);
    EXPECT_EQ(live.Points, state.DisplayTrace);

    // During playback: the record as recorded, whatever the state says.
    TraceRecord played;
    played.TimeStamp = 35866 + 29103.0 / 86400;
    played.CenterFreq = 433.92;
    played.Span = "100KHZ/DIV";
    played.RefLevel = 10;
    played.RBW = "30KHZ";
    played.Points.fill(700);
    EXPECT_EQ(shownTraceRecord(state, MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"}), &played),
              played);
    std::string line = traceCsv(played, LevelUnit::Dbm);
    line = line.substr(line.find("\r\n") + 2);
    EXPECT_EQ(line.rfind("1998/03/12 08:05:03,433.92,", 0), 0u) << line.substr(0, 80);
    // 700 counts under +10 dBm: 10 - 323 x 0.078125 = -15.234375, to 0.01 dB.
    EXPECT_NE(line.find(",30KHZ,10,100KHZ/DIV,-15.23,-15.23,"), std::string::npos) << line.substr(0, 80);
}

// The time of the sweep on screen, not of the display's last redraw: with
// the display window minimised nothing is redrawn, yet the sweeps go on.
TEST(TraceExport, TheShownTraceCarriesItsSweepsTime) {
    MeasurementState state = traceExportState();
    const MeasureSetting measure = MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"});
    // 5 December 2001 15:40:00, three minutes after the last redraw.
    const double arrived = 37230 + 56400.0 / 86400;
    state.sweeps.publish(std::make_shared<const SweepValue>(
        SweepValue {state.DisplayTrace, SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ"), arrived}));
    EXPECT_EQ(shownTraceRecord(state, measure).TimeStamp, arrived);

    // A trace on screen that no sweep brought (a record played over it, then
    // the levels changed): the time the display gave it.
    state.DisplayTrace[7] = 12;
    EXPECT_EQ(shownTraceRecord(state, measure).TimeStamp, kTraceExportTime);
}

TEST(TraceExport, LevelUnitShownIsDbmOnlyForDbm) {
    const struct {
        const char* text;
        LevelUnit unit;
    } cases[] = {{"dBm", LevelUnit::Dbm},
                 {"  dBm   ", LevelUnit::Dbm},
                 {"dBu", LevelUnit::Dbu},
                 {"", LevelUnit::Dbu},
                 {"DBM", LevelUnit::Dbu}};
    for (const auto& c : cases) {
        SettingsRecord settings = firstRunSettings();
        settings.LevelUnit = c.text;
        EXPECT_EQ(shownLevelUnit(settings), c.unit) << '"' << c.text << '"';
    }
}

TEST(TraceExport, ProposedNameIsTheTraceTimeInTheFolder) {
    const struct {
        const char* folder;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/data/shots", ".csv", "/data/shots/20011205_153709.csv"},
        {"/data/shots/", ".png", "/data/shots/20011205_153709.png"},
        {"", ".csv", "20011205_153709.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(exportFileName(c.folder, kTraceExportTime, c.extension), c.expected);
}

TEST(TraceExport, WriteReplacesTheFileOrLeavesEverythingAsItWas) {
    rvatest::TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    const std::string path = temp.path() + "/trace.csv";
    std::ofstream(path) << "an older trace, longer than the new one";
    EXPECT_EQ(writeExportFile(path, "a,b\r\n1,2\r\n"), "");
    EXPECT_EQ(readTraceExportFile(path), "a,b\r\n1,2\r\n");

    std::ofstream(temp.path() + "/plain") << "a file, not a folder";
    const struct {
        std::string path;
        std::string error;
    } failures[] = {
        {temp.path() + "/missing/trace.csv", temp.path() + "/missing/trace.csv: No such file or directory"},
        {temp.path() + "/plain/trace.csv", temp.path() + "/plain/trace.csv: Not a directory"},
        {temp.path(), temp.path() + ": Is a directory"},
    };
    for (const auto& f : failures) EXPECT_EQ(writeExportFile(f.path, "a,b\r\n"), f.error);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> {"plain", "trace.csv"})) << "no temporary file is left";
    EXPECT_EQ(readTraceExportFile(path), "a,b\r\n1,2\r\n");
}

}  // namespace
