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

struct Parsed {
    ParseStatus status;
    SweepOptions options;
    std::string error;
};

Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"rva236-sweep"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : line) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Parsed parsed {ParseStatus::Ok, {}, {}};
    parsed.status =
        rva::sweep::parseSweepOptions(static_cast<int>(line.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

std::string shown(const std::vector<std::string>& args) {
    std::string text = "rva236-sweep";
    for (const std::string& arg : args) text += " [" + arg + "]";
    return text;
}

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
        SCOPED_TRACE(shown(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.status, ParseStatus::Error);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(SweepOptionLines, TakenInAnyOrderWithSignsAndRepeats) {
    const Parsed parsed = parse({"--sim", "--port=+3", "--ref", "-20", "--count", "+12", "--out", "first.spf", "--out",
                                 "run.CSV", "--unit=dbu", "--port", "4"});
    ASSERT_EQ(parsed.status, ParseStatus::Ok) << parsed.error;
    EXPECT_TRUE(parsed.options.startSimulator);
    EXPECT_EQ(parsed.options.port, 4);
    EXPECT_EQ(parsed.options.refLevelCode, 1);  // -20 dBm
    EXPECT_EQ(parsed.options.count, 12);
    EXPECT_EQ(parsed.options.outPath, "run.CSV");
    EXPECT_EQ(rva::sweep::exportFormatOf(parsed.options), rva::panel::ExportFormat::LevelsDbu);
    EXPECT_EQ(parsed.options.unit, rva::panel::LevelUnit::Dbu);

    // A value is the next argument whatever it looks like.
    const Parsed dashed = parse({"--out", "--sim"});
    ASSERT_EQ(dashed.status, ParseStatus::Ok) << dashed.error;
    EXPECT_EQ(dashed.options.outPath, "--sim");
    EXPECT_FALSE(dashed.options.startSimulator);

    EXPECT_EQ(parse({"--out", "a.spf", "--help", "--bogus"}).status, ParseStatus::Help);
    EXPECT_EQ(parse({"-h"}).status, ParseStatus::Help);
}

}  // namespace
