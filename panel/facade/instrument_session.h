// The instrument core: the one way to the analyzer for the window and the
// command-line tools. It opens a port by the library's port rule, sends
// settings in the library's units (centre in whole kHz), fetches a sweep
// with its re-requests of frames that do not decode, tells a steady trace
// from a silent line, and waits after new settings until the analyzer
// reports them.
//
// Synchronous and without coroutines: every call returns once the library
// has answered. The window's facade (instrument_facade.h) submits these
// calls to its link thread; a tool calls them from its own thread. Like the
// library, a session serves one thread at a time.
#pragma once

#include "library_binding.h"
#include "sweep_settings.h"
#include "trace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rva::panel {

// SETFREQ's argument for a centre in MHz: centerMHz * 1000 rounded to
// whole kHz, halves to the even neighbour (80 -> 80000, 0.0004 -> 0),
// clamped to the 32-bit range.
std::int32_t centerKHzOf(double centerMHz);

// The settings a frame reports: a span name ("" for a code above 15), the
// RBW with blanks removed at both ends.
using ReportedSettings = SweepSettings;
ReportedSettings reportedSettings(std::span<const std::uint8_t> frame);

// What `frame` reports that the analyzer cannot be set to, for a message:
// "centre 1E+305 MHz", "span code 16", "reference-level code 6", "RBW 1MHZ"
// (a byte that is no printable character as '?'), "no RBW", joined by ", ".
// "" when it reports a centre of 0..1150 MHz, a span code of 0..15, a
// reference-level code of 0..5 and one of the four RBW names.
std::string settingsOutOfRange(std::span<const std::uint8_t> frame);

// One GETANALYZERTRACEDATA as the library answered it.
struct FetchedFrame {
    std::int32_t result = 0;          // 1: the frame passed its checksum
    std::vector<std::uint8_t> bytes;  // the array handed over; none when the library is missing
    // The line sent nothing: the library handed back what it received
    // before (see SweepRules for when a frame counts as repeated).
    bool repeated = false;
};

// How a sweep judges its frames. The window and the recording tools have
// always differed here, and each keeps what its users see on the line.
enum class SweepRules {
    // The window. A frame that decodes is taken even when it failed its
    // checksum (the first reply is still in it); a fetch with no bytes ends
    // the sweep. A frame is repeated when the library answered (result not
    // 0) with the bytes of the frame fetched before, or all zero (the
    // untouched buffer of a line that has never answered). After the last
    // fetch, a repeated frame that is not all zero asks GETSERIALNUM once
    // and stays repeated only when that gets no answer (999999): a steady
    // trace repeats byte for byte too.
    Window,
    // rva236-sweep and other recorders. A frame is taken only when it
    // passed its checksum, decodes and reports settings the analyzer has
    // (settingsOutOfRange is empty). A fetch whose bytes are those of the
    // frame fetched before asks GETSERIALNUM at once; no answer ends the
    // sweep as Silent.
    Recording,
};

enum class SweepStatus {
    Decoded,      // the last frame decoded (and, Recording, passed its checksum and its settings)
    Undecodable,  // the fetch and all its re-requests failed
    Silent,       // the last frame is repeated: the analyzer sent nothing
    NoFrame,      // the library handed over no bytes (Window)
};

// One sweep: every fetch it took and what the last one reports.
struct Sweep {
    SweepStatus status = SweepStatus::NoFrame;
    std::vector<FetchedFrame> frames;  // in the order fetched; never empty
    // The last frame's points 0..498 decoded onto zeros (up to its first
    // bad point); point 499 is 0.
    Trace points {};
    // The last frame decoded whole (points 0..498), whatever its status.
    bool decoded = false;
    ReportedSettings reported;  // of the last frame
};

// What settings sent ask the analyzer to report; an unset one is not
// looked at.
struct WantedSettings {
    std::optional<std::int32_t> centerKHz;
    std::optional<int> spanCode;
    std::optional<int> refLevelCode;
    std::optional<int> rbwCode;  // only in zero span: elsewhere the analyzer chooses the RBW

    // "" when `frame` reports them all; else what it reports instead, for
    // a message: "centre 80.000 MHz instead of 81.000, span 0HZ/DIV instead
    // of 1KHZ/DIV".
    std::string disagreement(std::span<const std::uint8_t> frame) const;
};

// Settings to send; each is a library code but the centre.
struct SettingsToSend {
    std::optional<double> centerMHz;
    std::optional<int> spanCode;
    std::optional<int> refLevelCode;
    std::optional<int> rbwCode;

    bool any() const { return centerMHz || spanCode || refLevelCode || rbwCode; }
};

// How long a settle goes on: a pause after the settings went out, then
// sweeps until the analyzer reports them, giving up once `sweeps` were
// fetched and `atLeast` has passed since the settings went out.
struct SettleLimits {
    std::chrono::milliseconds pause {200};
    int sweeps = 6;
    std::chrono::milliseconds atLeast {0};
};
// The control panel: 200 ms, then at most six sweeps.
inline constexpr SettleLimits kWindowSettle {std::chrono::milliseconds(200), 6, std::chrono::milliseconds(0)};
// The recording tools: the same, but a fast line gets at least 1.5 s.
inline constexpr SettleLimits kRecordingSettle {std::chrono::milliseconds(200), 6, std::chrono::milliseconds(1500)};

enum class SettleStep { Agreed, FetchAgain, GiveUp };
// The settle rule after `fetched` sweeps, `sinceSent` after the settings
// went out, the last sweep reporting them (`agrees`) or not.
SettleStep settleStep(const SettleLimits& limits, int fetched, std::chrono::steady_clock::duration sinceSent,
                      bool agrees);

class InstrumentSession {
public:
    using Clock = std::chrono::steady_clock;

    // Re-requests of a frame that does not decode, per sweep.
    static constexpr int kMaxRerequests = 10;

    // `library` must outlive the session.
    explicit InstrumentSession(LibraryBinding& library) : library_(library) {}
    ~InstrumentSession();
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    LibraryBinding& library() { return library_; }

    // --- The port.

    // CHANGECOMPORT: true when port 1..4 is open and configured.
    bool selectPort(int port);
    enum class PortStatus { Answering, CannotOpen, NoAnswer };
    struct PortOpening {
        PortStatus status = PortStatus::CannotOpen;
        std::string device;  // the port's device by the port rule
    };
    // Opens `port` (CHANGECOMPORT) and asks for the serial number
    // (GETSERIALNUM) to see that an analyzer answers on it.
    PortOpening openPort(int port);
    // GETSERIALNUM: 999999 (LibraryBinding::kNoSerialNumber) for no answer.
    std::int32_t serialNumber();

    // --- Settings: sent and forgotten; the library's results are not looked at.

    void setCenterFreq(double centerMHz);  // SETFREQ(centerKHzOf(centerMHz))
    void setSpan(int spanCode);            // SETSPAN
    void setRefLevel(int refLevelCode);    // SETREFLVL
    void setRbw(int rbwCode);              // SETRBW

    struct SentSettings {
        WantedSettings wanted;
        // An RBW went out outside zero span: the analyzer chooses its own.
        bool rbwNotChecked = false;
        Clock::time_point sentAt {};
    };
    // Sends what is set in the control panel's order: centre, span,
    // reference level, RBW. The RBW is wanted back only in zero span: the
    // span sent, or else the span of the frame fetched last.
    SentSettings send(const SettingsToSend& settings);

    struct Settled {
        enum class Status {
            Agreed,       // the last sweep reports the settings
            GaveUp,       // it still does not, after the limits
            Stopped,      // `stop` said so before the settings were reported
            SweepFailed,  // a sweep was Silent or Undecodable: `sweep` tells
        } status = Status::Stopped;
        std::optional<Sweep> sweep;  // the last sweep fetched
        std::string disagreement;    // GaveUp: what the analyzer still reports
    };
    // Waits limits.pause, then fetches Recording sweeps until the analyzer
    // reports `sent.wanted` or the limits run out. `stop` is asked before
    // every sweep and every 50 ms of the pause; empty: never stop.
    Settled settle(const SentSettings& sent, const SettleLimits& limits, const std::function<bool()>& stop = {});

    // --- Sweeps.

    // One sweep: GETANALYZERTRACEDATA, and while its frame is not taken,
    // again, at most kMaxRerequests times, back to back.
    Sweep fetchSweep(SweepRules rules);

    // The bytes of the frame fetched last (empty before the first).
    std::span<const std::uint8_t> lastFrame() const { return lastFetched_; }

private:
    FetchedFrame fetchOne();
    Sweep windowSweep();
    Sweep recordingSweep();

    LibraryBinding& library_;
    // The array the library hands over, held between fetches so that the
    // library releases the one it handed over before (its ownership rule).
    RvaByteArray* array_ = nullptr;
    std::vector<std::uint8_t> lastFetched_;
};

}  // namespace rva::panel
