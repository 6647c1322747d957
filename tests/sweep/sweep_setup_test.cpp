// A setup file read into rva236-sweep's options: what it sets, what is
// left out with a note, and where it stops.
#include "sweep_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rva::sweep::readSetup;
using rva::sweep::SetupReading;
using rva::sweep::SweepOptions;

// As the window saves one, averaging and the tracking generator included.
constexpr const char* kWindowSetup =
    "# RVA-236 setup\n"
    ":SENS:FREQ:CENT 433920000\n"
    ":SENS:FREQ:SPAN 1000000\n"
    ":DISP:WIND:TRAC:Y:SCAL:RLEV -20\n"
    ":SENS:BAND:RES 30000\n"
    ":SENS:AVER:STAT ON\n"
    ":SENS:AVER:COUN 16\n"
    ":CALC:MARK1:STAT ON\n"
    ":CALC:MARK1:X 433500000\n"
    ":CALC:MARK2:STAT OFF\n"
    ":CALC:LIM1:NAME \"mask\"\n"
    ":CALC:LIM1:STAT ON\n"
    ":CALC:LIM2:STAT OFF\n"
    ":INST:SEL TG\n"
    ":OUTP:STAT ON\n"
    ":SOUR:POW:LEV -12\n"
    ":SOUR:FREQ:OFFS 1000\n"
    ":SENS:CHP:FREQ 433900000\n"
    ":SENS:CHP:BAND 200000\n"
    ":SENS:OBW:PERC 95\n"
    ":SENS:NDB:NDB 6\n";

TEST(SweepSetup, TheSweepAndTheMeasurementAreSetTheRestIsNoted) {
    SweepOptions options;
    // The text is read line by line into options that start out unset, so each value checked below
    // comes from the setup text or from what SweepOptions holds by default.
    const SetupReading reading = readSetup(kWindowSetup, "", options);
    EXPECT_EQ(reading.error, "");
    // The setup gives hertz and the options hold megahertz: 433920000 becomes 433.92. The exact
    // comparison needs the conversion to land on the same double as the literal.
    EXPECT_EQ(options.centerMHz, 433.92);
    // The setup gives the whole span, while the option is a code for the span per division:
    // 1000000 Hz over ten divisions is 100 kHz each.
    EXPECT_EQ(options.spanCode, 6);  // 100KHZ/DIV
    EXPECT_EQ(options.refLevelCode, 1);
    EXPECT_EQ(options.rbwCode, 1);
    EXPECT_EQ(options.channelCenterMHz, 433.9);
    EXPECT_EQ(options.channelWidthMHz, 0.2);
    EXPECT_EQ(options.percent, 95);
    EXPECT_EQ(options.ndbDb, 6);
    // The whole list is compared, so order and number count: the marker, limit line, averaging
    // count, generator level and offset lines must add no note of their own.
    EXPECT_EQ(reading.notes,
              (std::vector<std::string> {
                  "averaging is not applied: rva236-sweep records every sweep as the analyzer sends it",
                  "the tracking generator is not applied: rva236-sweep records in spectrum analyzer mode",
                  "the tracking generator's output is not applied: rva236-sweep records in spectrum analyzer mode"}));
}

TEST(SweepSetup, StopsAtTheFirstLineInErrorKeepingTheLinesBefore) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {":FREQ:CENT 100 MHZ\n:FREQ:CENT 2 GHZ\n:FREQ:SPAN 0\n", "line 2: -222,\"Data out of range\""},
        {":FREQ:CENT 100 MHZ\n\n# comment\n:FREQ:CENTRE 1\n", "line 4: -113,\"Undefined header;:FREQ:CENTRE\""},
        {":FREQ:CENT 100 MHZ\n:INIT\n",
         "line 2: -221,\"Settings conflict;rva236-sweep takes no sweep while it reads a setup\""},
        {":FREQ:CENT 100 MHZ\n:CALC:MARK6:STAT ON\n",
         "line 2: -114,\"Header suffix out of range;:CALC:MARK6:STAT: MARKer 1..5\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SweepOptions options;
        EXPECT_EQ(readSetup(c.text, "", options).error, c.error);
        EXPECT_EQ(options.centerMHz, 100);
        // In the first case a valid span line follows the bad one. A span still unset shows that
        // reading stopped there rather than skipping the bad line.
        EXPECT_EQ(options.spanCode, std::nullopt);
    }
}

}  // namespace
