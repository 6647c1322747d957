// Loading the library: from the program's folder, at the first call, with
// one report when the file or one of its functions is missing.
#include "library_binding.h"

#include "fake_library.h"
#include "instrument_facade.h"
#include "manual_dispatcher.h"
#include "rva236.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace rva::panel;
using rvatest::FakeLibrary;

namespace {

namespace fs = std::filesystem;

// An empty folder of its own, removed afterwards.
class EmptyFolder {
public:
    EmptyFolder() {
        std::string pattern = (fs::temp_directory_path() / "rva-facade-XXXXXX").string();
        // mkdtemp writes the name it chose over the six X characters, so it needs a writable
        // buffer, and `pattern` holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~EmptyFolder() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every entry point but GETANALYZERTRACEDATA, by name.
const std::pair<const char*, std::function<std::int32_t(LibraryBinding&)>> kPlainCalls[] = {
    {"CHANGECOMPORT", [](LibraryBinding& b) { return b.CHANGECOMPORT(1); }},
    {"MARKERTOPEAK", [](LibraryBinding& b) { return b.MARKERTOPEAK(); }},
    {"MARKERTOCENTER", [](LibraryBinding& b) { return b.MARKERTOCENTER(); }},
    {"STARTTG", [](LibraryBinding& b) { return b.STARTTG(); }},
    {"EXITTG", [](LibraryBinding& b) { return b.EXITTG(); }},
    {"NORMALIZETG", [](LibraryBinding& b) { return b.NORMALIZETG(); }},
    {"TGONOFF", [](LibraryBinding& b) { return b.TGONOFF(1); }},
    {"EXTREF", [](LibraryBinding& b) { return b.EXTREF(1); }},
    {"ECHOOFF", [](LibraryBinding& b) { return b.ECHOOFF(); }},
    {"ECHOON", [](LibraryBinding& b) { return b.ECHOON(); }},
    {"TGLEVEL", [](LibraryBinding& b) { return b.TGLEVEL(-10); }},
    {"TGOFFSET", [](LibraryBinding& b) { return b.TGOFFSET(5); }},
    {"GETMARKERLEVEL", [](LibraryBinding& b) { return b.GETMARKERLEVEL(1); }},
    {"SWVERSION", [](LibraryBinding& b) { return b.SWVERSION(); }},
    {"FPGAVERSION", [](LibraryBinding& b) { return b.FPGAVERSION(); }},
    {"SETSPAN", [](LibraryBinding& b) { return b.SETSPAN(1); }},
    {"SETRBW", [](LibraryBinding& b) { return b.SETRBW(1); }},
    {"SETREFLVL", [](LibraryBinding& b) { return b.SETREFLVL(1); }},
    {"SETFREQ", [](LibraryBinding& b) { return b.SETFREQ(80000); }},
    {"GETSERIALNUM", [](LibraryBinding& b) { return b.GETSERIALNUM(); }},
    {"STARTSTREAMING", [](LibraryBinding& b) { return b.STARTSTREAMING(); }},
    {"STOPSTREAMING", [](LibraryBinding& b) { return b.STOPSTREAMING(); }},
};

TEST(LibraryBinding, LooksInTheProgramsOwnFolder) {
    // Compares the folders themselves and not their spelling, since the build may name the same
    // folder through a link.
    EXPECT_TRUE(fs::equivalent(programFolder(), TEST_PROGRAM_DIR)) << programFolder();
    LibraryBinding binding;
    // The folder as the system names the running program's: without links.
    EXPECT_EQ(binding.libraryPath(), fs::canonical(TEST_PROGRAM_DIR).string() + "/librva236.so");
}

TEST(LibraryBinding, EveryEntryPointReachesTheLibraryByItsName) {
    FakeLibrary fake {FAKE_RVA236_DIR};
    std::vector<std::string> reports;
    LibraryBinding binding {FAKE_RVA236_DIR, [&](const std::string& m) { reports.push_back(m); }};
    EXPECT_TRUE(binding.load());
    // Covers the pairing of names and functions: two entry points with the same signature, such as
    // SETSPAN and SETRBW, could be swapped without the compiler noticing.
    for (const auto& [name, call] : kPlainCalls) {
        fake.reset();
        fake.setSerial(4711);
        // The fake answers 1 to all of these calls except GETSERIALNUM, which gives the number set
        // above; 4711 differs from the 12345 that reset() restores.
        EXPECT_EQ(call(binding), std::string(name) == "GETSERIALNUM" ? 4711 : 1) << name;
        // The log line begins with the name of the function that really ran, up to the
        // parenthesis. The answer alone would not show a mix-up, as nearly all of them give 1.
        EXPECT_EQ(fake.calls().substr(0, fake.calls().find('(')), name);
    }
    EXPECT_TRUE(reports.empty());
}

TEST(LibraryBinding, AMissingLibraryIsReportedOnceAndCallsGetTheFailureValues) {
    EmptyFolder folder;
    std::vector<std::string> reports;
    LibraryBinding binding {folder.path(), [&](const std::string& m) { reports.push_back(m); }};
    EXPECT_TRUE(reports.empty()) << "nothing is loaded before the first call";

    // The first call tries to load the library, reports the failure and still returns a value. For
    // the serial number that is 999999, the same as for an analyzer that does not answer; the
    // other entry points give 0.
    EXPECT_EQ(binding.GETSERIALNUM(), 999999);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(folder.path() + "/librva236.so"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("No such file"), std::string::npos) << "the system's reason: " << reports[0];

    for (const auto& [name, call] : kPlainCalls) {
        EXPECT_EQ(call(binding), std::string(name) == "GETSERIALNUM" ? 999999 : 0) << name;
    }
    // Allocated with calloc because the fake's GETANALYZERTRACEDATA frees the array it is given
    // and puts a new one in its place. When the library is missing the pointer must stay
    // unchanged, so the test still owns the block and frees it.
    auto* held = static_cast<RvaByteArray*>(std::calloc(1, sizeof(RvaByteArray)));
    RvaByteArray* array = held;
    EXPECT_EQ(binding.GETANALYZERTRACEDATA(&array), 0);
    EXPECT_EQ(array, held) << "the array is left as it is";
    std::free(held);
    // Asking again gives the same failure without a second report, so a caller may repeat load()
    // freely.
    EXPECT_FALSE(binding.load());
    EXPECT_EQ(reports.size(), 1u) << "reported once";

    // The program goes on: the facade sees a silent analyzer.
    Trace traceData;
    // A level of 6 in every point shows which ones the failed fetch writes: point 0 becomes 0,
    // while point 499, which is never decoded, keeps its 6.
    traceData.fill(6);
    ManualDispatcher gui;
    InlineLink link {binding, gui};
    InstrumentFacade facade {link, traceData, gui};
    EXPECT_EQ(runToEnd(gui, facade.SerialNumberText()), "999999");
    runToEnd(gui, facade.AcquireTrace(1));
    EXPECT_EQ(traceData[0], 0);
    EXPECT_EQ(traceData[499], 6);
    EXPECT_EQ(facade.lastFetch(), FetchOutcome::Failed);
    EXPECT_EQ(reports.size(), 1u);
}

TEST(LibraryBinding, AMissingEntryPointIsReportedOnceByNameAndTheRestWorks) {
    FakeLibrary fake {FAKE_RVA236_INCOMPLETE_DIR};
    std::vector<std::string> reports;
    LibraryBinding binding {FAKE_RVA236_INCOMPLETE_DIR, [&](const std::string& m) { reports.push_back(m); }};

    // SETFREQ itself is there and works, yet the report comes with this call: the first call looks
    // up all the entry points, not only its own.
    EXPECT_EQ(binding.SETFREQ(80000), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("STOPSTREAMING"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(FAKE_RVA236_INCOMPLETE_DIR "/librva236.so"), std::string::npos) << reports[0];
    // Makes sure that the report names just the missing function and not the similar one that was
    // found.
    EXPECT_EQ(reports[0].find("STARTSTREAMING"), std::string::npos) << reports[0];

    // The missing function gives the failure value 0 and never reaches the library, which is why
    // the log at the end has no line for it.
    EXPECT_EQ(binding.STOPSTREAMING(), 0);
    EXPECT_EQ(binding.STARTSTREAMING(), 1);
    // False means that the library is incomplete, not that it is unusable: the calls above went
    // through.
    EXPECT_FALSE(binding.load());
    EXPECT_EQ(reports.size(), 1u) << "reported once";
    EXPECT_EQ(fake.calls(), "SETFREQ(80000)\nSTARTSTREAMING()\n");
}

}  // namespace
