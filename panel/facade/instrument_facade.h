// The instrument facade: the procedures through which the program talks to
// the analyzer. They turn the control panel's values into the library's
// codes and units, fetch and decode trace frames into `TraceData`, read the
// settings the last frame carries, and wait while the user interface keeps
// running.
//
// Every procedure that talks to the analyzer is a task (task.h) around a
// call of the instrument core (instrument_session.h): the call runs on the
// link (link_executor.h), one at a time and in the order the program makes
// them, while the GUI thread goes on serving events; the task resumes on the
// GUI thread when its call has returned. Everything
// else here (decoding, the frame readers, the state the facade keeps) lives
// on the GUI thread.
#pragma once

#include "dispatcher.h"
#include "instrument_session.h"
#include "link_executor.h"
#include "sweep_value.h"
#include "task.h"
#include "trace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rva::panel {

// A millisecond tick count that wraps from 2^32 - 1 to 0.
using MillisecondClock = std::function<std::uint32_t()>;

// The steady clock of the system in milliseconds, cut to 32 bits.
std::uint32_t monotonicMs32();

// The wall clock as a date value of whole seconds; called on the link's
// thread when a sweep arrives.
using SweepClock = std::function<double()>;

// What the last trace fetch brought.
enum class FetchOutcome {
    None,      // no fetch yet
    Fresh,     // a new frame that passed its checksum
    Repeated,  // the same bytes as the frame before, and no answer to the
               // serial number either: the analyzer sent nothing (a silent
               // line hands back what the library last received)
    Failed,    // no frame passed its checksum, or the library is missing
};

class InstrumentFacade {
public:
    // Re-requests of a frame that does not decode, per sweep, before
    // AcquireTrace takes that sweep as it is (see AcquireTrace).
    static constexpr int kMaxRerequests = InstrumentSession::kMaxRerequests;

    // `link`, `traceData` and `gui` must outlive the facade. `traceData` is
    // the program's `TraceData`; `clockMs` is the tick count WaitMs reads;
    // `sweepClock` stamps each sweep when it arrives (dateValueNow when
    // empty).
    InstrumentFacade(LinkExecutor& link, Trace& traceData, Dispatcher& gui, MillisecondClock clockMs = monotonicMs32,
                     SweepClock sweepClock = {});
    InstrumentFacade(const InstrumentFacade&) = delete;
    InstrumentFacade& operator=(const InstrumentFacade&) = delete;

    // --- Settings: sent and forgotten; the library's results are not looked at.

    // SETFREQ with centerKHzOf(centerMHz): whole kHz, halves to the even
    // neighbour (80 -> 80000, 0.0004 -> 0), clamped to the 32-bit range.
    Task<> SetCenterFreq(double centerMHz);
    // SETSPAN with the code of the span text (kSpanNames, compared trimmed
    // and upper case); a text not in the table sends 0 (zero span).
    Task<> SetSpanByName(std::string spanText);
    // SETSPAN with a span code 0..15 (kSpanNames).
    Task<> SetSpan(int spanCode);
    // SETRBW with the code of the RBW text; a text not in the table sends
    // nothing.
    Task<> SetRBWByName(std::string rbwText);
    // SETRBW with an RBW code 0..3 (kRbwNames).
    Task<> SetRbw(int rbwCode);
    // SETREFLVL with the code of -30, -20, ..., 20 dBm; any other level
    // sends nothing.
    Task<> SetRefLevel(std::int16_t refLevelDbm);
    // CHANGECOMPORT with the port number (1..4 are ports; the library
    // refuses others, and 0 only closes the port it holds). True when the
    // port is open and configured.
    Task<bool> SelectComPort(std::int16_t port);

    // Tracking generator: STARTTG, EXITTG, TGONOFF(1 or 0), TGLEVEL,
    // TGOFFSET, NORMALIZETG.
    Task<> TGStart();
    Task<> TGExit();
    Task<> TGOutput(bool on);
    Task<> TGSetLevel(std::int16_t levelDbm);
    Task<> TGSetOffset(std::int16_t offsetKHz);
    Task<> TGNormalize();

    // --- Reading.

    // GETSERIALNUM's result as decimal text without blanks: "23610", or
    // "999999" when the analyzer did not answer or the library is missing.
    Task<std::string> SerialNumberText();

    // Fills `TraceData` with the mean of `count` sweeps, each point rounded
    // to the nearest integer, halves to the even neighbour (every caller
    // passes 1; a count below 1 fetches nothing and changes nothing).
    // For each sweep (InstrumentSession::fetchSweep, SweepRules::Window):
    // GETANALYZERTRACEDATA and DecodeTrace of that frame;
    // while that fails, fetch and decode again, at most kMaxRerequests
    // times. The fetches of one sweep are one job on the link, back to back;
    // when the sweep returns, each of its frames in turn becomes the last
    // frame and is decoded. When the last re-request still fails the sweep
    // counts as it stands: `TraceData` points before the first bad point
    // hold that frame's values, the others their earlier values, as after
    // any failed DecodeTrace. Point 499 is never decoded and keeps its
    // value. When a sweep's frame repeats the one fetched before byte for
    // byte, the same job asks for the serial number (GETSERIALNUM) to tell
    // a steady trace from a silent line (see lastFetch()). Other tasks run
    // while a sweep is on its way.
    //
    // The link's thread decodes each sweep once, stamps it with the wall
    // clock and reports its settings (lastSweep()); a frame that decodes
    // whole is not decoded again here.
    Task<> AcquireTrace(std::int16_t count);
    // The last sweep fetched as it arrived: its levels decoded onto zeros,
    // the settings its last frame reports, its time stamp, live. Null
    // before the first fetch.
    const SweepRef& lastSweep() const { return lastSweep_; }
    // Decodes the last frame's points 0..498 into `TraceData` (decodeTrace):
    // false at the first point with a high byte above 3, the points before
    // it written.
    bool DecodeTrace();

    // The settings the last fetched frame carries (trace_frame.h). They do
    // not talk to the analyzer. Before the first fetch they read an
    // all-zero frame (0 MHz, "0HZ/DIV", -30 dBm, seven NUL characters).
    // Each frame's settings are read once, when it becomes the last frame.
    double FrameCenterFreq() const { return lastReported_.centerMHz; }  // MHz
    // A span name, or "" for a code above 15.
    std::string FrameSpan() const { return lastReported_.span.shown; }
    // dBm; 0 for a code above 5.
    std::int16_t FrameRefLevel() const { return static_cast<std::int16_t>(lastReported_.refLevelDbm); }
    std::string FrameRBW() const { return lastReported_.rbw.shown; }  // bytes 9..15, blanks removed at both ends
    // All four, as one value.
    const SweepSettings& lastReported() const { return lastReported_; }

    // Resumes once `ms` milliseconds have passed on the clock, counting a
    // wrap past 2^32 (a reading below the noted one means 2^32 - noted +
    // reading have passed). The GUI serves its events meanwhile. A zero,
    // negative or NaN ms returns at once.
    Task<> WaitMs(double ms);

    // The bytes of the last fetched frame (kRawTraceBytes of them); empty
    // before the first fetch. Valid until the next fetch returns.
    std::span<const std::uint8_t> RawTrace() const;

    // The facade's millisecond clock (the one WaitMs reads).
    std::uint32_t clockMs() const { return clockMs_(); }

    // What the last fetch brought, and how many fetches have returned.
    FetchOutcome lastFetch() const { return lastFetch_; }
    std::uint64_t fetchesReturned() const { return fetchesReturned_; }

private:
    // One core call on the link whose result the caller does not look at.
    // Callers pass a named SessionCall, never a lambda written into the
    // co_await (see task.h).
    using SessionCall = std::function<void(InstrumentSession&)>;
    Task<> send(SessionCall fn);

    // Makes a fetched frame the last frame and notes what it brought.
    // `reported`: the settings the frame carries when they were read on the
    // link already; read from the frame when null.
    void takeFrame(FetchedFrame fetched, const ReportedSettings* reported = nullptr);

    // The session the link's jobs share, made by the first of them. Only
    // the link's thread touches it.
    struct SessionSlot;

    LinkExecutor& link_;
    Trace& traceData_;
    Dispatcher& gui_;
    MillisecondClock clockMs_;
    SweepClock sweepClock_;
    std::shared_ptr<SessionSlot> session_;
    SweepRef lastSweep_;
    std::vector<std::uint8_t> lastFrame_;
    SweepSettings lastReported_;
    FetchOutcome lastFetch_ = FetchOutcome::None;
    std::uint64_t fetchesReturned_ = 0;
};

}  // namespace rva::panel
