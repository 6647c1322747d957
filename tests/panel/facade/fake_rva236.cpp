// A stand-in for librva236.so in unit tests: exports the library's
// functions as library_entries.h lists them, answers each with success, and
// logs every call with its argument, one line each ("SETFREQ(80000)";
// GETANALYZERTRACEDATA logs no argument). Test hooks, looked up with dlsym
// like the library's own functions:
//   const char* FAKE_CALLS()                  the log so far
//   void FAKE_NOTE(const char* text)          adds a line of the test's own
//   void FAKE_SETFRAME(const uint8_t*, int)   queues a frame (up to 1020
//                                             bytes, the rest 0)
//   void FAKE_SETFRAMERESULT(const uint8_t*, int, int32_t)
//                                             the same with the result
//                                             GETANALYZERTRACEDATA gives
//                                             for it (0: checksum failed)
//   void FAKE_SETSERIAL(int32_t)              GETSERIALNUM's answer
//   void FAKE_SETOPENRESULT(int32_t)          CHANGECOMPORT's answer
//   void FAKE_RESET()                         empty log and queue, serial
//                                             12345, ports open
// GETANALYZERTRACEDATA hands over the queued frames in order; with none
// queued it hands over the last one again (all zero before the first), with
// the result 1, as the real library hands back the last frame of a silent
// line. Built with FAKE_WITHOUT_STOPSTREAMING it lacks STOPSTREAMING.
#include "library_entries.h"
#include "rva236.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kArrayBytes = 1020;

std::string calls;
struct QueuedFrame {
    std::vector<std::uint8_t> bytes;
    std::int32_t result = 1;
};
std::deque<QueuedFrame> frames;
std::vector<std::uint8_t> lastFrame(kArrayBytes, 0);
std::int32_t serialNumber = 12345;
std::int32_t openResult = 1;

// Every exported function: logs its name and argument, then answers.
template <class... Arguments>
std::int32_t answer(std::string_view name, std::tuple<Arguments...> arguments) {
    std::string line = std::string(name) + "(";
    std::apply([&](auto... value) { ((line += std::to_string(value)), ...); }, arguments);
    calls += line + ")\n";
    if (name == "CHANGECOMPORT") return openResult;
    if (name == "GETSERIALNUM") return serialNumber;
    return 1;
}

std::int32_t answer(std::string_view name, std::tuple<RvaByteArray**> arguments) {
    calls += std::string(name) + "()\n";
    RvaByteArray** array = std::get<0>(arguments);
    if (array == nullptr) return 0;
    std::free(*array);
    auto* fresh = static_cast<RvaByteArray*>(std::calloc(1, sizeof(RvaByteArray) + kArrayBytes));
    fresh->lowerBound = 0;
    fresh->count = kArrayBytes;
    fresh->data = reinterpret_cast<uint8_t*>(fresh + 1);
    std::int32_t result = 1;
    if (!frames.empty()) {
        lastFrame = std::move(frames.front().bytes);
        result = frames.front().result;
        frames.pop_front();
    }
    std::memcpy(fresh->data, lastFrame.data(), kArrayBytes);
    *array = fresh;
    return result;
}

void queue(const uint8_t* bytes, int size, std::int32_t result) {
    std::vector<std::uint8_t> frame(kArrayBytes, 0);
    std::copy_n(bytes, std::clamp(size, 0, kArrayBytes), frame.begin());
    frames.push_back({std::move(frame), result});
}

}  // namespace

#ifdef FAKE_WITHOUT_STOPSTREAMING
// Defined under another name, so that the library lacks it.
#define STOPSTREAMING STOPSTREAMING_withheld
#endif

extern "C" {

#define FAKE_ENTRY(name, parameters, arguments, failure) \
    std::int32_t name parameters { return answer(#name, std::make_tuple arguments); }
RVA236_ENTRY_POINTS(FAKE_ENTRY)
#undef FAKE_ENTRY

const char* FAKE_CALLS(void) { return calls.c_str(); }

void FAKE_NOTE(const char* text) { calls += std::string(text) + "\n"; }

void FAKE_SETFRAME(const uint8_t* bytes, int size) { queue(bytes, size, 1); }

void FAKE_SETFRAMERESULT(const uint8_t* bytes, int size, int32_t result) { queue(bytes, size, result); }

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
