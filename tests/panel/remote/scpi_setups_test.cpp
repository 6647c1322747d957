// Setups as files of SCPI commands: the text that recreates the settings,
// storing and loading it by name in the setups folder, and running a
// setup's lines.
#include "fake_scpi_instrument.h"
#include "scpi_session.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using rva::remote::ScpiSession;
using rvatest::FakeScpiInstrument;

namespace scpi_setups_test {

// Setups make a round trip here: setupText asks an instrument for its settings and turns them into
// command lines, :MMEM:STOR:STAT keeps that text as a .scpi file in the session's folder, and
// :MMEM:LOAD:STAT runs the file's lines on an instrument. The fake instrument refuses what a test
// plants in `failures` and lists the setters that reached it in `calls`. A failed set command
// still answers with an empty string, so the tests drain the session's error queue through
// errors() to see the failure; runSetup returns its error as text instead.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode lets a test's \r\n reach the disk unchanged on any platform. The temporary stream
// closes at the end of the statement, so the text is on file before the next line reads it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The iterator's order is unspecified, so a comparison with more than one expected name would need
// sorting first. A folder that does not exist throws.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

class ScpiSetups : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running; with an empty path, folder()
    // would be /setups at the root of the file system.
    void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

    // Only the path, nothing is created: storing has to make the folder itself, and tests that
    // plant files call create_directories first.
    std::string folder() const { return temp_.path() + "/setups"; }
    // The error queue of `session`, the oldest first.
    static std::vector<std::string> errors(ScpiSession& session) {
        std::vector<std::string> entries;
        // Each query takes one entry off the queue, so a second call sees only newer errors. The
        // bound ends the loop even if "No error" never comes.
        for (int i = 0; i < 12; ++i) {
            std::string entry = session.execute(":SYST:ERR?");
            if (entry == "0,\"No error\"\n") break;
            // Drops the newline that ends the answer, so that expected entries can be written
            // without it.
            entry.pop_back();
            entries.push_back(entry);
        }
        return entries;
    }

    rvatest::TempFolder temp_;
};

// What the fake's starting values come to. Limits without a name get no NAME line, and markers
// that are off get no X line.
const char* const kDefaultSetup =
    "# RVA-236 setup\n"
    ":SENS:FREQ:CENT 80000000\n"
    ":SENS:FREQ:SPAN 10000000\n"
    ":DISP:WIND:TRAC:Y:SCAL:RLEV -30\n"
    ":SENS:BAND:RES 3000\n"
    ":SENS:AVER:STAT OFF\n"
    ":SENS:AVER:COUN 10\n"
    ":CALC:MARK1:STAT OFF\n"
    ":CALC:MARK2:STAT OFF\n"
    ":CALC:MARK3:STAT OFF\n"
    ":CALC:MARK4:STAT OFF\n"
    ":CALC:MARK5:STAT OFF\n"
    ":CALC:LIM1:STAT OFF\n"
    ":CALC:LIM2:STAT OFF\n"
    ":INST:SEL SA\n"
    ":OUTP:STAT OFF\n"
    ":SOUR:POW:LEV 0\n"
    ":SOUR:FREQ:OFFS 0\n"
    ":SENS:CHP:FREQ 80000000\n"
    ":SENS:CHP:BAND 1000000\n"
    ":SENS:OBW:PERC 99\n"
    ":SENS:NDB:NDB 3\n";

TEST_F(ScpiSetups, TheTextOfTheSettingsAsTheControlPanelTakesThem) {
    FakeScpiInstrument instrument;
    EXPECT_EQ(rva::remote::setupText(instrument), kDefaultSetup);
}

TEST_F(ScpiSetups, ASettingWhoseQueryFailsIsLeftOut) {
    FakeScpiInstrument instrument;
    instrument.failures["spanHz"] = {-240, "no answer"};
    // Takes no line away: the markers are off, so the default text holds no frequency for them
    // either.
    instrument.failures["markerHz"] = {-230, ""};
    instrument.failures["averageCount"] = {-240, ""};
    instrument.failures["mode"] = {-240, ""};
    // Indexed by the limit's number, so this is LIM2. Its NAME line must survive the failing
    // `limit` query below, which costs both limits their STAT line: name and state are left out
    // independently.
    instrument.limitNames[2] = "mask";
    instrument.failures["limit"] = {-240, ""};
    EXPECT_EQ(rva::remote::setupText(instrument),
              "# RVA-236 setup\n"
              ":SENS:FREQ:CENT 80000000\n"
              ":DISP:WIND:TRAC:Y:SCAL:RLEV -30\n"
              ":SENS:BAND:RES 3000\n"
              ":SENS:AVER:STAT OFF\n"
              ":CALC:MARK1:STAT OFF\n"
              ":CALC:MARK2:STAT OFF\n"
              ":CALC:MARK3:STAT OFF\n"
              ":CALC:MARK4:STAT OFF\n"
              ":CALC:MARK5:STAT OFF\n"
              ":CALC:LIM2:NAME \"mask\"\n"
              ":OUTP:STAT OFF\n"
              ":SOUR:POW:LEV 0\n"
              ":SOUR:FREQ:OFFS 0\n"
              ":SENS:CHP:FREQ 80000000\n"
              ":SENS:CHP:BAND 1000000\n"
              ":SENS:OBW:PERC 99\n"
              ":SENS:NDB:NDB 3\n");
}

TEST_F(ScpiSetups, ASetupStoredByNameAndLoadedIntoAnotherInstrumentSetsTheSameValues) {
    FakeScpiInstrument first;
    ScpiSession client(first, folder());
    // Settings with fractions and quotes, which must read back exactly.
    const char* const commands[] = {
        ":FREQ:CENT 433.92MHZ;SPAN 2MHZ",
        ":DISP:TRAC:Y:RLEV -62.578125",
        ":BAND 30KHZ",
        ":AVER ON;AVER:COUN 16",
        ":CALC:MARK2 ON;MARK2:X 433.9123456789MHZ",
        ":CALC:LIM1:NAME 'mask \"A\"';STAT ON",
        ":INST TG;:OUTP ON;:SOUR:POW -12.5;:SOUR:FREQ:OFFS 1KHZ",
        ":CHP:FREQ 433.92MHZ;BAND 25KHZ;:OBW:PERC 99.5;:NDB:NDB 6",
    };
    // An empty answer proves only that nothing was queried; the check of the error queue below
    // shows that the commands were accepted.
    for (const char* command : commands) EXPECT_EQ(client.execute(command), "") << command;
    EXPECT_EQ(client.execute(":MMEM:STOR:STAT \"bench\""), "");
    EXPECT_EQ(errors(client), std::vector<std::string> {});
    EXPECT_EQ(folderNames(folder()), std::vector<std::string> {"bench.scpi"});
    const std::string stored = fileText(folder() + "/bench.scpi");
    EXPECT_NE(stored.find(":SENS:FREQ:CENT 433920000\n:SENS:FREQ:SPAN 2000000\n"), std::string::npos) << stored;
    // A quote inside a quoted string is doubled: the name mask "A" is stored as "mask ""A""", and
    // loading must turn it back.
    EXPECT_NE(stored.find(":CALC:LIM1:NAME \"mask \"\"A\"\"\"\n"), std::string::npos) << stored;

    FakeScpiInstrument second;
    ScpiSession other(second, folder());
    // The long header and single quotes must reach the same file as the short header and double
    // quotes used for storing.
    EXPECT_EQ(other.execute(":MMEMORY:LOAD:STATE 'bench'"), "");
    EXPECT_EQ(errors(other), std::vector<std::string> {});
    // The order is that of the stored lines. Marker 2 is switched on before its frequency is set,
    // the markers that are off get no frequency, and the unnamed limit 2 gets no setLimitName.
    const std::vector<std::string> expected {
        "setCenterHz(433920000)",
        "setSpanHz(2000000)",
        "setRefLevelDbm(-62.578125)",
        "setRbwHz(30000)",
        "setAveraging(1)",
        "setAverageCount(16)",
        "setMarker(1,0)",
        "setMarker(2,1)",
        "setMarkerHz(2,433912345.6789)",
        "setMarker(3,0)",
        "setMarker(4,0)",
        "setMarker(5,0)",
        "setLimitName(1,\"mask \"A\"\")",
        "setLimit(1,1)",
        "setLimit(2,0)",
        "setMode(TG)",
        "setOutput(1)",
        "setSourceLevelDbm(-12.5)",
        "setSourceOffsetHz(1000)",
        "setChannelCenterHz(433920000)",
        "setChannelWidthHz(25000)",
        "setObwPercent(99.5)",
        "setNdb(6)",
    };
    EXPECT_EQ(second.calls, expected);
    // Closes the circle: text made from the loaded values equals the file byte for byte, so no
    // digit or quote was lost on the way.
    EXPECT_EQ(rva::remote::setupText(second), stored);
}

TEST_F(ScpiSetups, StoringAgainReplacesTheSetup) {
    FakeScpiInstrument instrument;
    ScpiSession client(instrument, folder());
    client.execute(":FREQ:CENT 100MHZ;:MMEM:STOR:STAT 'a'");
    client.execute(":FREQ:CENT 200MHZ;:MMEM:STOR:STAT 'a'");
    EXPECT_EQ(errors(client), std::vector<std::string> {});
    // One entry also means that replacing the file leaves no second file beside it.
    EXPECT_EQ(folderNames(folder()), std::vector<std::string> {"a.scpi"});
    EXPECT_NE(fileText(folder() + "/a.scpi").find(":SENS:FREQ:CENT 200000000\n"), std::string::npos);
}

struct RefusedName {
    std::string name;    // as the client sends it, quotes included
    std::string detail;  // in the error's entry
};

TEST_F(ScpiSetups, ANameThatIsNoPlainFileNameIsRefusedForStoringAndLoading) {
    // The last name is built with its length, 5 bytes with the quotes, because a plain literal
    // would end at the NUL and never test it.
    const RefusedName names[] = {
        {"\"\"", "a setup needs a name"},
        {"'a/b'", "a setup's name holds a folder: a/b"},
        {"'/etc/passwd'", "a setup's name holds a folder: /etc/passwd"},
        {"'..\\up'", "a setup's name holds a folder: ..\\up"},
        {"'.hidden'", "a setup's name begins with a point: .hidden"},
        {"'..'", "a setup's name begins with a point: .."},
        {std::string("'a\0b'", 5), "a setup's name holds a NUL"},
    };
    FakeScpiInstrument instrument;
    ScpiSession client(instrument, folder());
    for (const RefusedName& refused : names) {
        SCOPED_TRACE(refused.name);
        // Loading must give the same -224 as storing. The name is therefore judged before any file
        // is looked for, or a missing file would answer -256.
        for (const char* command : {":MMEM:STOR:STAT ", ":MMEM:LOAD:STAT "}) {
            EXPECT_EQ(client.execute(command + refused.name), "");
            EXPECT_EQ(errors(client),
                      std::vector<std::string> {"-224,\"Illegal parameter value;" + refused.detail + "\""});
        }
    }
    // Refused stores must not even create the setups folder, and nothing may have landed beside
    // it.
    EXPECT_FALSE(std::filesystem::exists(folder()));
    EXPECT_EQ(folderNames(temp_.path()), std::vector<std::string> {});
}

TEST_F(ScpiSetups, LoadingStopsAtTheFirstLineThatFailsAndNamesIt) {
    std::filesystem::create_directories(folder());
    writeText(folder() + "/mine.scpi",
              "# mine\n"
              "\n"
              ":SENS:FREQ:CENT 1e6\r\n"
              "   # an indented comment\n"
              ":SENS:FREQ:SPAN 2e9\n"
              ":SENS:BAND 3e3\n");
    FakeScpiInstrument instrument;
    instrument.failures["setSpanHz"] = {-222, "beyond 1150 MHz"};
    ScpiSession client(instrument, folder());
    // The failed load neither undoes the centre already set nor ends the client's message: the
    // query after it still answers 1000000.
    EXPECT_EQ(client.execute(":MMEM:LOAD:STAT 'mine';:FREQ:CENT?"), "1000000\n");
    EXPECT_EQ(errors(client), std::vector<std::string> {"-222,\"Data out of range;line 5: beyond 1150 MHz\""});
    EXPECT_EQ(instrument.calls, (std::vector<std::string> {"setCenterHz(1000000)", "setSpanHz(2000000000)"}));
}

TEST_F(ScpiSetups, LoadingASetupThatIsNotThereOrNoFileSaysWhereAndWhy) {
    // A folder bearing a setup's file name exists but cannot be read as a file, which gives -250
    // rather than the -256 of a missing one.
    std::filesystem::create_directories(folder() + "/dir.scpi");
    FakeScpiInstrument instrument;
    ScpiSession client(instrument, folder());
    client.execute(":MMEM:LOAD:STAT 'none'");
    client.execute(":MMEM:LOAD:STAT 'dir'");
    EXPECT_EQ(errors(client), (std::vector<std::string> {
                                  "-256,\"File name not found;" + folder() + "/none.scpi: No such file or directory\"",
                                  "-250,\"Mass storage error;" + folder() + "/dir.scpi: Is a directory\""}));
    EXPECT_EQ(instrument.calls, std::vector<std::string> {});
}

TEST_F(ScpiSetups, AStoreThatCannotBeWrittenSaysWhereAndWhy) {
    std::filesystem::create_directories(folder() + "/dir.scpi");
    // A plain file where the path needs a folder, so that /file/setups cannot be created.
    writeText(temp_.path() + "/file", "");
    FakeScpiInstrument instrument;
    ScpiSession client(instrument, folder());
    client.execute(":MMEM:STOR:STAT 'dir'");
    // The second session has an error queue of its own, which is why the two are read separately
    // below.
    ScpiSession blocked(instrument, temp_.path() + "/file/setups");
    blocked.execute(":MMEM:STOR:STAT 'x'");
    const std::vector<std::string> stored = errors(client);
    ASSERT_EQ(stored.size(), 1u);
    // rfind from position 0 tests for a prefix; the system's reason after the path is left open
    // here.
    EXPECT_EQ(stored[0].rfind("-250,\"Mass storage error;" + folder() + "/dir.scpi: ", 0), 0u) << stored[0];
    const std::vector<std::string> made = errors(blocked);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], "-250,\"Mass storage error;" + temp_.path() + "/file/setups: Not a directory\"");
    EXPECT_TRUE(std::filesystem::is_directory(folder() + "/dir.scpi"));
}

TEST_F(ScpiSetups, ASetupThatLoadsItselfEnds) {
    std::filesystem::create_directories(folder());
    writeText(folder() + "/loop.scpi", ":MMEM:LOAD:STAT \"loop\"\n:FREQ:CENT 1\n");
    FakeScpiInstrument instrument;
    ScpiSession client(instrument, folder());
    client.execute(":MMEM:LOAD:STAT 'loop'");
    std::string nested;
    for (int i = 0; i < 8; ++i) nested += "line 1: ";
    EXPECT_EQ(errors(client),
              std::vector<std::string> {"-221,\"Settings conflict;" + nested + "setups nested more than 8 deep\""});
    EXPECT_EQ(instrument.calls, std::vector<std::string> {});
}

// An empty `result` stands for a run without failure; `calls` are the setters expected up to and
// including a refused one.
struct SetupRun {
    const char* text;
    const char* result;
    std::vector<std::string> calls;
    bool spanRefused = false;  // the instrument refuses every span with -222
};

TEST_F(ScpiSetups, RunningASetupsLinesReportsTheFirstThatFails) {
    // The line number stands before the whole error here, where a load puts it inside the quoted
    // detail. An error without detail has no semicolon, as with the refused span.
    const SetupRun runs[] = {
        {"", "", {}},
        {"# only a comment\n\n   \n", "", {}},
        {":FREQ:CENT 1\nFREQ:SPAN 2", "", {"setCenterHz(1)", "setSpanHz(2)"}},
        {"# c\n\n:FREQ:CENT 1\nFOO\n:FREQ:SPAN 1\n", "line 4: -113,\"Undefined header;FOO\"", {"setCenterHz(1)"}},
        // Each line a message of its own: the path does not carry over.
        {":FREQ:CENT 1\nSPAN 2\n", "line 2: -113,\"Undefined header;SPAN\"", {"setCenterHz(1)"}},
        {"\r\n:FREQ:CENT 1 DBM\r\n", "line 2: -131,\"Invalid suffix;DBM\"", {}},
        {":FREQ:SPAN 5\n:FREQ:CENT 1\n", "line 1: -222,\"Data out of range\"", {"setSpanHz(5)"}, true},
    };
    for (const SetupRun& run : runs) {
        SCOPED_TRACE(run.text);
        FakeScpiInstrument instrument;
        if (run.spanRefused) instrument.failures["setSpanHz"] = {-222, ""};
        EXPECT_EQ(rva::remote::runSetup(instrument, run.text, folder()), run.result);
        EXPECT_EQ(instrument.calls, run.calls);
    }
}

TEST_F(ScpiSetups, ASetupLineTooLongIsTooMuchData) {
    FakeScpiInstrument instrument;
    // The second line has 11 + 70000 = 70011 bytes, beyond the 65536 allowed. The first still
    // takes effect, so the length is not checked for the whole text beforehand.
    const std::string text = ":FREQ:CENT 1\n:FREQ:CENT " + std::string(70000, '1') + "\n";
    EXPECT_EQ(rva::remote::runSetup(instrument, text, folder()),
              "line 2: -223,\"Too much data;a line longer than 65536 bytes\"");
    EXPECT_EQ(instrument.calls, std::vector<std::string> {"setCenterHz(1)"});
}

}  // namespace scpi_setups_test
