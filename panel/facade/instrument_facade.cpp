#include "instrument_facade.h"

#include "rva236.h"
#include "text_rules.h"
#include "trace_frame.h"
#include "value_tables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace rva::panel {

struct InstrumentFacade::ArraySlot {
    RvaByteArray* array = nullptr;
    // The bytes of the frame fetched last, kept on the link thread.
    std::vector<std::uint8_t> lastFetched;
    ArraySlot() = default;
    ArraySlot(const ArraySlot&) = delete;
    ArraySlot& operator=(const ArraySlot&) = delete;
    ~ArraySlot() { std::free(array); }
};

namespace {

// One library call whose result the caller does not look at. Callers pass
// a named Send, never a lambda written into the co_await (see task.h).
using Send = std::function<std::int32_t(LibraryBinding&)>;

Task<> send(LinkExecutor& link, Send fn) {
    LinkCall<std::int32_t> call(link, std::move(fn));
    co_await call;
}

// One GETANALYZERTRACEDATA on the link: the library replaces the array it
// handed over before, and the bytes are copied out for the GUI thread.
InstrumentFacade::Fetched fetchOne(LibraryBinding& lib, RvaByteArray*& array) {
    InstrumentFacade::Fetched out;
    out.result = lib.GETANALYZERTRACEDATA(&array);
    if (array != nullptr && array->data != nullptr && array->count > 0)
        out.bytes.assign(array->data, array->data + static_cast<std::size_t>(array->count));
    return out;
}

bool allZero(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::uint32_t monotonicMs32() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

InstrumentFacade::InstrumentFacade(LinkExecutor& link, Trace& traceData, Dispatcher& gui, MillisecondClock clockMs)
    : link_(link),
      traceData_(traceData),
      gui_(gui),
      clockMs_(std::move(clockMs)),
      array_(std::make_shared<ArraySlot>()) {
    if (!clockMs_) clockMs_ = monotonicMs32;
}

Task<> InstrumentFacade::SetCenterFreq(double centerMHz) {
    const std::int64_t kHz = roundHalfEven(centerMHz * 1000.0);
    const auto sent = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        kHz, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    const Send call = [sent](LibraryBinding& lib) { return lib.SETFREQ(sent); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::SetSpanByName(std::string spanText) {
    const int code = spanCode(spanText).value_or(0);
    const Send call = [code](LibraryBinding& lib) { return lib.SETSPAN(code); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::SetRBWByName(std::string rbwText) {
    const auto code = rbwCode(rbwText);
    if (!code) co_return;
    const Send call = [c = *code](LibraryBinding& lib) { return lib.SETRBW(c); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::SetRefLevel(std::int16_t refLevelDbm) {
    const auto code = refLevelCode(refLevelDbm);
    if (!code) co_return;
    const Send call = [c = *code](LibraryBinding& lib) { return lib.SETREFLVL(c); };
    co_await send(link_, call);
}

Task<bool> InstrumentFacade::SelectComPort(std::int16_t port) {
    LinkCall<std::int32_t> call(link_, [port](LibraryBinding& lib) { return lib.CHANGECOMPORT(port); });
    co_return co_await call == 1;
}

Task<> InstrumentFacade::TGStart() {
    const Send call = [](LibraryBinding& lib) { return lib.STARTTG(); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::TGExit() {
    const Send call = [](LibraryBinding& lib) { return lib.EXITTG(); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::TGOutput(bool on) {
    const Send call = [on](LibraryBinding& lib) { return lib.TGONOFF(on ? 1 : 0); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::TGSetLevel(std::int16_t levelDbm) {
    const Send call = [levelDbm](LibraryBinding& lib) { return lib.TGLEVEL(levelDbm); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::TGSetOffset(std::int16_t offsetKHz) {
    const Send call = [offsetKHz](LibraryBinding& lib) { return lib.TGOFFSET(offsetKHz); };
    co_await send(link_, call);
}

Task<> InstrumentFacade::TGNormalize() {
    const Send call = [](LibraryBinding& lib) { return lib.NORMALIZETG(); };
    co_await send(link_, call);
}

Task<std::string> InstrumentFacade::SerialNumberText() {
    LinkCall<std::int32_t> call(link_, [](LibraryBinding& lib) { return lib.GETSERIALNUM(); });
    const std::int32_t serial = co_await call;
    co_return std::to_string(serial);
}

Task<> InstrumentFacade::AcquireTrace(std::int16_t count) {
    if (count < 1) co_return;
    std::array<double, kTracePoints> sum {};
    for (int sweep = 0; sweep < count; ++sweep) {
        // One sweep is one job on the link: the fetch and, while a frame
        // does not decode, its re-requests, back to back. An analyzer that
        // keeps sending undecodable frames must not hold the acquisition
        // for good; after kMaxRerequests the sweep counts as it stands.
        LinkCall<std::vector<Fetched>> call(link_, [slot = array_](LibraryBinding& lib) {
            std::vector<Fetched> frames;
            Trace scratch {};
            for (int rerequest = 0; rerequest <= kMaxRerequests; ++rerequest) {
                Fetched fetched = fetchOne(lib, slot->array);
                // A silent or unplugged line hands back what the library
                // last received; an all-zero frame is its untouched receive
                // buffer on a line that has never answered.
                fetched.repeated = fetched.result != 0 && (fetched.bytes == slot->lastFetched || allZero(fetched.bytes));
                slot->lastFetched = fetched.bytes;
                frames.push_back(std::move(fetched));
                if (frames.back().bytes.empty() || decodeTrace(frames.back().bytes, scratch)) break;
            }
            // A steady trace (a normalised TG response, a strong carrier)
            // can repeat a frame byte for byte: the serial number tells a
            // live analyzer from a silent line.
            Fetched& last = frames.back();
            if (last.repeated && !allZero(last.bytes)) last.repeated = lib.GETSERIALNUM() == LibraryBinding::kNoSerialNumber;
            return frames;
        });
        std::vector<Fetched> frames = co_await call;
        // Each frame becomes the last frame in turn and is decoded as it
        // came, so that TraceData ends as if each had been fetched alone.
        for (Fetched& fetched : frames) {
            takeFrame(std::move(fetched));
            if (DecodeTrace()) break;
        }
        for (int point = 0; point < kTracePoints; ++point) sum[point] += traceData_[point];
    }
    for (int point = 0; point < kTracePoints; ++point) traceData_[point] = roundToInt16(sum[point] / count);
}

void InstrumentFacade::takeFrame(Fetched fetched) {
    ++fetchesReturned_;
    // The result is not used for decoding: a frame that failed its checksum
    // still holds the first reply, and decoding decides whether it is usable.
    // It only tells whether the analyzer is answering.
    if (fetched.bytes.empty()) {
        lastFetch_ = FetchOutcome::Failed;
        return;
    }
    if (fetched.result == 0) {
        lastFetch_ = FetchOutcome::Failed;
    } else if (fetched.repeated) {
        lastFetch_ = FetchOutcome::Repeated;
    } else {
        lastFetch_ = FetchOutcome::Fresh;
    }
    lastFrame_ = std::move(fetched.bytes);
}

bool InstrumentFacade::DecodeTrace() { return decodeTrace(RawTrace(), traceData_); }

double InstrumentFacade::FrameCenterFreq() const { return frameCenterFreqMHz(RawTrace()); }

std::string InstrumentFacade::FrameSpan() const { return frameSpan(RawTrace()); }

std::int16_t InstrumentFacade::FrameRefLevel() const { return frameRefLevelDbm(RawTrace()); }

std::string InstrumentFacade::FrameRBW() const { return frameRbw(RawTrace()); }

Task<> InstrumentFacade::WaitMs(double ms) {
    constexpr double kWrap = 4294967296.0;  // 2^32
    const std::uint32_t noted = clockMs_();
    for (;;) {
        const std::uint32_t now = clockMs_();
        const double elapsed = now >= noted ? double(now - noted) : kWrap - noted + now;
        // Written as "not below" so that a NaN ends the wait instead of never.
        if (!(elapsed < ms)) co_return;
        const double remaining = std::ceil(ms - elapsed);
        co_await sleepFor(gui_, remaining > 1e9 ? 1000000000 : static_cast<int>(remaining));
    }
}

std::span<const std::uint8_t> InstrumentFacade::RawTrace() const { return lastFrame_; }

}  // namespace rva::panel
