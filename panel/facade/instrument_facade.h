// The instrument facade: the procedures through which the program talks to
// the analyzer. They turn the control panel's values into the library's
// codes and units, fetch and decode trace frames into `TraceData`, read the
// settings the last frame carries, and wait while the user interface keeps
// running.
//
// Everything runs on the user-interface thread. AcquireTrace and WaitMs
// run the event pump, so handlers may run in the middle of them; each
// library call has returned before the pump runs, so the library is never
// entered twice at once.
#pragma once

#include "library_binding.h"
#include "measurement_state.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace rva::panel {

// A millisecond tick count that wraps from 2^32 - 1 to 0.
using MillisecondClock = std::function<std::uint32_t()>;
// Lets the user interface process its pending events, then returns.
using EventPump = std::function<void()>;

// The steady clock of the system in milliseconds, cut to 32 bits.
std::uint32_t monotonicMs32();

class InstrumentFacade {
public:
    // Re-requests of a frame that does not decode, per sweep, before
    // AcquireTrace takes that sweep as it is (see AcquireTrace).
    static constexpr int kMaxRerequests = 10;

    // library and state must outlive the facade. clockMs: the tick count
    // that WaitMs reads; processEvents: the event pump (an empty function
    // processes nothing).
    InstrumentFacade(LibraryBinding& library, MeasurementState& state, MillisecondClock clockMs = monotonicMs32,
                     EventPump processEvents = {});
    // Releases `RawTrace`.
    ~InstrumentFacade();
    InstrumentFacade(const InstrumentFacade&) = delete;
    InstrumentFacade& operator=(const InstrumentFacade&) = delete;

    // --- Settings: sent and forgotten; the library's results are not looked at.

    // SETFREQ with centerMHz * 1000 rounded to whole kHz, halves to the even
    // neighbour (80 -> 80000, 0.0004 -> 0), clamped to the 32-bit range.
    void SetCenterFreq(double centerMHz);
    // SETSPAN with the code of the span text (kSpanNames, compared trimmed
    // and upper case); a text not in the table sends 0 (zero span).
    void SetSpanByName(std::string_view spanText);
    // SETRBW with the code of the RBW text; a text not in the table sends
    // nothing.
    void SetRBWByName(std::string_view rbwText);
    // SETREFLVL with the code of -30, -20, ..., 20 dBm; any other level
    // sends nothing.
    void SetRefLevel(std::int16_t refLevelDbm);
    // CHANGECOMPORT with the port number (1..4 are ports; the library
    // refuses others).
    void SelectComPort(std::int16_t port);

    // Tracking generator: STARTTG, EXITTG, TGONOFF(1 or 0), TGLEVEL,
    // TGOFFSET, NORMALIZETG.
    void TGStart();
    void TGExit();
    void TGOutput(bool on);
    void TGSetLevel(std::int16_t levelDbm);
    void TGSetOffset(std::int16_t offsetKHz);
    void TGNormalize();

    // --- Reading.

    // GETSERIALNUM's result as decimal text without blanks: "23610", or
    // "999999" when the analyzer did not answer or the library is missing.
    std::string SerialNumberText();

    // Fills `TraceData` with the mean of `count` sweeps, each point rounded
    // to the nearest integer, halves to the even neighbour (every caller
    // passes 1; a count below 1 fetches nothing and changes nothing).
    // For each sweep: GETANALYZERTRACEDATA into `RawTrace`, run the event
    // pump, DecodeTrace; while that fails, fetch, pump and decode again, at
    // most kMaxRerequests times. When the last re-request still fails the
    // sweep counts as it stands: `TraceData` points before the first bad
    // point hold that frame's values, the others their earlier values, as
    // after any failed DecodeTrace. Point 499 is never decoded and keeps its
    // value.
    void AcquireTrace(std::int16_t count);
    // Decodes `RawTrace` points 0..498 into `TraceData` (decodeTrace):
    // false at the first point with a high byte above 3, the points before
    // it written.
    bool DecodeTrace();

    // The settings the last fetched frame carries (trace_frame.h). They do
    // not talk to the analyzer. Before the first fetch they read an
    // all-zero frame (0 MHz, "0HZ/DIV", -30 dBm, seven NUL characters).
    double FrameCenterFreq() const;  // MHz
    std::string FrameSpan() const;   // a span name, or "" for a code above 15
    std::int16_t FrameRefLevel() const;  // dBm; 0 for a code above 5
    std::string FrameRBW() const;    // bytes 9..15, blanks removed at both ends

    // Returns once `ms` milliseconds have passed on the clock, counting a
    // wrap past 2^32 (a reading below the noted one means 2^32 - noted +
    // reading have passed). Between readings it runs the event pump and
    // then sleeps 1 ms, so that a pump with nothing to do does not keep a
    // core busy; the wait thus ends up to about 1 ms late. A zero, negative
    // or NaN ms returns at once without pumping.
    void WaitMs(double ms);

    // The bytes of the last fetched frame (kRawTraceBytes of them); empty
    // before the first fetch. Valid until the next fetch.
    std::span<const std::uint8_t> RawTrace() const;

private:
    void fetchFrame();

    LibraryBinding& library_;
    MeasurementState& state_;
    MillisecondClock clockMs_;
    EventPump processEvents_;
    // Owned: the array the library handed over last (malloc'd, freed with
    // free()); the library releases it itself when it hands over the next.
    RvaByteArray* rawTrace_ = nullptr;
};

}  // namespace rva::panel
