// A client's SCPI interpreter over a fake instrument: the lines a client
// sends, what comes back, what reaches the instrument and what the error
// queue holds afterwards.
#include "scpi_session.h"

#include "comma_locale.h"
#include "fake_scpi_instrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

using rva::remote::ScpiSession;
using rvatest::FakeScpiInstrument;

namespace scpi_session_test {

// One line as execute() takes it, without its newline, and the exact text it returns. An empty
// answer means that nothing is sent back; any other ends in a newline.
struct Exchange {
    std::string sent;
    std::string answer;
};

// One row of the table, run against a fake instrument and a session of its own. Its exchanges
// share that session, so a later line sees the settings, formats and errors left by an earlier
// one.
struct SessionCase {
    // Becomes part of the test's name in gtest, so it must be unique in the table and made of
    // letters, digits and underscores.
    std::string name;
    std::vector<Exchange> exchanges;
    // Compared as a whole, so a refused command must leave no trace here. Plain queries such as
    // FREQ:CENT? add no entry, whereas *OPC? adds waitForSweep().
    std::vector<std::string> calls;   // what reached the instrument, in order
    // Written as the session answers them, without the newline. A quote inside an entry is
    // doubled, so a parameter "ON" shows as ""ON"". Errors that an exchange has already read or
    // cleared are no longer in the queue and must not be listed.
    std::vector<std::string> errors;  // the error queue afterwards, the oldest first
    // Sets up failures of the instrument before the session exists. The default lets a row leave
    // it out.
    std::function<void(FakeScpiInstrument&)> prepare = {};
};

// A failing case names itself, not its bytes.
void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

// Takes int, because values above 0x7F in a list of char may be a narrowing error. Appending one
// at a time also keeps zero bytes, at which a string made from a plain literal would end.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) text += static_cast<char>(value);
    return text;
}

// The queue as :SYSTem:ERRor? empties it, the oldest first.
std::vector<std::string> drainErrors(ScpiSession& session) {
    std::vector<std::string> errors;
    // Bounded so that a session which never reports an empty queue fails the comparison and does
    // not hang the test. 20 is more than the ten entries that a full queue gives.
    for (int i = 0; i < 20; ++i) {
        // Reading an entry removes it, so this empties the queue. The leading colon makes the
        // header absolute.
        std::string entry = session.execute(":SYST:ERR?");
        // This text marks the empty queue and is not itself an entry, so a clean session gives an
        // empty list.
        if (entry == "0,\"No error\"\n") break;
        // Drops the newline that ends an answer, so that the entries compare with the texts in the
        // table.
        if (!entry.empty() && entry.back() == '\n') entry.pop_back();
        errors.push_back(entry);
    }
    return errors;
}

class ScpiSessionLines : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ScpiSessionLines, AnswerCallAndQueueAsTheClientExpects) {
    const SessionCase& c = GetParam();
    // Declared before the session that works on it, and so destroyed after it.
    FakeScpiInstrument instrument;
    // Calling an empty std::function throws std::bad_function_call, hence the test for rows
    // without a prepare step.
    if (c.prepare) c.prepare(instrument);
    // The second argument names a folder that is not expected to exist; no row in the table
    // depends on its contents.
    ScpiSession session(instrument, "/nonexistent/setups");
    // Settings last from line to line but the header path does not. Within one line "FREQ:CENT
    // 88e6;SPAN 2e6" reads SPAN as FREQ:SPAN, while the next line starts at the root again, so
    // CALC:MARK:STAT? is found even after a line that ended below CALC:MARK2.
    for (const Exchange& exchange : c.exchanges) {
        SCOPED_TRACE("sent: " + exchange.sent);
        // The answers to several queries in one line are joined by semicolons and share one
        // newline: "FREQ:STAR?;STOP?" gives "75000000;85000000\n". A query that fails adds
        // nothing, not even an empty place.
        EXPECT_EQ(session.execute(exchange.sent), exchange.answer);
    }
    // Order counts as well: "INIT;*OPC?" must give initiate() before waitForSweep().
    EXPECT_EQ(instrument.calls, c.calls);
    // Comes last because it empties the queue. An entry is the code, then in quotes the error's
    // text and, after a semicolon, the detail if there is one.
    EXPECT_EQ(drainErrors(session), c.errors);
}

// TRACE1 in binary form, most significant byte first. The text format gives the same trace as
// three values, so at four bytes each it takes 12 bytes, and the block header in the table is
// #212: two digits follow, and they say 12. For the single value of TRACE3 it is #14. This and the
// next constant must stay above the table, as objects at namespace scope in one file are
// initialised from top to bottom.
const std::string kBigEndianTrace = bytes({0xC1, 0xF0, 0x00, 0x00, 0xC2, 0x7A, 0x50, 0x00, 0x3F, 0xC0, 0x00, 0x00});
// The same values in the same order, with the four bytes of each one reversed. Reversing the whole
// block would put the points in the wrong order too.
const std::string kSwappedTrace = bytes({0x00, 0x00, 0xF0, 0xC1, 0x00, 0x50, 0x7A, 0xC2, 0x00, 0x00, 0xC0, 0x3F});

// clang-format off
const SessionCase kSessionCases[] = {
    {"IdentityInAnyCase",
     {{"*IDN?", "Halvorn,RVA-236,A1234,0.1.0\n"}, {"*idn?", "Halvorn,RVA-236,A1234,0.1.0\n"}},
     {}, {}},
    {"CentreInLongAndShortFormsAndEveryFrequencyUnit",
     {{":SENSe:FREQuency:CENTer 88000000", ""},
      {"freq:cent 88.5 mhz", ""},
      {"FREQUENCY:CENTER 433.92MHz", ""},
      {"FREQ:CENT 519.8 MHZ", ""},
      {"Sens:Freq:Cent 1.5 GHZ", ""},
      {":FREQ:CENT 2.5e3 KHZ", ""},
      {"FREQ:CENT 1.2E+2 HZ", ""},
      {"FREQ:CENT +.5e1", ""},
      {"  FREQ:CENT\t7 E 6  ", ""},
      {"FREQ:CENT?", "7000000\n"}},
     {"setCenterHz(88000000)", "setCenterHz(88500000)", "setCenterHz(433920000)", "setCenterHz(519800000)",
      "setCenterHz(1500000000)",
      "setCenterHz(2500000)", "setCenterHz(120)", "setCenterHz(5)", "setCenterHz(7000000)"},
     {}},
    {"LevelsRelativeLevelsAndPercentTakeTheirOwnUnits",
     {{"DISP:TRAC:Y:RLEV -10 dbm", ""}, {"NDB:NDB 6 DB", ""}, {"OBW:PERC 99 PCT", ""}, {"OBW:PERC 95", ""}},
     {"setRefLevelDbm(-10)", "setNdb(6)", "setObwPercent(99)", "setObwPercent(95)"},
     {}},
    {"AUnitThatDoesNotFitIsRefused",
     {{"FREQ:CENT 100 DBM", ""}, {"DISP:TRAC:Y:RLEV -10 DB", ""}, {"NDB:NDB 3 DBM", ""}, {"OBW:PERC 99 HZ", ""},
      {"AVER:COUN 10 PCT", ""}, {"FREQ:CENT 5 XHZ", ""}, {"INIT:CONT 1 HZ", ""}},
     {},
     {"-131,\"Invalid suffix;DBM\"", "-131,\"Invalid suffix;DB\"", "-131,\"Invalid suffix;DBM\"",
      "-131,\"Invalid suffix;HZ\"", "-131,\"Invalid suffix;PCT\"", "-131,\"Invalid suffix;XHZ\"",
      "-131,\"Invalid suffix;HZ\""}},
    {"MissingAndExtraParameters",
     {{"FREQ:CENT", ""}, {"FREQ:CENT 1,2", ""}, {"FREQ:CENT? 5", ""}, {"*RST 1", ""}, {"TRAC?", ""},
      {"INIT:IMM now", ""}},
     {},
     {"-109,\"Missing parameter;FREQ:CENT\"", "-108,\"Parameter not allowed;2\"",
      "-108,\"Parameter not allowed;5\"", "-108,\"Parameter not allowed;1\"", "-109,\"Missing parameter;TRAC?\"",
      "-108,\"Parameter not allowed;now\""}},
    {"AParameterOfTheWrongType",
     {{"FREQ:CENT ON", ""}, {"FREQ:CENT 'x'", ""}, {"AVER \"ON\"", ""}, {"CALC:LIM:NAME mask", ""},
      {"FORM 32", ""}},
     {},
     {"-104,\"Data type error;a number expected, not ON\"", "-104,\"Data type error;a number expected, not 'x'\"",
      "-104,\"Data type error;ON, OFF, 1 or 0 expected, not \"\"ON\"\"\"",
      "-104,\"Data type error;a quoted string expected, not mask\"",
      "-104,\"Data type error;ASCii or REAL expected, not 32\""}},
    {"BooleansAreOnOffOneOrZero",
     {{"AVER ON", ""}, {"AVER off", ""}, {"AVER 1", ""}, {"AVER:STAT 0", ""}, {"AVER?", "0\n"}, {"AVER 2", ""},
      {"AVER MAYBE", ""}},
     {"setAveraging(1)", "setAveraging(0)", "setAveraging(1)", "setAveraging(0)"},
     {"-224,\"Illegal parameter value;ON, OFF, 1 or 0 expected, not 2\"",
      "-224,\"Illegal parameter value;ON, OFF, 1 or 0 expected, not MAYBE\""}},
    {"AHeaderAfterASemicolonContinuesThePathOfTheOneBefore",
     {{"FREQ:CENT 88e6;SPAN 2e6;CENT?;:FREQ:SPAN?", "88000000;2000000\n"}},
     {"setCenterHz(88000000)", "setSpanHz(2000000)"},
     {}},
    {"CommonCommandsLeaveThePathAsItWas",
     {{"FREQ:CENT 1e6;*WAI;SPAN 2e6", ""}},
     {"setCenterHz(1000000)", "waitForSweep()", "setSpanHz(2000000)"},
     {}},
    {"AnAbsoluteHeaderMovesThePath",
     {{"FREQ:CENT 1e6;:DISP:TRAC:Y:RLEV -10;FREQ:SPAN 1e6", ""}},
     {"setCenterHz(1000000)", "setRefLevelDbm(-10)"},
     {"-113,\"Undefined header;FREQ:SPAN\""}},
    {"ALeftOutDefaultNodeIsNoPartOfThePath",
     {{"FORM REAL,32;BORD SWAP", ""}, {"FORM?;FORM:BORD?", "REAL,32;NORM\n"}},
     {},
     {"-113,\"Undefined header;BORD\""}},
    {"EmptyCommandsArePassedOver",
     {{";FREQ:CENT 1;;SPAN 2; ;", ""}, {"", ""}, {"   ", ""}},
     {"setCenterHz(1)", "setSpanHz(2)"},
     {}},
    {"TheEdgesOfTheSweepAreQueriesOnly",
     {{"FREQ:STAR?;STOP?", "75000000;85000000\n"}, {"FREQ:STAR 1", ""}, {"INIT?", ""}},
     {},
     {"-113,\"Undefined header;FREQ:STAR\"", "-113,\"Undefined header;INIT?\""}},
    {"ReferenceLevelAndRbwWithTheirOptionalNodes",
     {{":DISP:WIND:TRAC:Y:SCAL:RLEV -20 DBM", ""}, {"disp:trac:y:rlev?", "-20\n"}, {"BAND 30 KHZ", ""},
      {":SENS:BAND:RES?", "30000\n"}, {"BANDWIDTH:RESOLUTION 1MHZ", ""}},
     {"setRefLevelDbm(-20)", "setRbwHz(30000)", "setRbwHz(1000000)"},
     {}},
    {"AverageCountRoundsToTheNearestEvenWhole",
     {{"AVER:COUN 16;COUN?", "16\n"}, {"SENS:AVER:COUN 2.5", ""}, {"AVER:COUN 1e10", ""}},
     {"setAverageCount(16)", "setAverageCount(2)"},
     {"-222,\"Data out of range;1e10\""}},
    {"NumbersBeyondADouble",
     {{"FREQ:CENT 1e400", ""}, {"FREQ:CENT 1e-400", ""}, {"FREQ:CENT 0.0001e-400 GHZ", ""},
      {"FREQ:CENT 1" + std::string(450, '0') + "e-10", ""}, {"FREQ:CENT -0.0", ""}},
     {"setCenterHz(0)", "setCenterHz(0)", "setCenterHz(-0)"},
     {"-222,\"Data out of range;1e400\"", "-222,\"Data out of range;1" + std::string(199, '0') + "\""}},
    {"SweepingAndWaitingForTheSweep",
     {{"INIT:CONT OFF;CONT?", "0\n"}, {"INIT;*OPC?", "1\n"}, {":INIT:IMM", ""}, {"ABOR", ""}, {"*WAI", ""},
      {"*OPC;*ESR?", "1\n"}},
     {"setContinuous(0)", "initiate()", "waitForSweep()", "initiate()", "abort()", "waitForSweep()",
      "waitForSweep()"},
     {}},
    {"TracesAsText",
     {{"TRAC? TRACE1", "-30,-62.578125,1.5\n"}, {":TRACE:DATA? trace2", "-20,-10.25\n"}, {"TRAC? TRACE3", "-80\n"},
      {"TRAC? TRACE4", ""}, {"TRAC? 1", ""}},
     {},
     {"-224,\"Illegal parameter value;TRACE1, TRACE2 or TRACE3 expected, not TRACE4\"",
      "-104,\"Data type error;TRACE1, TRACE2 or TRACE3 expected, not 1\""}},
    {"TracesAsBigEndianFloats",
     {{"FORM REAL,32;:TRAC? TRACE1", "#212" + kBigEndianTrace + "\n"},
      {"FORM:DATA REAL;:TRAC? TRACE3", "#14" + bytes({0xC2, 0xA0, 0x00, 0x00}) + "\n"},
      {"FORM ASC;:TRAC? TRACE3", "-80\n"}},
     {}, {}},
    {"TracesAsSwappedFloats",
     {{"FORM REAL,32;FORM:BORD SWAP;BORD?;:TRAC? TRACE1;:FORM:BORD NORM", "SWAP;#212" + kSwappedTrace + "\n"}},
     {}, {}},
    {"FormatsOfTheSession",
     {{"FORM?;FORM:BORD?", "ASC;NORM\n"}, {"FORM REAL,64", ""}, {"FORM ASC,32", ""}, {"FORM:BORD BIG", ""},
      {"FORM ascii;FORM?", "ASC\n"}, {"FORM real,32;FORM:BORD swapped", ""}, {"*RST;FORM?;FORM:BORD?", "ASC;NORM\n"}},
     {"reset()"},
     {"-224,\"Illegal parameter value;REAL,32 only, not REAL,64\"", "-108,\"Parameter not allowed;ASCii takes no length\"",
      "-224,\"Illegal parameter value;NORMal or SWAPped expected, not BIG\""}},
    {"MarkersKeepTheirSuffixAlongThePath",
     {{"CALC:MARK2 ON;MARK2:X 88.5MHZ;X?;Y?", "88500000;-42\n"}, {"CALC:MARK:STAT?;X?", "0;1000000\n"},
      {"CALC:MARK:MAX", ""}, {":CALCULATE:MARKER4:MAXIMUM:PEAK", ""}},
     {"setMarker(2,1)", "setMarkerHz(2,88500000)", "markerToPeak(1)", "markerToPeak(4)"},
     {}},
    {"ASuffixOutOfRange",
     {{"CALC:MARK6:X?", ""}, {"CALC:MARK0 ON", ""}, {"CALC:LIM3:FAIL?", ""}, {"CALC:MARK99999999999:X?", ""},
      {"FREQ2:CENT 1", ""}},
     {},
     {"-114,\"Header suffix out of range;CALC:MARK6:X?: MARKer 1..5\"",
      "-114,\"Header suffix out of range;CALC:MARK0: MARKer 1..5\"",
      "-114,\"Header suffix out of range;CALC:LIM3:FAIL?: LIMit 1..2\"",
      "-114,\"Header suffix out of range;CALC:MARK99999999999:X?: MARKer 1..5\"",
      "-113,\"Undefined header;FREQ2:CENT\""}},
    {"ChannelPower",
     {{"CHP:FREQ 100MHZ;BAND 2MHZ;:MEAS:CHP?", "-20.5,-83.5\n"}, {"CHP:FREQ?;BAND?", "100000000;2000000\n"}},
     {"setChannelCenterHz(100000000)", "setChannelWidthHz(2000000)"},
     {}},
    {"OccupiedAndNdbBandwidth",
     {{"OBW:PERC 99.5;:MEAS:OBW?", "250000,79875000,80125000\n"},
      {":SENS:NDB:NDB 6 DB;:MEAS:NDB?", "120000,79940000,80060000,80000000,666.5\n"}},
     {"setObwPercent(99.5)", "setNdb(6)"},
     {}},
    {"LimitLinesByNameInEitherQuote",
     {{"CALC:LIM2:NAME \"mask\";STAT ON;FAIL?", "1\n"},
      {"CALC:LIM1:NAME 'it''s';NAME?", "\"it's\"\n"},
      {"CALC:LIM:NAME \"say \"\"hi\"\"\";NAME?", "\"say \"\"hi\"\"\"\n"},
      {"CALC:LIM:NAME \"a;b\";STAT 0;STAT?", "0\n"},
      {"CALC:LIM:NAME \"open", ""}},
     {"setLimitName(2,\"mask\")", "setLimit(2,1)", "setLimitName(1,\"it's\")", "setLimitName(1,\"say \"hi\"\")",
      "setLimitName(1,\"a;b\")", "setLimit(1,0)"},
     {"-102,\"Syntax error;a string without its closing quote at \"\"\"\"open\"\"\""}},
    {"TheTrackingGenerator",
     {{"INST TG;:OUTP ON;:SOUR:POW -10;:SOUR:FREQ:OFFS 1.5KHZ", ""},
      {"INST?;:OUTP?;:SOUR:POW:LEV?;:SOUR:FREQ:OFFS?", "TG;1;-10;1500\n"}, {"INST:SEL sa", ""},
      {"INST:SEL XX", ""}},
     {"setMode(TG)", "setOutput(1)", "setSourceLevelDbm(-10)", "setSourceOffsetHz(1500)", "setMode(SA)"},
     {"-224,\"Illegal parameter value;SA or TG expected, not XX\""}},
    {"AnErrorStopsTheRestOfTheMessageButKeepsTheAnswersBefore",
     {{"FREQ:CENT?;FOO;FREQ:SPAN 1e6;SPAN?", "80000000\n"}},
     {},
     {"-113,\"Undefined header;FOO\""}},
    {"SyntaxErrors",
     {{"FREQ:CENT?x", ""}, {"FREQ::CENT 1", ""}, {"FREQ:CENT 1,,2", ""}, {"FREQ:CENT 1 2", ""},
      {"FREQ:CENT #H10", ""}, {"*", ""}, {"FREQ:CENT 5/HZ", ""}, {"FREQ:CENT 1,", ""}},
     {},
     {"-102,\"Syntax error;unexpected character after the header at \"\"x\"\"\"",
      "-102,\"Syntax error;a header expected at \"\":CENT 1\"\"\"",
      "-102,\"Syntax error;a parameter expected at \"\",2\"\"\"",
      "-102,\"Syntax error;\"\",\"\" or \"\";\"\" expected at \"\"2\"\"\"",
      "-102,\"Syntax error;a parameter expected at \"\"#H10\"\"\"",
      "-102,\"Syntax error;a common command's name expected at the end\"",
      "-102,\"Syntax error;unexpected character after a parameter at \"\"/HZ\"\"\"",
      "-102,\"Syntax error;a parameter expected at the end\""}},
    // An execution error leaves the rest of the message to run.
    {"TheInstrumentsErrorsAreQueuedAndTheirQueriesNotAnswered",
     {{"FREQ:CENT?;SPAN?", "10000000\n"}, {"FREQ:SPAN 2e9", ""}, {"*ESR?", "16\n"}, {"CALC:LIM:NAME?", ""},
      {"TRAC? TRACE1", ""}, {"BAND?", ""}, {"*OPC?", ""}},
     {"setSpanHz(2000000000)", "waitForSweep()"},
     {"-240,\"Hardware error;the analyzer does not answer\"", "-222,\"Data out of range\"",
      "-230,\"Data corrupt or stale;no \"\"line\"\" yet\"", "-240,\"Hardware error;port?closed?\"",
      "-240,\"Hardware error;no reason given\"", "-240,\"Hardware error;the analyzer does not answer\""},
     [](FakeScpiInstrument& instrument) {
         // The key is the name of the instrument's method, the value an error code and a detail.
         // With this one failing, "FREQ:CENT?;SPAN?" answers the span alone, which shows that such
         // an error does not stop the rest of the line.
         instrument.failures["centerHz"] = {-240, "the analyzer does not answer"};
         // An empty detail leaves out the semicolon too: the entry is just -222,"Data out of
         // range". The call is still listed in `calls`, since the fake was asked before it failed.
         // *ESR? then reads 16, the execution error bit, for this error and the one before.
         instrument.failures["setSpanHz"] = {-222, ""};
         // The quotes in the detail have to come back doubled, or a client would take the first of
         // them for the end of the string.
         instrument.failures["limitName"] = {-230, "no \"line\" yet"};
         // The newline and the 0x7f byte must each come back as a question mark. A raw newline
         // would end the answer early and leave the client reading the rest as another answer.
         instrument.failures["trace"] = {-240, "port\nclosed\x7f"};
         // A failure with code 0 must not look like "No error" in the queue, which would make
         // drainErrors stop early. It is expected as -240 with the detail "no reason given".
         instrument.failures["rbwHz"] = {0, ""};
         // *OPC? waits for the sweep before it answers, so when the wait fails the client gets no
         // "1", only the queued error.
         instrument.failures["waitForSweep"] = {-240, "the analyzer does not answer"};
     }},
    {"TheErrorQueueAndTheStatusBytes",
     {{"SYST:ERR?", "0,\"No error\"\n"}, {"*ESR?;*STB?", "0;0\n"}, {"FOO", ""}, {"*STB?", "36\n"},
      {"*ESR?;*ESR?", "32;0\n"}, {"*STB?", "4\n"}, {":SYSTEM:ERROR:NEXT?", "-113,\"Undefined header;FOO\"\n"},
      {"*STB?", "0\n"}, {"FREQ:SPAN 1 DBM", ""}, {"*CLS;*STB?;*ESR?;SYST:ERR?", "0;0;0,\"No error\"\n"}},
     {}, {}},
    {"ResetKeepsTheErrorQueue",
     {{"FOO", ""}, {"*RST", ""}, {"*ESR?", "32\n"}},
     {"reset()"},
     {"-113,\"Undefined header;FOO\""}},
    {"UnknownCommonCommands",
     {{"*TST?", ""}, {"*IDN", ""}},
     {},
     {"-113,\"Undefined header;*TST?\"", "-113,\"Undefined header;*IDN\""}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, ScpiSessionLines, ::testing::ValuesIn(kSessionCases),
                         [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

TEST(ScpiSession, AFullQueueKeepsItsOldestErrorsAndEndsInAQueueOverflow) {
    FakeScpiInstrument instrument;
    ScpiSession session(instrument, "");
    for (int i = 1; i <= 12; ++i) session.execute("FOO" + std::string(1, static_cast<char>('A' + i - 1)));
    // The register holds one bit per kind of error, not a count: 32 for the command errors and 8
    // for the overflow make 40.
    EXPECT_EQ(session.execute("*ESR?"), "40\n") << "a command error, and the overflow's device-dependent error";
    const std::vector<std::string> expected {"-113,\"Undefined header;FOOA\"", "-113,\"Undefined header;FOOB\"",
                                             "-113,\"Undefined header;FOOC\"", "-113,\"Undefined header;FOOD\"",
                                             "-113,\"Undefined header;FOOE\"", "-113,\"Undefined header;FOOF\"",
                                             "-113,\"Undefined header;FOOG\"", "-113,\"Undefined header;FOOH\"",
                                             "-113,\"Undefined header;FOOI\"", "-350,\"Queue overflow\""};
    // The overflow entry comes last, so a client that reads in order learns where the gap begins.
    EXPECT_EQ(drainErrors(session), expected);
    // With room again, errors are queued as before.
    session.execute("BAR");
    // The errors lost in the overflow do not turn up later; BAR is the only entry.
    EXPECT_EQ(drainErrors(session), (std::vector<std::string> {"-113,\"Undefined header;BAR\""}));
}

TEST(ScpiSession, ALineTooLongIsTooMuchDataAndTheSessionGoesOn) {
    FakeScpiInstrument instrument;
    ScpiSession session(instrument, "");
    // Called directly here; in use it takes the place of execute() for a line over the limit, so
    // the session never sees the line's text.
    session.lineTooLong();
    // 36 is 4 for a queue that is not empty plus 32 for an event recorded in the status register
    // that *ESR? reads. Asking for it clears neither.
    EXPECT_EQ(session.execute("*STB?"), "36\n");
    // Without a leading colon SYST:ERR? is looked up below FREQ, where it does not exist. So there
    // is no answer and a second error is queued, but the centre frequency before it is still set.
    EXPECT_EQ(session.execute("FREQ:CENT 1e6;SYST:ERR?"), "");
    // The oldest entry comes out first, so this is the error of the long line and not the
    // undefined header queued after it.
    EXPECT_EQ(session.execute(":SYST:ERR?"), "-223,\"Too much data;a line longer than 65536 bytes\"\n");
    EXPECT_EQ(instrument.calls, (std::vector<std::string> {"setCenterHz(1000000)"}));
}

TEST(ScpiSession, AnErrorsDetailIsCutSoThatItsEntryStaysWithin255Characters) {
    FakeScpiInstrument instrument;
    ScpiSession session(instrument, "");
    // 70003 characters, more than the server would pass on as one line; execute() is called
    // directly and has to cope by itself.
    const std::string header = "FOO" + std::string(70000, 'X');
    session.execute(header);
    const std::string entry = session.execute(":SYST:ERR?");
    // 255 characters for the entry and one for the newline. The table shows the cut as well: the
    // number of 451 digits appears in its error as a 1 and 199 zeros.
    EXPECT_LE(entry.size(), 256u);
    // These 28 characters are the code, the error's text and the start of the header, so the cut
    // takes nothing from the front.
    EXPECT_EQ(entry.substr(0, 28), "-113,\"Undefined header;FOOXX");
    // The cut falls inside the detail, and the closing quote and the newline follow it, so the
    // entry remains a complete string for the client.
    EXPECT_EQ(entry.substr(entry.size() - 3), "X\"\n");
}

TEST(ScpiSession, NumbersReadAndAnswerWithAPointUnderADecimalCommaLocale) {
    // Set before the session is made, so that its construction runs under this locale as well.
    rvatest::CommaLocale comma;
    // Without a locale that uses a decimal comma the checks below would pass without testing
    // anything, so the test stops here.
    ASSERT_EQ(comma.error(), "");
    FakeScpiInstrument instrument;
    ScpiSession session(instrument, "");
    // Covers both directions. Locale-dependent reading would stop at the point and take 433 for
    // 433.92; locale-dependent writing would give -62,578125, and its comma would look like the
    // separator between two trace points.
    EXPECT_EQ(session.execute("FREQ:CENT 433.92 MHZ;CENT?;:TRAC? TRACE1"), "433920000;-30,-62.578125,1.5\n");
    // Confirms that the number and its unit were read in full, with no error queued on the way.
    EXPECT_EQ(session.execute(":SYST:ERR?"), "0,\"No error\"\n");
}

}  // namespace scpi_session_test
