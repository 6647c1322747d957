// A stand-in for librva236.so in unit tests: exports the library's 23
// upper-case functions, answers each with success, and logs every call
// with its argument, one line each ("SETFREQ(80000)"). Test hooks, looked
// up with dlsym like the library's own functions:
//   const char* FAKE_CALLS()                  the log so far
//   void FAKE_NOTE(const char* text)          adds a line of the test's own
//   void FAKE_SETFRAME(const uint8_t*, int)   queues a frame (up to 1020
//                                             bytes, the rest 0)
//   void FAKE_SETSERIAL(int32_t)              GETSERIALNUM's answer
//   void FAKE_SETOPENRESULT(int32_t)          CHANGECOMPORT's answer
//   void FAKE_RESET()                         empty log and queue, serial
//                                             12345, ports open
// GETANALYZERTRACEDATA hands over the queued frames in order; with none
// queued it hands over the last one again (all zero before the first), as
// the real library hands back the last frame of a silent line. Built with FAKE_WITHOUT_STOPSTREAMING it lacks STOPSTREAMING.
#include "rva236.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int kArrayBytes = 1020;

std::string calls;
std::deque<std::vector<std::uint8_t>> frames;
std::vector<std::uint8_t> lastFrame(kArrayBytes, 0);
std::int32_t serialNumber = 12345;
std::int32_t openResult = 1;

std::int32_t logged(const char* name) {
    calls += std::string(name) + "()\n";
    return 1;
}

std::int32_t logged(const char* name, std::int32_t argument) {
    calls += std::string(name) + "(" + std::to_string(argument) + ")\n";
    return 1;
}

}  // namespace

extern "C" {

int32_t CHANGECOMPORT(int32_t port) {
    logged("CHANGECOMPORT", port);
    return openResult;
}
int32_t MARKERTOPEAK(void) { return logged("MARKERTOPEAK"); }
int32_t MARKERTOCENTER(void) { return logged("MARKERTOCENTER"); }
int32_t STARTTG(void) { return logged("STARTTG"); }
int32_t EXITTG(void) { return logged("EXITTG"); }
int32_t NORMALIZETG(void) { return logged("NORMALIZETG"); }
int32_t TGONOFF(int32_t on) { return logged("TGONOFF", on); }
int32_t EXTREF(int32_t on) { return logged("EXTREF", on); }
int32_t ECHOOFF(void) { return logged("ECHOOFF"); }
int32_t ECHOON(void) { return logged("ECHOON"); }
int32_t TGLEVEL(int32_t levelDbm) { return logged("TGLEVEL", levelDbm); }
int32_t TGOFFSET(int32_t offsetKHz) { return logged("TGOFFSET", offsetKHz); }
int32_t GETMARKERLEVEL(int32_t marker) { return logged("GETMARKERLEVEL", marker); }
int32_t SWVERSION(void) { return logged("SWVERSION"); }
int32_t FPGAVERSION(void) { return logged("FPGAVERSION"); }
int32_t SETSPAN(int32_t spanCode) { return logged("SETSPAN", spanCode); }
int32_t SETRBW(int32_t rbwCode) { return logged("SETRBW", rbwCode); }
int32_t SETREFLVL(int32_t refLevelCode) { return logged("SETREFLVL", refLevelCode); }
int32_t SETFREQ(int32_t centerKHz) { return logged("SETFREQ", centerKHz); }

int32_t GETSERIALNUM(void) {
    logged("GETSERIALNUM");
    return serialNumber;
}

int32_t GETANALYZERTRACEDATA(RvaByteArray** array) {
    logged("GETANALYZERTRACEDATA");
    if (array == nullptr) return 0;
    std::free(*array);
    auto* fresh = static_cast<RvaByteArray*>(std::calloc(1, sizeof(RvaByteArray) + kArrayBytes));
    fresh->lowerBound = 0;
    fresh->count = kArrayBytes;
    fresh->data = reinterpret_cast<uint8_t*>(fresh + 1);
    if (!frames.empty()) {
        lastFrame = std::move(frames.front());
        frames.pop_front();
    }
    std::memcpy(fresh->data, lastFrame.data(), kArrayBytes);
    *array = fresh;
    return 1;
}

int32_t STARTSTREAMING(void) { return logged("STARTSTREAMING"); }

#ifndef FAKE_WITHOUT_STOPSTREAMING
int32_t STOPSTREAMING(void) { return logged("STOPSTREAMING"); }
#endif

const char* FAKE_CALLS(void) { return calls.c_str(); }

void FAKE_NOTE(const char* text) { calls += std::string(text) + "\n"; }

void FAKE_SETFRAME(const uint8_t* bytes, int size) {
    std::vector<std::uint8_t> frame(kArrayBytes, 0);
    std::copy_n(bytes, std::clamp(size, 0, kArrayBytes), frame.begin());
    frames.push_back(std::move(frame));
}

void FAKE_SETSERIAL(int32_t serial) { serialNumber = serial; }

void FAKE_SETOPENRESULT(int32_t result) { openResult = result; }

void FAKE_RESET(void) {
    calls.clear();
    frames.clear();
    lastFrame.assign(kArrayBytes, 0);
    serialNumber = 12345;
    openResult = 1;
}

}  // extern "C"
