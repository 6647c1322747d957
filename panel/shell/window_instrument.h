// The analyzer as the window serves it to remote clients: every SCPI call
// is carried out on the GUI thread through the control panel's own logic,
// as if the operator had typed the value or pressed the button, so that
// the panel shows it at once and the operator can still change settings by
// hand. The server's thread waits for the GUI thread; the GUI thread never
// waits for a client. A query that needs a new sweep waits in the server's
// thread, for the next sweep the panel publishes.
#pragma once

#include "dispatcher.h"
#include "scpi_instrument.h"
#include "subscribers.h"
#include "sweep_value.h"
#include "task.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace rva::panel {

class ControlPanel;

class WindowInstrument : public remote::ScpiInstrument {
public:
    // Made on the GUI thread; `panel` and `gui` must outlive it.
    WindowInstrument(ControlPanel& panel, Dispatcher& gui);
    // On the GUI thread, after close().
    ~WindowInstrument() override;
    WindowInstrument(const WindowInstrument&) = delete;
    WindowInstrument& operator=(const WindowInstrument&) = delete;

    // The program is closing (GUI thread): every call still waiting for the
    // GUI thread, and every later one, gives up with -240, so that the
    // server can be stopped from the GUI thread without waiting for it.
    void close();

    std::string identity() override;
    remote::ScpiDone reset() override;

    remote::ScpiDone setCenterHz(double hz) override;
    remote::ScpiResult<double> centerHz() override;
    remote::ScpiDone setSpanHz(double hz) override;
    remote::ScpiResult<double> spanHz() override;
    remote::ScpiResult<double> startHz() override;
    remote::ScpiResult<double> stopHz() override;
    remote::ScpiDone setRefLevelDbm(double dBm) override;
    remote::ScpiResult<double> refLevelDbm() override;
    remote::ScpiDone setRbwHz(double hz) override;
    remote::ScpiResult<double> rbwHz() override;

    remote::ScpiDone setAveraging(bool on) override;
    remote::ScpiResult<bool> averaging() override;
    remote::ScpiDone setAverageCount(int count) override;
    remote::ScpiResult<int> averageCount() override;

    remote::ScpiDone setContinuous(bool on) override;
    remote::ScpiResult<bool> continuous() override;
    remote::ScpiDone initiate() override;
    remote::ScpiDone abort() override;
    remote::ScpiDone waitForSweep() override;

    remote::ScpiResult<std::vector<double>> trace(remote::TraceKind kind) override;

    remote::ScpiDone setMarker(int n, bool on) override;
    remote::ScpiResult<bool> marker(int n) override;
    remote::ScpiDone setMarkerHz(int n, double hz) override;
    remote::ScpiResult<double> markerHz(int n) override;
    remote::ScpiResult<double> markerDbm(int n) override;
    remote::ScpiDone markerToPeak(int n) override;

    remote::ScpiDone setChannelCenterHz(double hz) override;
    remote::ScpiResult<double> channelCenterHz() override;
    remote::ScpiDone setChannelWidthHz(double hz) override;
    remote::ScpiResult<double> channelWidthHz() override;
    remote::ChannelChoice channelChoice() override;
    remote::ScpiResult<remote::ChannelPowerFigures> channelPower() override;
    remote::ScpiDone setObwPercent(double percent) override;
    remote::ScpiResult<double> obwPercent() override;
    remote::ScpiResult<remote::OccupiedBandwidthFigures> occupiedBandwidth() override;
    remote::ScpiDone setNdb(double dB) override;
    remote::ScpiResult<double> ndb() override;
    remote::ScpiResult<remote::NdbBandwidthFigures> ndbBandwidth() override;

    remote::ScpiDone setLimitName(int n, const std::string& name) override;
    remote::ScpiResult<std::string> limitName(int n) override;
    remote::ScpiDone setLimit(int n, bool on) override;
    remote::ScpiResult<bool> limit(int n) override;
    remote::ScpiResult<bool> limitFail(int n) override;

    remote::ScpiDone setMode(remote::InstrumentMode mode) override;
    remote::ScpiResult<remote::InstrumentMode> mode() override;
    remote::ScpiDone setOutput(bool on) override;
    remote::ScpiResult<bool> output() override;
    remote::ScpiDone setSourceLevelDbm(double dBm) override;
    remote::ScpiResult<double> sourceLevelDbm() override;
    remote::ScpiDone setSourceOffsetHz(double hz) override;
    remote::ScpiResult<double> sourceOffsetHz() override;

private:
    // Runs `job` on the GUI thread and waits for it; false when the program
    // closed first (the job then may or may not have run).
    bool onGui(std::function<void()> job);
    template <class T>
    remote::ScpiResult<T> queryOnGui(std::function<remote::ScpiResult<T>()> query);
    remote::ScpiDone doneOnGui(std::function<remote::ScpiDone()> set);
    // A setting of the sweep handed to the panel: returns once the analyzer
    // confirmed it (the panel's apply has ended), or why not.
    remote::ScpiDone settingSent(remote::ScpiDone done);
    // The latest sweep on screen, and how many live sweeps came so far.
    SweepRef latestSweep() const;

    ControlPanel& panel_;
    Dispatcher& gui_;

    struct Shared;
    std::shared_ptr<Shared> shared_;
    Subscription sweeps_;
    TaskScope scope_;  // GUI thread: the serial-number request of *IDN?

    // Off the GUI thread, one call at a time (the server and the setups
    // take turns): the measurement parameters (the Measure window keeps
    // its own).
    std::optional<double> channelCenterMHz_;
    std::optional<double> channelWidthMHz_;
    double obwPercent_ = 99;
    double ndb_ = 3;
    std::uint64_t wanted_ = 0;  // initiate(): the live sweep to wait for
    // The analyzer's serial number on the port it was asked on: *IDN?
    // asks the analyzer once for each port.
    struct KnownSerial {
        int port = 0;
        std::string number;
    };
    std::optional<KnownSerial> serial_;
};

}  // namespace rva::panel
