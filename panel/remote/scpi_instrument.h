// What the SCPI commands act on: the analyzer as a program serves it to
// remote clients, the window (its control panel) or the headless server
// (the instrument core alone). One interface, so that one command set
// serves both, and the setup files too.
//
// Every call comes from the server's thread, one at a time (the server
// serialises its clients), and may block: a query that waits for a new
// sweep waits there, never on the GUI thread. Frequencies are in hertz,
// levels in dBm, as SCPI speaks them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rva::remote {

// An SCPI error: its code and the text after the code's own text, for
// example {-222, ""} ("Data out of range"), {-240, "the analyzer does not
// answer on /dev/ttyUSB0"} or {-221, "channel outside the span"}.
struct ScpiError {
    int code = 0;
    std::string detail;
    bool operator==(const ScpiError&) const = default;
};

// A value or the error that stands in its place.
template <class T>
struct ScpiResult {
    std::optional<T> value;
    ScpiError error;

    static ScpiResult of(T v) { return {std::move(v), {}}; }
    static ScpiResult failed(int code, std::string detail = {}) { return {std::nullopt, {code, std::move(detail)}}; }
    bool ok() const { return value.has_value(); }
};

// The outcome of a setting: no error (code 0), or why it was refused.
using ScpiDone = ScpiError;

// Which trace :TRACe? reads.
enum class TraceKind { Live, MaxHold, MinHold };  // TRACE1, TRACE2, TRACE3

// The analyzer's mode (:INSTrument): spectrum analyzer or tracking generator.
enum class InstrumentMode { SpectrumAnalyzer, TrackingGenerator };

struct ChannelPowerFigures {
    double powerDbm = 0;
    double densityDbmPerHz = 0;
};
struct OccupiedBandwidthFigures {
    double widthHz = 0;
    double lowerHz = 0;
    double upperHz = 0;
};
// The channel of channel power and occupied bandwidth as a client set it:
// none where it follows the sweep (its centre, one division wide), which
// the queries answer. A setup keeps what was set, not what follows.
struct ChannelChoice {
    std::optional<double> centerHz;
    std::optional<double> widthHz;
};
struct NdbBandwidthFigures {
    double widthHz = 0;
    double lowerHz = 0;
    double upperHz = 0;
    double centerHz = 0;
    double q = 0;
};

class ScpiInstrument {
public:
    virtual ~ScpiInstrument() = default;

    // *IDN?: "<maker>,RVA-236,<serial number>,<program version>", the
    // maker as the window's title names it.
    virtual std::string identity() = 0;
    // *RST: the settings of a first run (the window's defaults), no
    // averaging, markers and limit lines off, TG mode off, continuous on.
    virtual ScpiDone reset() = 0;

    // --- The sweep's settings. A setting is sent as the control panel
    // sends it, and a query answers the setting as it stands (the centre
    // and span the analyzer last reported while sweeps come).
    virtual ScpiDone setCenterHz(double hz) = 0;  // -222 outside 0..1150 MHz
    virtual ScpiResult<double> centerHz() = 0;
    // The whole span (ten divisions); the nearest span the analyzer has,
    // 0 being zero span.
    virtual ScpiDone setSpanHz(double hz) = 0;
    virtual ScpiResult<double> spanHz() = 0;
    virtual ScpiResult<double> startHz() = 0;
    virtual ScpiResult<double> stopHz() = 0;
    virtual ScpiDone setRefLevelDbm(double dBm) = 0;  // the nearest of -30 .. 20 dBm
    virtual ScpiResult<double> refLevelDbm() = 0;
    // The RBW: the nearest the analyzer has; honoured in zero span only,
    // as in the window. The query answers the RBW the analyzer reports.
    virtual ScpiDone setRbwHz(double hz) = 0;
    virtual ScpiResult<double> rbwHz() = 0;

    // --- Averaging.
    virtual ScpiDone setAveraging(bool on) = 0;
    virtual ScpiResult<bool> averaging() = 0;
    virtual ScpiDone setAverageCount(int count) = 0;  // -222 outside 2..255
    virtual ScpiResult<int> averageCount() = 0;

    // --- Sweeping.
    virtual ScpiDone setContinuous(bool on) = 0;
    virtual ScpiResult<bool> continuous() = 0;
    // :INITiate: asks for one new sweep; returns at once. waitForSweep()
    // then waits until a sweep asked for before it has been taken.
    virtual ScpiDone initiate() = 0;
    virtual ScpiDone abort() = 0;
    // Waits until every sweep asked for by initiate() has been taken (at
    // once when none is outstanding); -240 with the reason when the
    // analyzer does not answer.
    virtual ScpiDone waitForSweep() = 0;

    // --- Traces: the latest sweep's 499 levels in dBm, point 0 first;
    // the held maximum and minimum. -230 "Data corrupt or stale" before a
    // first sweep.
    virtual ScpiResult<std::vector<double>> trace(TraceKind kind) = 0;

    // --- Markers 1..5 (-114 "Header suffix out of range" for another).
    virtual ScpiDone setMarker(int n, bool on) = 0;
    virtual ScpiResult<bool> marker(int n) = 0;
    virtual ScpiDone setMarkerHz(int n, double hz) = 0;
    virtual ScpiResult<double> markerHz(int n) = 0;
    virtual ScpiResult<double> markerDbm(int n) = 0;
    // The Peak button: marker n on, at the highest point of the trace.
    virtual ScpiDone markerToPeak(int n) = 0;

    // --- Measurements of the latest sweep; a figure that cannot be
    // computed is an error with its reason (-221 "channel outside the
    // span", -230 before a sweep), never a made-up number.
    virtual ScpiDone setChannelCenterHz(double hz) = 0;
    virtual ScpiResult<double> channelCenterHz() = 0;
    virtual ScpiDone setChannelWidthHz(double hz) = 0;
    virtual ScpiResult<double> channelWidthHz() = 0;
    virtual ChannelChoice channelChoice() = 0;
    virtual ScpiResult<ChannelPowerFigures> channelPower() = 0;
    virtual ScpiDone setObwPercent(double percent) = 0;  // -222 outside (0, 100]
    virtual ScpiResult<double> obwPercent() = 0;
    virtual ScpiResult<OccupiedBandwidthFigures> occupiedBandwidth() = 0;
    virtual ScpiDone setNdb(double dB) = 0;  // -222 outside (0, 80]
    virtual ScpiResult<double> ndb() = 0;
    virtual ScpiResult<NdbBandwidthFigures> ndbBandwidth() = 0;

    // --- Limit lines 1..2, by the name of a file in the limit folder
    // (without ".lim"); -224 for a name that is no file there.
    virtual ScpiDone setLimitName(int n, const std::string& name) = 0;
    virtual ScpiResult<std::string> limitName(int n) = 0;
    virtual ScpiDone setLimit(int n, bool on) = 0;
    virtual ScpiResult<bool> limit(int n) = 0;
    // True when the latest sweep crosses line n.
    virtual ScpiResult<bool> limitFail(int n) = 0;

    // --- The tracking generator, as its buttons do.
    virtual ScpiDone setMode(InstrumentMode mode) = 0;
    virtual ScpiResult<InstrumentMode> mode() = 0;
    virtual ScpiDone setOutput(bool on) = 0;
    virtual ScpiResult<bool> output() = 0;
    virtual ScpiDone setSourceLevelDbm(double dBm) = 0;
    virtual ScpiResult<double> sourceLevelDbm() = 0;
    virtual ScpiDone setSourceOffsetHz(double hz) = 0;
    virtual ScpiResult<double> sourceOffsetHz() = 0;
};

}  // namespace rva::remote
