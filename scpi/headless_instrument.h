// The analyzer as rva236-scpi serves it, without the window: the
// instrument core (InstrumentSession) on a link thread of its own that
// sweeps while continuous sweeping is on, and between sweeps sends what
// the clients set. The settings, the markers, the limit lines, the
// tracking generator and the measurement parameters are held here, as the
// control panel holds them for the window.
//
// Every ScpiInstrument call comes from the server's thread. A setting is
// sent on the link thread, which waits until the analyzer reports it (or
// gives up after the panel's settle limits); the call returns then. A
// query answers from what is held, at once.
#pragma once

#include "instrument_session.h"
#include "limit_file.h"
#include "limit_verdict.h"
#include "running_average.h"
#include "scpi_instrument.h"
#include "sweep_figures.h"
#include "sweep_settings.h"
#include "trace.h"
#include "trace_hold.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rva::remote {

class HeadlessInstrument : public ScpiInstrument {
public:
    struct Options {
        // The device of the port, for messages ("/dev/ttyUSB0").
        std::string device;
        // Where limit lines are looked up by name ("<name>.lim").
        std::string limitFolder;
        // The program's version, for *IDN?.
        std::string version;
    };

    // `session` must be open on the analyzer and outlive the instrument;
    // from now on only the instrument's link thread calls it. Sweeping
    // starts at once (continuous on).
    HeadlessInstrument(panel::InstrumentSession& session, Options options);
    // Stops sweeping; a sweep under way ends first.
    ~HeadlessInstrument() override;
    HeadlessInstrument(const HeadlessInstrument&) = delete;
    HeadlessInstrument& operator=(const HeadlessInstrument&) = delete;

    // The sweeps taken since the start (for tests and figures).
    std::uint64_t sweepsTaken() const;

    std::string identity() override;
    // The analyzer at 80 MHz, 1 MHz per division, 0 dBm, averaging off (4
    // sweeps), markers and limit lines off, TG mode off, continuous on.
    ScpiDone reset() override;

    ScpiDone setCenterHz(double hz) override;
    ScpiResult<double> centerHz() override;
    ScpiDone setSpanHz(double hz) override;
    ScpiResult<double> spanHz() override;
    ScpiResult<double> startHz() override;
    ScpiResult<double> stopHz() override;
    ScpiDone setRefLevelDbm(double dBm) override;
    ScpiResult<double> refLevelDbm() override;
    ScpiDone setRbwHz(double hz) override;
    ScpiResult<double> rbwHz() override;

    ScpiDone setAveraging(bool on) override;
    ScpiResult<bool> averaging() override;
    ScpiDone setAverageCount(int count) override;
    ScpiResult<int> averageCount() override;

    ScpiDone setContinuous(bool on) override;
    ScpiResult<bool> continuous() override;
    ScpiDone initiate() override;
    ScpiDone abort() override;
    ScpiDone waitForSweep() override;

    ScpiResult<std::vector<double>> trace(TraceKind kind) override;

    ScpiDone setMarker(int n, bool on) override;
    ScpiResult<bool> marker(int n) override;
    ScpiDone setMarkerHz(int n, double hz) override;
    ScpiResult<double> markerHz(int n) override;
    ScpiResult<double> markerDbm(int n) override;
    ScpiDone markerToPeak(int n) override;

    ScpiDone setChannelCenterHz(double hz) override;
    ScpiResult<double> channelCenterHz() override;
    ScpiDone setChannelWidthHz(double hz) override;
    ScpiResult<double> channelWidthHz() override;
    ChannelChoice channelChoice() override;
    ScpiResult<ChannelPowerFigures> channelPower() override;
    ScpiDone setObwPercent(double percent) override;
    ScpiResult<double> obwPercent() override;
    ScpiResult<OccupiedBandwidthFigures> occupiedBandwidth() override;
    ScpiDone setNdb(double dB) override;
    ScpiResult<double> ndb() override;
    ScpiResult<NdbBandwidthFigures> ndbBandwidth() override;

    ScpiDone setLimitName(int n, const std::string& name) override;
    ScpiResult<std::string> limitName(int n) override;
    ScpiDone setLimit(int n, bool on) override;
    ScpiResult<bool> limit(int n) override;
    ScpiResult<bool> limitFail(int n) override;

    ScpiDone setMode(InstrumentMode mode) override;
    ScpiResult<InstrumentMode> mode() override;
    ScpiDone setOutput(bool on) override;
    ScpiResult<bool> output() override;
    ScpiDone setSourceLevelDbm(double dBm) override;
    ScpiResult<double> sourceLevelDbm() override;
    ScpiDone setSourceOffsetHz(double hz) override;
    ScpiResult<double> sourceOffsetHz() override;

private:
    using Lock = std::unique_lock<std::mutex>;

    // The link thread: jobs first, then a sweep while one is wanted.
    void run();
    // Runs `job` on the link thread and waits for it.
    void onLink(std::function<void()> job);
    // Link thread: one sweep, folded into what is held.
    void sweepOnce();
    // Link thread: sends the settings and waits until the analyzer reports them.
    ScpiDone sendAndSettle(const panel::SettingsToSend& settings);
    // The TG mode, output, level and offset as held, and sent on the link
    // thread.
    struct TGState {
        bool mode = false;
        bool output = false;
        int levelDbm = -50;
        int offsetKHz = 0;
    };
    TGState tgState() const;
    void recallTG(const TGState& tg);

    // Under the lock: the latest sweep, for its figures.
    std::optional<FigureSweep> latest(const Lock& lock) const;
    ScpiError noSweep(const Lock& lock) const;
    static bool validMarker(int n) { return n >= 1 && n <= 5; }
    static bool validLimit(int n) { return n == 1 || n == 2; }

    panel::InstrumentSession& session_;
    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;

    // What the clients set (the analyzer's reports replace them as sweeps come).
    double centerMHz_ = 80;
    int spanCode_ = 9;
    int refLevelCode_ = 3;
    std::optional<int> rbwCode_;
    // The sweeps.
    bool continuous_ = true;
    bool sweeping_ = false;     // a sweep is under way on the link thread
    std::uint64_t taken_ = 0;   // sweeps taken (decoded or not)
    std::uint64_t wanted_ = 0;  // initiate(): sweep number to wait for
    std::string failure_;       // why the last sweep brought nothing; "" after one that did
    bool haveSweep_ = false;
    panel::Trace shown_ {};  // the latest sweep as shown (averaged while averaging)
    panel::SweepSettings shownSettings_;
    bool averaging_ = false;
    int averageCount_ = 4;
    panel::RunningAverage average_;
    panel::TraceHold hold_;
    // Markers 1..5 at [0..4].
    std::array<bool, 5> markerOn_ {};
    std::array<double, 5> markerMHz_ {};
    // Limit lines 1..2 at [0..1].
    struct LimitLine {
        std::string name;
        bool on = false;
        std::vector<panel::LimitPoint> points;
    };
    std::array<LimitLine, 2> limits_ {};
    // The tracking generator.
    bool tgMode_ = false;
    bool tgOutput_ = false;
    int tgLevelDbm_ = -50;
    int tgOffsetKHz_ = 0;
    // The measurement parameters; no channel set: the sweep's centre, one division wide.
    std::optional<double> channelCenterMHz_;
    std::optional<double> channelWidthMHz_;
    double obwPercent_ = 99;
    double ndb_ = 3;
    // The analyzer's serial number once it gave one: *IDN? answers from
    // here, without a word on the line.
    std::optional<std::int32_t> serial_;

    std::thread link_;  // last: starts once everything above is set
};

}  // namespace rva::remote
