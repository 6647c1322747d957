// The shared library as the program and other tools see it: loaded by
// name, opening port 1 by itself, exporting exactly the analyzer functions.
#include "pty_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

using namespace rvatest;

namespace {

// Six functions are listed in two spellings, so 23 functions make 29 names. A change to the
// library's exports has to be made here and in the literal count the test asserts.
const std::set<std::string> kExports = {
    "CHANGECOMPORT",  "ChangeComPort",  "MARKERTOPEAK",
    "MARKERTOCENTER", "GETMARKERLEVEL", "STARTTG",
    "EXITTG",         "NORMALIZETG",    "TGONOFF",
    "TGLEVEL",        "TGOFFSET",       "EXTREF",
    "SWVERSION",      "FPGAVERSION",    "ECHOOFF",
    "ECHOON",         "SETSPAN",        "SetSpan",
    "SETRBW",         "SetRBW",         "SETREFLVL",
    "SetReflvl",      "SETFREQ",        "SetFreq",
    "GETSERIALNUM",   "GetSerialNum",   "GETANALYZERTRACEDATA",
    "STARTSTREAMING", "STOPSTREAMING",
};

// name -> address of every defined dynamic symbol of the library.
std::map<std::string, std::string> definedDynamicSymbols() {
    // -D reads the dynamic symbol table, the one dlsym searches. --defined-only drops what the
    // library merely imports, such as C library functions, which would otherwise break the exact
    // comparison with kExports.
    const std::string command = std::string("nm -D --defined-only ") + RVA236_LIBRARY_PATH;
    std::map<std::string, std::string> symbols;
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty map does not pass unnoticed: the count assertion in the test stops on it.
    if (pipe == nullptr) return symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // nm prints address, type and name; a line with fewer than three fields is skipped. The
        // address stays text, since it is only compared for equality.
        if (fields >> address >> type >> name) symbols[name] = address;
    }
    ::pclose(pipe);
    return symbols;
}

TEST(SharedLibrary, ExportsExactlyTheAnalyzerFunctions) {
    const auto symbols = definedDynamicSymbols();
    std::set<std::string> names;
    for (const auto& [name, address] : symbols) names.insert(name);
    ASSERT_EQ(names.size(), 29u);
    EXPECT_EQ(names, kExports);
    // The mixed-case names are the same entry points, not copies.
    const std::pair<const char*, const char*> aliases[] = {
        {"SetFreq", "SETFREQ"},     {"SetSpan", "SETSPAN"},           {"SetRBW", "SETRBW"},
        {"SetReflvl", "SETREFLVL"}, {"GetSerialNum", "GETSERIALNUM"}, {"ChangeComPort", "CHANGECOMPORT"},
    };
    for (const auto& [alias, name] : aliases) {
        // Both names must be present before the lookups below, because at() throws on a missing
        // key.
        ASSERT_TRUE(symbols.count(alias) && symbols.count(name)) << alias;
        EXPECT_EQ(symbols.at(alias), symbols.at(name)) << alias;
    }
}

// Probes the port by trying to lock it. flock() locks belong to the open file description, so this
// second open conflicts with the library's lock even within one process. Closing the descriptor
// drops the probe's own lock. A device that cannot be opened also counts as not free.
bool portIsFree(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The variable has to be set before dlopen(), because the port is opened during loading. The peer
// answers the query byte with five digits, which come back as the number 23610.
TEST(SharedLibrary, LoadOpensPortOneAndUnloadClosesIt) {
    PtyPeer peer;
    peer.serve([](std::uint8_t byte, PtyPeer& p) {
        if (byte == 0x6A) p.send("23610");
    });
    ::setenv("RVA236_COM1", peer.devicePath().c_str(), 1);
    // Baseline: without it, the busy port seen after loading could have been busy all along.
    ASSERT_TRUE(portIsFree(peer.devicePath()));

    void* library = ::dlopen(RVA236_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    EXPECT_FALSE(portIsFree(peer.devicePath())) << "loading opens port 1";
    using Query = int32_t (*)();
    auto getSerial = reinterpret_cast<Query>(::dlsym(library, "GetSerialNum"));
    ASSERT_NE(getSerial, nullptr);
    EXPECT_EQ(getSerial(), 23610) << "no CHANGECOMPORT needed after loading";
    // getSerial points into the library and must not be called after this.
    ASSERT_EQ(::dlclose(library), 0);
    EXPECT_TRUE(portIsFree(peer.devicePath())) << "unloading closes the port";
    ::unsetenv("RVA236_COM1");
}

// A port that cannot be opened must not make loading fail. The functions stay callable and report
// the missing port through their return values: 999999 for the serial number, 0 for the setting.
TEST(SharedLibrary, LoadsWithoutAnyPort) {
    ::setenv("RVA236_COM1", "/nonexistent/ttyRVA", 1);
    void* library = ::dlopen(RVA236_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using Query = int32_t (*)();
    using Setting = int32_t (*)(int32_t);
    auto getSerial = reinterpret_cast<Query>(::dlsym(library, "GETSERIALNUM"));
    auto setRbw = reinterpret_cast<Setting>(::dlsym(library, "SETRBW"));
    ASSERT_TRUE(getSerial && setRbw);
    EXPECT_EQ(getSerial(), 999999);
    EXPECT_EQ(setRbw(1), 0);
    ::dlclose(library);
    ::unsetenv("RVA236_COM1");
}

}  // namespace
