#include "instrument_facade.h"

#include "text_rules.h"
#include "trace_frame.h"
#include "value_tables.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace rva::panel {

struct InstrumentFacade::SessionSlot {
    std::optional<InstrumentSession> session;
    // Every job of the link gets the same binding.
    InstrumentSession& of(LibraryBinding& library) {
        if (!session) session.emplace(library);
        return *session;
    }
};

Task<> InstrumentFacade::send(SessionCall fn) {
    LinkCall<int> call(link_, [slot = session_, fn = std::move(fn)](LibraryBinding& library) {
        fn(slot->of(library));
        return 0;
    });
    co_await call;
}

std::uint32_t monotonicMs32() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

InstrumentFacade::InstrumentFacade(LinkExecutor& link, Trace& traceData, Dispatcher& gui, MillisecondClock clockMs,
                                   SweepClock sweepClock)
    : link_(link),
      traceData_(traceData),
      gui_(gui),
      clockMs_(std::move(clockMs)),
      sweepClock_(std::move(sweepClock)),
      session_(std::make_shared<SessionSlot>()) {
    if (!clockMs_) clockMs_ = monotonicMs32;
    // Before the first fetch the settings read as those of an all-zero frame.
    lastReported_ = reportedSettings(std::vector<std::uint8_t>(kRawTraceBytes, 0));
    if (!sweepClock_) sweepClock_ = dateValueNow;
}

Task<> InstrumentFacade::SetCenterFreq(double centerMHz) {
    const SessionCall call = [centerMHz](InstrumentSession& session) { session.setCenterFreq(centerMHz); };
    co_await send(call);
}

Task<> InstrumentFacade::SetSpanByName(std::string spanText) { co_await SetSpan(spanCode(spanText).value_or(0)); }

Task<> InstrumentFacade::SetSpan(int spanCode) {
    const SessionCall call = [spanCode](InstrumentSession& session) { session.setSpan(spanCode); };
    co_await send(call);
}

Task<> InstrumentFacade::SetRBWByName(std::string rbwText) {
    const auto code = rbwCode(rbwText);
    if (!code) co_return;
    co_await SetRbw(*code);
}

Task<> InstrumentFacade::SetRbw(int rbwCode) {
    const SessionCall call = [rbwCode](InstrumentSession& session) { session.setRbw(rbwCode); };
    co_await send(call);
}

Task<> InstrumentFacade::SetRefLevel(std::int16_t refLevelDbm) {
    const auto code = refLevelCode(refLevelDbm);
    if (!code) co_return;
    const SessionCall call = [c = *code](InstrumentSession& session) { session.setRefLevel(c); };
    co_await send(call);
}

Task<bool> InstrumentFacade::SelectComPort(std::int16_t port) {
    LinkCall<bool> call(link_, [slot = session_, port](LibraryBinding& lib) { return slot->of(lib).selectPort(port); });
    co_return co_await call;
}

Task<> InstrumentFacade::TGStart() {
    const SessionCall call = [](InstrumentSession& session) { session.library().STARTTG(); };
    co_await send(call);
}

Task<> InstrumentFacade::TGExit() {
    const SessionCall call = [](InstrumentSession& session) { session.library().EXITTG(); };
    co_await send(call);
}

Task<> InstrumentFacade::TGOutput(bool on) {
    const SessionCall call = [on](InstrumentSession& session) { session.library().TGONOFF(on ? 1 : 0); };
    co_await send(call);
}

Task<> InstrumentFacade::TGSetLevel(std::int16_t levelDbm) {
    const SessionCall call = [levelDbm](InstrumentSession& session) { session.library().TGLEVEL(levelDbm); };
    co_await send(call);
}

Task<> InstrumentFacade::TGSetOffset(std::int16_t offsetKHz) {
    const SessionCall call = [offsetKHz](InstrumentSession& session) { session.library().TGOFFSET(offsetKHz); };
    co_await send(call);
}

Task<> InstrumentFacade::TGNormalize() {
    const SessionCall call = [](InstrumentSession& session) { session.library().NORMALIZETG(); };
    co_await send(call);
}

Task<std::string> InstrumentFacade::SerialNumberText() {
    LinkCall<std::int32_t> call(link_, [slot = session_](LibraryBinding& lib) { return slot->of(lib).serialNumber(); });
    const std::int32_t serial = co_await call;
    co_return std::to_string(serial);
}

namespace {

// A sweep as the link's thread hands it over: what the session fetched and
// the value every consumer gets, made there.
struct ArrivedSweep {
    Sweep fetched;
    SweepRef value;
};

}  // namespace

Task<> InstrumentFacade::AcquireTrace(std::int16_t count) {
    if (count < 1) co_return;
    std::array<double, kTracePoints> sum {};
    for (int sweep = 0; sweep < count; ++sweep) {
        // One sweep is one job on the link: the fetch and, while a frame
        // does not decode, its re-requests, back to back. An analyzer that
        // keeps sending undecodable frames must not hold the acquisition
        // for good; after kMaxRerequests the sweep counts as it stands.
        LinkCall<ArrivedSweep> call(link_, [slot = session_, clock = sweepClock_](LibraryBinding& lib) {
            ArrivedSweep arrived {slot->of(lib).fetchSweep(SweepRules::Window), nullptr};
            const Sweep& fetched = arrived.fetched;
            arrived.value = std::make_shared<const SweepValue>(
                SweepValue {fetched.points, fetched.reported, clock(), SweepOrigin::Live});
            return arrived;
        });
        ArrivedSweep arrived = co_await call;
        std::vector<FetchedFrame>& frames = arrived.fetched.frames;
        if (arrived.fetched.decoded) {
            // The last frame decoded whole on the link: its points are
            // TraceData's, as if each frame had been decoded here in turn,
            // and its settings were read there too.
            for (FetchedFrame& fetched : frames) takeFrame(std::move(fetched), &arrived.fetched.reported);
            std::copy_n(arrived.fetched.points.begin(), kDecodedPoints, traceData_.begin());
        } else {
            // Each frame becomes the last frame and is decoded as it came,
            // so that TraceData ends as if each had been fetched alone.
            for (FetchedFrame& fetched : frames) {
                takeFrame(std::move(fetched));
                if (DecodeTrace()) break;
            }
        }
        // A fetch that brought no bytes leaves the last frame, and the
        // settings it reports, as they were.
        lastSweep_ = std::move(arrived.value);
        if (lastSweep_->settings != lastReported_) {
            SweepValue kept = *lastSweep_;
            kept.settings = lastReported_;
            lastSweep_ = std::make_shared<const SweepValue>(std::move(kept));
        }
        for (int point = 0; point < kTracePoints; ++point) sum[point] += traceData_[point];
    }
    if (count > 1)
        for (int point = 0; point < kTracePoints; ++point) traceData_[point] = roundToInt16(sum[point] / count);
}

void InstrumentFacade::takeFrame(FetchedFrame fetched, const ReportedSettings* reported) {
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
    lastReported_ = reported != nullptr ? *reported : reportedSettings(lastFrame_);
}

bool InstrumentFacade::DecodeTrace() { return decodeTrace(RawTrace(), traceData_); }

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
