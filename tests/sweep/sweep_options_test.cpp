// The command line of rva236-sweep read in-process: the exact reason for
// option lines refused, and the options that are spelt in ways a general
// option reader would take but this tool does not.
#include "sweep_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rva::sweep::ParseStatus;
using rva::sweep::SweepOptions;

// Everything one parse produced, kept together so that a test can check the status and still print
// the error text when the status is not the expected one.
struct Parsed {
    ParseStatus status;
    SweepOptions options;
    std::string error;
};

// Runs the parser on args as main() would receive them: the program name goes in front, so args[0]
// becomes argv[1]. Callers list only what a user would type after the command.
Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"rva236-sweep"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The loop takes references because argv must point into the strings held by line; pointers
    // into loop copies would dangle. line is complete before this loop, since growing it
    // afterwards could move the strings and leave argv stale.
    for (std::string& arg : line) argv.push_back(arg.data());
    // C and C++ end argv with a null pointer that argc does not count, which is why the size
    // passed below is that of line and not of argv.
    argv.push_back(nullptr);
    // Ok is only a starting value, replaced by the parser's return. The options start from their
    // own defaults and the error starts empty, so nothing carries over from one parse to the next.
    Parsed parsed {ParseStatus::Ok, {}, {}};
    parsed.status =
        rva::sweep::parseSweepOptions(static_cast<int>(line.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

// Gives a failing row a readable name. Each argument stands in brackets so that blanks and
// argument borders show: {"--port", " 2"} becomes "rva236-sweep [--port] [ 2]".
std::string shown(const std::vector<std::string>& args) {
    std::string text = "rva236-sweep";
    for (const std::string& arg : args) text += " [" + arg + "]";
    return text;
}

// Compares each message whole, so a change of wording in the parser fails here too. The two rows
// with "extra" and "--bogus" fix which fault is reported when there are two: the one that comes
// first on the line. The count of twenty nines is beyond 64 bits and must give the same message as
// any other bad count, not a wrapped or clipped number.
TEST(SweepOptionLines, RefusedWithTheirReason) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        // Options are spelt in full, one to an argument; --help and --sim
        // take no value.
        {{"--out", "a.spf", "--cou", "3"}, "unknown option --cou"},
        {{"--out", "a.spf", "--c", "3"}, "unknown option --c"},
        {{"--ou", "a.spf"}, "unknown option --ou"},
        {{"--out", "a.spf", "--si"}, "unknown option --si"},
        {{"--out", "a.spf", "--sim=1"}, "unknown option --sim=1"},
        {{"--out", "a.spf", "--help=1"}, "unknown option --help=1"},
        {{"--out", "a.spf", "-hx"}, "unknown option -hx"},
        {{"--out", "a.spf", "-o", "b.spf"}, "unknown option -o"},
        {{"--out", "a.spf", "--"}, "unknown option --"},
        {{"--out", "a.spf", "-"}, "unknown option -"},
        {{"extra", "--bogus"}, "unexpected argument 'extra'"},
        {{"--bogus", "extra"}, "unknown option --bogus"},
        {{"--out"}, "--out needs a value"},
        {{"--out="}, "--out '': the file name is empty"},
        // Whole numbers: an optional sign, decimal digits, nothing else.
        {{"--out", "a.spf", "--port", "0x2"}, "--port '0x2': the port is 1, 2, 3 or 4"},
        {{"--out", "a.spf", "--port", " 2"}, "--port ' 2': the port is 1, 2, 3 or 4"},
        {{"--out", "a.spf", "--port", "+-2"}, "--port '+-2': the port is 1, 2, 3 or 4"},
        {{"--out", "a.spf", "--port", "2.0"}, "--port '2.0': the port is 1, 2, 3 or 4"},
        {{"--out", "a.spf", "--ref=-10dBm"}, "--ref '-10dBm': the reference level is -30, -20, -10, 0, 10 or 20 dBm"},
        {{"--out", "a.spf", "--count", "99999999999999999999"},
         "--count '99999999999999999999': the count is a whole number from 1"},
        {{"--out", "a.spf", "--count", "-3"}, "--count '-3': the count is a whole number from 1"},
        {{"--out", "a.spf", "--center", "0x50"},
         "--center '0x50': the centre frequency is a number of MHz above 0 and up to 1150"},
    };
    for (const Case& c : cases) {
        // Without the trace a failure would name only the shared check below, not the row that
        // caused it.
        SCOPED_TRACE(shown(c.args));
        const Parsed parsed = parse(c.args);
        // EXPECT rather than ASSERT, so one bad row does not hide the results of the rows after
        // it.
        EXPECT_EQ(parsed.status, ParseStatus::Error);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// One long line covers several rules at once: both spellings of a value ("--port=+3" and "--ref"
// "-20"), a leading sign, and options given twice.
TEST(SweepOptionLines, TakenInAnyOrderWithSignsAndRepeats) {
    const Parsed parsed = parse({"--sim", "--port=+3", "--ref", "-20", "--count", "+12", "--out", "first.spf", "--out",
                                 "run.CSV", "--unit=dbu", "--port", "4"});
    // The checks below mean something only after a successful parse, so a failure stops the test
    // here and prints the parser's reason.
    ASSERT_EQ(parsed.status, ParseStatus::Ok) << parsed.error;
    EXPECT_TRUE(parsed.options.startSimulator);
    // The later --port replaces the earlier one: +3 is read first, then 4.
    EXPECT_EQ(parsed.options.port, 4);
    // The code is a position and not a level: in the list -30, -20, -10, 0, 10, 20 counted from 0,
    // -20 is at 1.
    EXPECT_EQ(parsed.options.refLevelCode, 1);  // -20 dBm
    EXPECT_EQ(parsed.options.count, 12);
    EXPECT_EQ(parsed.options.outPath, "run.CSV");
    // The format follows from two options together, the .CSV ending in capitals and the unit dbu
    // in small letters, so this also checks that neither depends on case.
    EXPECT_EQ(rva::sweep::exportFormatOf(parsed.options), rva::panel::ExportFormat::LevelsDbu);
    EXPECT_EQ(parsed.options.unit, rva::panel::LevelUnit::Dbu);

    // A value is the next argument whatever it looks like.
    const Parsed dashed = parse({"--out", "--sim"});
    ASSERT_EQ(dashed.status, ParseStatus::Ok) << dashed.error;
    EXPECT_EQ(dashed.options.outPath, "--sim");
    // "--sim" was used up as the file name, so it must not also count as the option that starts
    // the simulator.
    EXPECT_FALSE(dashed.options.startSimulator);

    // Help wins over the unknown option after it, so the result is Help and not Error. The next
    // line shows that help can also be asked for without --out.
    EXPECT_EQ(parse({"--out", "a.spf", "--help", "--bogus"}).status, ParseStatus::Help);
    EXPECT_EQ(parse({"-h"}).status, ParseStatus::Help);
}

// Covers two kinds of refusal: a value outside its range, and a setting given without the
// measurement it belongs to. The range rows sit just past the limits where they can: 499 peaks are
// taken in the next test and 500 refused here, 100 percent is taken and 100.5 refused.
// "--channel-center 80 --measure peaks" has the setting first, so the match with the measurement
// cannot depend on their order.
TEST(SweepMeasureOptions, RefusedWithTheirReason) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--measure", "power"}, "--measure 'power': the measurement is channel-power, obw, ndb or peaks"},
        {{"--measure"}, "--measure needs a value"},
        {{"--meas", "obw"}, "unknown option --meas"},
        {{"--measure", "obw", "--channel-center", "0"},
         "--channel-center '0': the channel centre is a number of MHz above 0 and up to 1150"},
        {{"--measure", "obw", "--channel-center", "80,5"},
         "--channel-center '80,5': the channel centre is a number of MHz above 0 and up to 1150"},
        {{"--measure", "obw", "--channel-width", "-1"},
         "--channel-width '-1': the channel width is a number of MHz above 0 and up to 1150"},
        {{"--measure", "obw", "--channel-width", "0"},
         "--channel-width '0': the channel width is a number of MHz above 0 and up to 1150"},
        {{"--measure", "obw", "--percent", "0"}, "--percent '0': the percentage is a number above 0 and up to 100"},
        {{"--measure", "obw", "--percent", "100.5"},
         "--percent '100.5': the percentage is a number above 0 and up to 100"},
        {{"--measure", "obw", "--percent", "99%"}, "--percent '99%': the percentage is a number above 0 and up to 100"},
        {{"--measure", "ndb", "--ndb", "0"}, "--ndb '0': the drop is a number of dB above 0 and up to 80"},
        {{"--measure", "ndb", "--ndb", "81"}, "--ndb '81': the drop is a number of dB above 0 and up to 80"},
        {{"--measure", "peaks", "--threshold", "-50dBm"},
         "--threshold '-50dBm': the threshold is a number of dBm from -200 to 100"},
        {{"--measure", "peaks", "--threshold", "-201"},
         "--threshold '-201': the threshold is a number of dBm from -200 to 100"},
        {{"--measure", "peaks", "--excursion", "-1"}, "--excursion '-1': the excursion is a number of dB from 0 to 80"},
        {{"--measure", "peaks", "--max-peaks", "0"},
         "--max-peaks '0': the number of peaks is a whole number from 1 to 499"},
        {{"--measure", "peaks", "--max-peaks", "500"},
         "--max-peaks '500': the number of peaks is a whole number from 1 to 499"},
        {{"--measure", "peaks", "--max-peaks", "2.5"},
         "--max-peaks '2.5': the number of peaks is a whole number from 1 to 499"},
        {{"--measure", "peaks", "--sort", "freq"}, "--sort 'freq': the order is level or frequency"},
        // A measurement's settings go with it only.
        {{"--percent", "90"}, "--percent goes with --measure obw"},
        {{"--measure", "channel-power", "--percent", "90"}, "--percent goes with --measure obw"},
        {{"--measure", "ndb", "--channel-width", "1"}, "--channel-width goes with --measure channel-power or obw"},
        {{"--channel-center", "80", "--measure", "peaks"}, "--channel-center goes with --measure channel-power or obw"},
        {{"--measure", "obw", "--ndb", "6"}, "--ndb goes with --measure ndb"},
        {{"--measure", "ndb", "--threshold", "-50"}, "--threshold goes with --measure peaks"},
        {{"--excursion", "3"}, "--excursion goes with --measure peaks"},
        {{"--measure", "obw", "--max-peaks", "3"}, "--max-peaks goes with --measure peaks"},
        {{"--measure", "channel-power", "--sort", "level"}, "--sort goes with --measure peaks"},
        {{"--measure", "obw", "--unit", "dBm"},
         "--unit is for the levels in CSV; --measure writes its figures in dBm and MHz"},
    };
    for (const Case& c : cases) {
        // A valid output name goes in front of every row, so that the row's own fault is the one
        // reported. The rows can then list just the arguments that matter.
        std::vector<std::string> args = {"--out", "m.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Traces the full line, with --out included, so a failing row can be repeated as shown.
        SCOPED_TRACE(shown(args));
        const Parsed parsed = parse(args);
        EXPECT_EQ(parsed.status, ParseStatus::Error);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// Each row spells out every measurement setting, not only those it gives. A row that sets
// --percent 90 therefore also proves that the drop stays at 3 dB, the excursion at 6 dB and the
// number of peaks at 10.
TEST(SweepMeasureOptions, TakenWithTheirDefaults) {
    using rva::sweep::Measure;
    const Parsed none = parse({"--out", "run.csv"});
    ASSERT_EQ(none.status, ParseStatus::Ok) << none.error;
    // Without --measure the option stays unset instead of falling back to one of the measurements.
    EXPECT_EQ(none.options.measure, std::nullopt);

    struct Case {
        std::vector<std::string> args;
        Measure measure;
        // Empty means not given: the parser leaves the channel unset and does not fill in a centre
        // or width of its own.
        std::optional<double> channelCenterMHz, channelWidthMHz;
        // When not given these are 99 percent, 3 dB, -200 dBm and 6 dB. The threshold default is
        // also the lowest value --threshold takes, since -201 is refused.
        double percent, ndbDb, thresholdDbm, excursionDb;
        std::size_t maxPeaks;
        // False is the order by level, the default. The row with --sort twice ends on "level" and
        // must come back to false, so the later value has to undo the earlier one.
        bool byFrequency;
    } cases[] = {
        {{"--measure", "channel-power"}, Measure::ChannelPower, std::nullopt, std::nullopt, 99, 3, -200, 6, 10, false},
        {{"--measure=CHANNEL-POWER", "--channel-center", "433.92", "--channel-width=0.2"},
         Measure::ChannelPower,
         433.92,
         0.2,
         99,
         3,
         -200,
         6,
         10,
         false},
        {{"--measure", "obw", "--percent", "90", "--channel-width", "1.5"},
         Measure::OccupiedBandwidth,
         std::nullopt,
         1.5,
         90,
         3,
         -200,
         6,
         10,
         false},
        {{"--measure", "Obw", "--percent", "100"},
         Measure::OccupiedBandwidth,
         std::nullopt,
         std::nullopt,
         100,
         3,
         -200,
         6,
         10,
         false},
        {{"--ndb", "6.5", "--measure", "ndb"},
         Measure::NdbBandwidth,
         std::nullopt,
         std::nullopt,
         99,
         6.5,
         -200,
         6,
         10,
         false},
        {{"--measure", "peaks", "--threshold", "-70.5", "--excursion", "0", "--max-peaks", "499", "--sort",
          "Frequency"},
         Measure::Peaks,
         std::nullopt,
         std::nullopt,
         99,
         3,
         -70.5,
         0,
         499,
         true},
        {{"--measure", "peaks", "--sort", "frequency", "--sort", "level", "--max-peaks", "+1"},
         Measure::Peaks,
         std::nullopt,
         std::nullopt,
         99,
         3,
         -200,
         6,
         1,
         false},
        // The last --measure counts.
        {{"--measure", "peaks", "--measure", "ndb"},
         Measure::NdbBandwidth,
         std::nullopt,
         std::nullopt,
         99,
         3,
         -200,
         6,
         10,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.args));
        // The name ends in .spf here, so these rows also show that a measurement does not require
        // a .csv name.
        std::vector<std::string> args = {"--out", "run.spf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Parsed parsed = parse(args);
        // ASSERT leaves the whole test, so the rows after a refused line are not run.
        ASSERT_EQ(parsed.status, ParseStatus::Ok) << parsed.error;
        EXPECT_EQ(parsed.options.measure, c.measure);
        // Numbers are compared exactly, without a tolerance: 433.92 has no exact binary form, so
        // the parser must round it to the same double as the literal in the table. An unset value
        // equals only another unset one.
        EXPECT_EQ(parsed.options.channelCenterMHz, c.channelCenterMHz);
        EXPECT_EQ(parsed.options.channelWidthMHz, c.channelWidthMHz);
        EXPECT_EQ(parsed.options.percent, c.percent);
        EXPECT_EQ(parsed.options.ndbDb, c.ndbDb);
        EXPECT_EQ(parsed.options.thresholdDbm, c.thresholdDbm);
        EXPECT_EQ(parsed.options.excursionDb, c.excursionDb);
        EXPECT_EQ(parsed.options.maxPeaks, c.maxPeaks);
        EXPECT_EQ(parsed.options.peaksByFrequency, c.byFrequency);
    }
}

}  // namespace
