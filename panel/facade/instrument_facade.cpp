#include "instrument_facade.h"

#include "rva236.h"
#include "text_rules.h"
#include "trace_frame.h"
#include "value_tables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>
#include <utility>

namespace rva::panel {

std::uint32_t monotonicMs32() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

InstrumentFacade::InstrumentFacade(LibraryBinding& library, MeasurementState& state, MillisecondClock clockMs,
                                   EventPump processEvents)
    : library_(library), state_(state), clockMs_(std::move(clockMs)), processEvents_(std::move(processEvents)) {
    if (!clockMs_) clockMs_ = monotonicMs32;
    if (!processEvents_) processEvents_ = [] {};
}

InstrumentFacade::~InstrumentFacade() { std::free(rawTrace_); }

void InstrumentFacade::SetCenterFreq(double centerMHz) {
    const std::int64_t kHz = roundHalfEven(centerMHz * 1000.0);
    const std::int64_t sent = std::clamp<std::int64_t>(kHz, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max());
    library_.SETFREQ(static_cast<std::int32_t>(sent));
}

void InstrumentFacade::SetSpanByName(std::string_view spanText) { library_.SETSPAN(spanCode(spanText).value_or(0)); }

void InstrumentFacade::SetRBWByName(std::string_view rbwText) {
    if (const auto code = rbwCode(rbwText)) library_.SETRBW(*code);
}

void InstrumentFacade::SetRefLevel(std::int16_t refLevelDbm) {
    if (const auto code = refLevelCode(refLevelDbm)) library_.SETREFLVL(*code);
}

void InstrumentFacade::SelectComPort(std::int16_t port) { library_.CHANGECOMPORT(port); }

void InstrumentFacade::TGStart() { library_.STARTTG(); }

void InstrumentFacade::TGExit() { library_.EXITTG(); }

void InstrumentFacade::TGOutput(bool on) { library_.TGONOFF(on ? 1 : 0); }

void InstrumentFacade::TGSetLevel(std::int16_t levelDbm) { library_.TGLEVEL(levelDbm); }

void InstrumentFacade::TGSetOffset(std::int16_t offsetKHz) { library_.TGOFFSET(offsetKHz); }

void InstrumentFacade::TGNormalize() { library_.NORMALIZETG(); }

std::string InstrumentFacade::SerialNumberText() { return std::to_string(library_.GETSERIALNUM()); }

void InstrumentFacade::fetchFrame() {
    // The result is not looked at: a frame that failed its checksum still
    // holds the first reply, and decoding decides whether it is usable.
    library_.GETANALYZERTRACEDATA(&rawTrace_);
    processEvents_();
}

void InstrumentFacade::AcquireTrace(std::int16_t count) {
    if (count < 1) return;
    std::array<double, kTracePoints> sum {};
    for (int sweep = 0; sweep < count; ++sweep) {
        fetchFrame();
        // An analyzer that keeps sending undecodable frames must not hold
        // the user interface here for good; the bounded retry keeps the
        // acquisition tick going with a partly updated trace instead.
        for (int rerequest = 0; !DecodeTrace() && rerequest < kMaxRerequests; ++rerequest) fetchFrame();
        for (int point = 0; point < kTracePoints; ++point) sum[point] += state_.TraceData[point];
    }
    for (int point = 0; point < kTracePoints; ++point) state_.TraceData[point] = roundToInt16(sum[point] / count);
}

bool InstrumentFacade::DecodeTrace() { return decodeTrace(RawTrace(), state_.TraceData); }

double InstrumentFacade::FrameCenterFreq() const { return frameCenterFreqMHz(RawTrace()); }

std::string InstrumentFacade::FrameSpan() const { return frameSpan(RawTrace()); }

std::int16_t InstrumentFacade::FrameRefLevel() const { return frameRefLevelDbm(RawTrace()); }

std::string InstrumentFacade::FrameRBW() const { return frameRbw(RawTrace()); }

void InstrumentFacade::WaitMs(double ms) {
    constexpr double kWrap = 4294967296.0;  // 2^32
    const std::uint32_t noted = clockMs_();
    for (;;) {
        const std::uint32_t now = clockMs_();
        const double elapsed = now >= noted ? double(now - noted) : kWrap - noted + now;
        // Written as "not below" so that a NaN ends the wait instead of never.
        if (!(elapsed < ms)) return;
        processEvents_();
        // The pump returns at once when nothing is pending; without this
        // pause the wait would keep a core fully busy for its whole length.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::span<const std::uint8_t> InstrumentFacade::RawTrace() const {
    if (rawTrace_ == nullptr || rawTrace_->data == nullptr || rawTrace_->count <= 0) return {};
    return {rawTrace_->data, static_cast<std::size_t>(rawTrace_->count)};
}

}  // namespace rva::panel
