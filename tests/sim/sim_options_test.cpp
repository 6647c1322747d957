// The command line of rva236-sim read in-process: what each option line
// gives, and the exact reason for every line refused. Options are spelt out
// in full, one to an argument, and every argument is an option.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using rvasim::ParseStatus;
using rvasim::SimOptions;

// error is compared for refused lines; for a line that should be taken it serves to explain a
// failure.
struct Parsed {
    ParseStatus status;
    SimOptions options;
    std::string error;
};

// Lays the arguments out as main() gets them: the program name first, a null pointer last, the
// count without that null. {"--link", "x"} gives a count of 3 and four pointers.
Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"rva236-sim"};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of line, so line must not grow or change from here until
    // parsing is done.
    for (std::string& arg : line) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Parsed parsed {ParseStatus::kOk, {}, {}};
    parsed.status = rvasim::parseOptions(static_cast<int>(line.size()), argv.data(), parsed.options, parsed.error);
    return parsed;
}

// The brackets make blanks and empty arguments visible in a failure: {"--byte-gap-ms", " 5"} shows
// as "rva236-sim [--byte-gap-ms] [ 5]".
std::string shown(const std::vector<std::string>& args) {
    std::string text = "rva236-sim";
    for (const std::string& arg : args) text += " [" + arg + "]";
    return text;
}

// Compares field by field so that a failure names the option that is wrong. A field added to
// SimOptions needs its line here, or no case would check it.
void expectSame(const SimOptions& got, const SimOptions& want) {
    EXPECT_EQ(got.linkPath, want.linkPath);
    EXPECT_EQ(got.pacing, want.pacing);
    EXPECT_EQ(got.silent, want.silent);
    EXPECT_EQ(got.settleMs, want.settleMs);
    EXPECT_EQ(got.serial, want.serial);
    EXPECT_EQ(got.seed, want.seed);
    EXPECT_EQ(got.badChecksumEvery, want.badChecksumEvery);
    EXPECT_EQ(got.badPointsEvery, want.badPointsEvery);
    EXPECT_EQ(got.shortFramesEvery, want.shortFramesEvery);
    EXPECT_EQ(got.byteGapMs, want.byteGapMs);
    EXPECT_EQ(got.unplugAfter, want.unplugAfter);
    EXPECT_EQ(got.replugAfterMs, want.replugAfterMs);
}

TEST(SimOptions, LinesThatAreTakenAndWhatTheyGive) {
    // Fields not named in want keep the defaults of SimOptions, so each case also shows that
    // options not given are left alone. Large values accepted here have their next ones up among
    // the refused lines, though not always for the same option: 3600000 and 3600001, 2147483647
    // and 2147483648, 18446744073709551615 and 18446744073709551616. "01234" keeps its leading
    // zero, while "+7" becomes the number 7.
    struct Case {
        std::vector<std::string> args;
        SimOptions want;
    } cases[] = {
        {{"--link", "/tmp/a"}, {.linkPath = "/tmp/a"}},
        {{"--link=/tmp/a", "--no-pacing", "--silent", "--settle-ms=0", "--serial", "01234", "--seed", "+7"},
         {.linkPath = "/tmp/a", .pacing = false, .silent = true, .settleMs = 0, .serial = "01234", .seed = 7}},
        {{"--bad-checksum-every", "2147483647", "--bad-points-every=3", "--short-frames-every", "4", "--byte-gap-ms",
          "3600000", "--unplug-after", "5", "--replug-after=250", "--link", "x"},
         {.linkPath = "x",
          .badChecksumEvery = 2147483647,
          .badPointsEvery = 3,
          .shortFramesEvery = 4,
          .byteGapMs = 3600000,
          .unplugAfter = 5,
          .replugAfterMs = 250}},
        {{"--seed", "18446744073709551615", "--link", "x"}, {.linkPath = "x", .seed = 18446744073709551615ULL}},
        // A value is the next argument whatever it looks like; the last of
        // an option given twice counts.
        {{"--link", "--silent"}, {.linkPath = "--silent"}},
        {{"--link", "a", "--link", "b", "--settle-ms", "1", "--settle-ms", "2"}, {.linkPath = "b", .settleMs = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.args));
        const Parsed parsed = parse(c.args);
        // Stops before the comparison when a line is refused, and prints the reason given for it.
        ASSERT_EQ(parsed.status, ParseStatus::kOk) << parsed.error;
        expectSame(parsed.options, c.want);
    }
}

TEST(SimOptions, HelpWinsOnlyOverWhatFollowsIt) {
    // Help is taken as soon as it is reached, so no line needs --link and what follows is not
    // judged: "--bogus" after "--help" changes nothing. "--help=yes" counts as help too, unlike
    // "--silent=1", which is refused for having a value.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>> {{"--help"},
                                                {"-h"},
                                                {"--help=yes"},
                                                {"--link", "x", "--help", "--bogus"},
                                                {"--settle-ms", "1", "-h", "x"}}) {
        SCOPED_TRACE(shown(args));
        EXPECT_EQ(parse(args).status, ParseStatus::kHelp);
    }
    // The other way round, the unknown option is met first and ends the reading with an error.
    const Parsed bogusFirst = parse({"--bogus", "--help"});
    EXPECT_EQ(bogusFirst.status, ParseStatus::kError);
    EXPECT_EQ(bogusFirst.error, "unknown option '--bogus'");
}

TEST(SimOptions, LinesThatAreRefusedAndWhy) {
    // The first bad argument from the left gives the reason: {"extra", "--bogus"} names 'extra',
    // {"--bogus", "extra"} names '--bogus'. A missing --link gives way to that: {"--li", "x"} has
    // no link either, yet is refused for '--li'. A value left out and an empty one differ:
    // "--link" needs a value, "--link=" has an empty path, and "--short-frames-every=" is a bad
    // value ''.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "--link PATH is required"},
        {{"--silent"}, "--link PATH is required"},
        {{"--link="}, "empty --link path"},
        {{"--link"}, "option --link needs a value"},
        {{"--link", "x", "--seed"}, "option --seed needs a value"},
        {{"--link", "x", "--silent=1"}, "option --silent takes no value"},
        {{"--link", "x", "--no-pacing="}, "option --no-pacing takes no value"},
        // Unknown: abbreviations (unique or not), short options other than
        // -h, clusters, "--", and any argument that is no option.
        {{"--li", "x"}, "unknown option '--li'"},
        {{"--link", "x", "--no-pac"}, "unknown option '--no-pac'"},
        {{"--link", "x", "--see"}, "unknown option '--see'"},
        {{"--link", "x", "--se=5"}, "unknown option '--se=5'"},
        {{"--link", "x", "--hel"}, "unknown option '--hel'"},
        {{"--link", "x", "--bogus=3"}, "unknown option '--bogus=3'"},
        {{"--link", "x", "-x"}, "unknown option '-x'"},
        {{"--link", "x", "-hx"}, "unknown option '-hx'"},
        {{"--link", "x", "-link"}, "unknown option '-link'"},
        {{"--link", "x", "--"}, "unknown option '--'"},
        {{"--link", "x", "--", "--silent"}, "unknown option '--'"},
        {{"--link", "x", "-"}, "unknown option '-'"},
        {{"--link", "x", "extra"}, "unknown option 'extra'"},
        {{"extra", "--bogus"}, "unknown option 'extra'"},
        {{"--bogus", "extra"}, "unknown option '--bogus'"},
        {{"extra", "--help"}, "unknown option 'extra'"},
        // Counts: decimal digits only, no sign, no blanks, up to their
        // limit; the seed may have a plus sign.
        {{"--link", "x", "--settle-ms", "3600001"}, "bad value for --settle-ms: '3600001'"},
        {{"--link", "x", "--replug-after=-5"}, "bad value for --replug-after: '-5'"},
        {{"--link", "x", "--byte-gap-ms", "+5"}, "bad value for --byte-gap-ms: '+5'"},
        {{"--link", "x", "--byte-gap-ms", " 5"}, "bad value for --byte-gap-ms: ' 5'"},
        {{"--link", "x", "--byte-gap-ms", "5 "}, "bad value for --byte-gap-ms: '5 '"},
        {{"--link", "x", "--unplug-after", "0x50"}, "bad value for --unplug-after: '0x50'"},
        {{"--link", "x", "--unplug-after", "2147483648"}, "bad value for --unplug-after: '2147483648'"},
        {{"--link", "x", "--bad-points-every", "1,5"}, "bad value for --bad-points-every: '1,5'"},
        {{"--link", "x", "--short-frames-every="}, "bad value for --short-frames-every: ''"},
        {{"--link", "x", "--seed", "-1"}, "bad value for --seed: '-1'"},
        {{"--link", "x", "--seed", "18446744073709551616"}, "bad value for --seed: '18446744073709551616'"},
        {{"--link", "x", "--seed=+"}, "bad value for --seed: '+'"},
        {{"--link", "x", "--seed", "++1"}, "bad value for --seed: '++1'"},
        {{"--link", "x", "--seed", "1.5"}, "bad value for --seed: '1.5'"},
        {{"--link", "x", "--seed", " -1"}, "bad value for --seed: ' -1'"},
        {{"--link", "x", "--serial", "1234"}, "--serial needs exactly five digits, got '1234'"},
        {{"--link", "x", "--serial=1234a"}, "--serial needs exactly five digits, got '1234a'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.args));
        const Parsed parsed = parse(c.args);
        // Both checks go on after a failure, so a line wrongly taken also shows the text it gave.
        // The text is compared whole, quotes and option name included, so a reworded message has
        // to be changed here as well.
        EXPECT_EQ(parsed.status, ParseStatus::kError);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
