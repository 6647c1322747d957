/*
 * Answers a remote client's requests by working the control panel as its buttons and boxes do.
 * Work on the panel's state is posted to the GUI thread, and the calling thread blocks until it
 * has run or the program closes. A subscription keeps the newest sweep and a count of live ones
 * under a mutex, so figures are computed on the caller's thread and initiate() can tell
 * waitForSweep() which count to wait for. Analyzer settings pass through settingSent(), which
 * holds the client back until the panel has nothing pending.
 */
#include "window_instrument.h"

#include "control_panel.h"
#include "measure_setting.h"
#include "program_version.h"
#include "scpi_settings.h"
#include "sweep.h"
#include "sweep_figures.h"
#include "value_tables.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace rva::panel {

using remote::ScpiDone;
using remote::ScpiError;
using remote::ScpiResult;

namespace {

// Clients speak in Hz, the panel in MHz: 433920000 Hz / 1e6 = 433.92 MHz.
constexpr double kHzPerMHz = 1e6;
// A sweep asked for that does not come within this is the analyzer's
// silence (a sweep takes 0.18 s on the line).
constexpr auto kSweepWait = std::chrono::seconds(10);
constexpr int kAverageMin = 2, kAverageMax = 255;
// How often a setting's client looks whether the analyzer confirmed it.
constexpr auto kSettledPoll = std::chrono::milliseconds(10);

// Given whenever a call is cut short by close(), so a client gets an error instead of waiting on a
// GUI thread that no longer takes jobs.
const ScpiError kClosing {-240, "the program is ending"};
// For a marker or limit line number outside the ones the panel has; a bad value gets -222 instead.
ScpiError suffixOutOfRange() { return {-114, ""}; }

}  // namespace

// What the server's thread and the GUI thread share.
struct WindowInstrument::Shared {
    // Guards the fields below and also the done flag of each onGui() call. The one condition
    // variable serves finished jobs, new sweeps and closing alike, so wake-ups use notify_all and
    // each waiter tests its own condition.
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;
    SweepRef latest;               // the sweep on screen
    std::uint64_t liveSweeps = 0;  // live sweeps put on screen so far
};

WindowInstrument::WindowInstrument(ControlPanel& panel, Dispatcher& gui)
    : panel_(panel),
      gui_(gui),
      shared_(std::make_shared<Shared>()) {
    // The handler holds its own share of the state and not `this`, so what it writes to lives as
    // long as the handler does.
    sweeps_ = panel_.logic().context().state.sweeps.subscribe([shared = shared_](const SweepRef& sweep) {
        {
            const std::lock_guard lock(shared->mutex);
            shared->latest = sweep;
            // A sweep that is not live still becomes the latest one, but does not count:
            // waitForSweep() must not take it for the answer to initiate().
            if (sweep->live()) ++shared->liveSweeps;
        }
        shared->changed.notify_all();
    });
}

// After an earlier close() this runs it a second time, so each step in there has to bear
// repeating.
WindowInstrument::~WindowInstrument() { close(); }

// The flag goes up first and the waiters are woken, so that blocked client calls give up; then the
// sweep subscription and the tasks under way are dropped. From here on onGui() refuses new jobs.
void WindowInstrument::close() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->changed.notify_all();
    sweeps_.reset();
    scope_.abandonAll();
}

// Runs the job on the GUI thread and blocks until it is done. Returns false when closing came
// first, in which case the job may not have run at all. The mutex is not held while the job runs,
// so a job may lock it itself, as the one in initiate() does. Call it from another thread than the
// GUI's: the caller sleeps until the job is through.
bool WindowInstrument::onGui(std::function<void()> job) {
    struct Call {
        bool done = false;
    };
    // Shared with the posted closure, which may still be in the queue after the caller has given
    // up and its stack frame is gone.
    auto call = std::make_shared<Call>();
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->closing) return false;
    }
    gui_.post([shared = shared_, call, job = std::move(job)] {
        {
            const std::lock_guard lock(shared->mutex);
            // Looked at again because closing can come between the post and this moment. Jobs
            // write into locals of the waiting caller, so none may start once that caller has been
            // told to leave.
            if (shared->closing) return;
        }
        job();
        {
            const std::lock_guard lock(shared->mutex);
            call->done = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return call->done || shared_->closing; });
    // A job that finished just as closing began still counts as done, and its result is used.
    return call->done;
}

// Carries a query's result back from the GUI thread. The lambda writes into a local of this
// function, which works because onGui() blocks until it has run. The result starts out as the
// closing error and is replaced by whatever the query returns, a failure included.
template <class T>
ScpiResult<T> WindowInstrument::queryOnGui(std::function<ScpiResult<T>()> query) {
    ScpiResult<T> result = ScpiResult<T>::failed(kClosing.code, kClosing.detail);
    if (!onGui([&] { result = query(); })) return ScpiResult<T>::failed(kClosing.code, kClosing.detail);
    return result;
}

// The same for commands that have no value to return: the job's own error code comes back unless
// closing prevented the job.
ScpiDone WindowInstrument::doneOnGui(std::function<ScpiDone()> set) {
    ScpiDone done = kClosing;
    if (!onGui([&] { done = set(); })) return kClosing;
    return done;
}

// Copies the reference under the lock, so the caller can go on computing from its sweep while the
// GUI thread puts up the next. It is null until a first sweep has come, which callers must test.
SweepRef WindowInstrument::latestSweep() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->latest;
}

// --- Identity and reset ----------------------------------------------------------------

std::string WindowInstrument::identity() {
    // The serial number, asked of the analyzer on the link once for each
    // port; the GUI thread goes on meanwhile.
    struct Answer {
        // Has its own lock and lives on the heap: the task that fills it may finish after the wait
        // below has timed out.
        std::mutex mutex;
        std::condition_variable came;
        std::optional<std::string> serial;
    };
    auto answer = std::make_shared<Answer>();
    int port = 0;
    const bool asked = onGui([this, answer, &port] {
        ControlPanelLogic& logic = panel_.logic();
        port = logic.context().state.Settings.ComPort;
        // The number is kept with the port it was read on; a change of port makes it stale and
        // leads to a new question.
        if (serial_ && serial_->port == port) return;
        // A coroutine lambda must not capture, since the lambda object is gone after the first
        // suspension. What the task needs comes as parameters, which are kept in its frame; the
        // facade is only referred to and has to outlive the task.
        scope_.spawn([](InstrumentFacade& facade, std::shared_ptr<Answer> a) -> Task<> {
            std::string serial = co_await facade.SerialNumberText();
            {
                const std::lock_guard lock(a->mutex);
                a->serial = std::move(serial);
            }
            a->came.notify_all();
        }(logic.context().facade, answer));
    });
    // The wait is done here and not inside the GUI job, which only starts the task. After a
    // timeout or a "999999" serial_ stays as it was, so the next identity query asks again.
    if (asked && !(serial_ && serial_->port == port)) {
        std::unique_lock lock(answer->mutex);
        // "999999": no answer from the analyzer.
        if (answer->came.wait_for(lock, kSweepWait, [&] { return answer->serial.has_value(); }) &&
            *answer->serial != "999999")
            serial_ = KnownSerial {port, *answer->serial};
    }
    // The port is compared once more because serial_ may still hold another port's number: known
    // for port 3, now on a silent port 4, the answer carries "0" and not the old serial.
    const bool known = asked && serial_ && serial_->port == port;
    return "Halvorn,RVA-236," + (known ? serial_->number : std::string("0")) + "," + programVersion();
}

// First the measurement choices kept in this object, then the panel's switches in one GUI job,
// then the analyzer's settings: center 80 MHz, span 10 MHz, reference level 0 dBm. The braced list
// runs all three setters, left to right, before the loop looks at a result; the first error in
// that order is returned.
ScpiDone WindowInstrument::reset() {
    channelCenterMHz_.reset();
    channelWidthMHz_.reset();
    obwPercent_ = 99;
    ndb_ = 3;
    const ScpiDone done = doneOnGui([this] {
        ControlPanelLogic& logic = panel_.logic();
        MeasurementState& st = logic.context().state;
        // The buttons toggle, so averaging and the TG mode are clicked only when they are on; a
        // blind click would switch them on.
        if (st.AverageOn) logic.acquisition().cmdAVG_Click();
        for (int i = 0; i < 5; ++i) logic.markers().setOn(i, false);
        for (int slot = 0; slot < LimitSlots::kSlots; ++slot) logic.limits().switchOn(slot, false);
        if (st.TGModeOn) logic.trackingGenerator().cmdTGMode_Click();
        return ScpiDone {};
    });
    if (done.code != 0) return done;
    // One after the other, each confirmed by the analyzer.
    for (const ScpiDone& step : {setCenterHz(80e6), setSpanHz(10e6), setRefLevelDbm(0)})
        if (step.code != 0) return step;
    // Sweeping starts last, when the three settings have been confirmed.
    return setContinuous(true);
}

// Takes the outcome of handing a setting to the panel and turns it into the outcome of the
// analyzer's confirmation. An error passes straight through, without a wait.
ScpiDone WindowInstrument::settingSent(ScpiDone done) {
    if (done.code != 0) return done;
    // The panel's apply sends the setting and waits until the analyzer
    // reports it; the client's next command comes after.
    const auto until = std::chrono::steady_clock::now() + kSweepWait;
    for (;;) {
        bool sent = false;
        // Each look is a short job of its own, so the GUI thread is free between looks to get on
        // with the sending. Nothing at all may be pending, not just this client's setting.
        if (!onGui([&] { sent = panel_.logic().settings().pending() == 0; })) return kClosing;
        if (sent) return {};
        // The time is checked after the look, so a confirmation that is there at the last moment
        // still wins.
        if (std::chrono::steady_clock::now() > until) return {-240, "the analyzer did not confirm the setting"};
        std::this_thread::sleep_for(kSettledPoll);
    }
}

// --- The sweep's settings ----------------------------------------------------------------

ScpiDone WindowInstrument::setCenterHz(double hz) {
    const double mhz = hz / kHzPerMHz;
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // The same form guards the other numeric settings.
    if (!(mhz >= kLowestCenterMHz && mhz <= kHighestCenterMHz)) return {-222, ""};
    return settingSent(doneOnGui([this, mhz] {
        panel_.logic().settings().centerSet(mhz);
        return ScpiDone {};
    }));
}

ScpiResult<double> WindowInstrument::centerHz() {
    return queryOnGui<double>(
        [this] { return ScpiResult<double>::of(panel_.logic().context().state.Measure.center.mhz * kHzPerMHz); });
}

ScpiDone WindowInstrument::setSpanHz(double hz) {
    // The analyzer takes spans by code. A width without a code gets -222 and does not reach the
    // panel.
    const std::optional<int> code = remote::spanCodeOfHz(hz);
    if (!code) return {-222, ""};
    return settingSent(doneOnGui([this, code = *code] {
        panel_.logic().settings().entrySet(Selector::Span, code);
        return ScpiDone {};
    }));
}

ScpiResult<double> WindowInstrument::spanHz() {
    return queryOnGui<double>([this] {
        // The span counts as known when it has a code, is zero span, or has a positive width per
        // division.
        const SpanSetting& span = panel_.logic().context().state.Measure.span;
        // A first run shows no span until a sweep reports one.
        if (!span.code && !span.zero && !(span.perDivMHz > 0))
            return ScpiResult<double>::failed(-230, "no span shown yet: \"" + span.shown + "\"");
        return ScpiResult<double>::of(remote::wholeSpanHz(span));
    });
}

ScpiResult<double> WindowInstrument::startHz() {
    return queryOnGui<double>([this] {
        // Center and span are read in the same job, so both edges come from one state of the
        // panel.
        const MeasureSetting& m = panel_.logic().context().state.Measure;
        return ScpiResult<double>::of(
            remote::sweepEdges(m.center.mhz * kHzPerMHz, remote::wholeSpanHz(m.span)).startHz);
    });
}

ScpiResult<double> WindowInstrument::stopHz() {
    return queryOnGui<double>([this] {
        const MeasureSetting& m = panel_.logic().context().state.Measure;
        return ScpiResult<double>::of(remote::sweepEdges(m.center.mhz * kHzPerMHz, remote::wholeSpanHz(m.span)).stopHz);
    });
}

ScpiDone WindowInstrument::setRefLevelDbm(double dBm) {
    const std::optional<int> code = remote::refLevelCodeOfDbm(dBm);
    // As with the span, only levels that have a code are taken; the code, not the dBm value, goes
    // to the panel.
    if (!code) return {-222, ""};
    return settingSent(doneOnGui([this, code = *code] {
        panel_.logic().settings().entrySet(Selector::RefLevel, code);
        return ScpiDone {};
    }));
}

ScpiResult<double> WindowInstrument::refLevelDbm() {
    return queryOnGui<double>(
        [this] { return ScpiResult<double>::of(panel_.logic().context().state.Measure.refLevel.dBm); });
}

ScpiDone WindowInstrument::setRbwHz(double hz) {
    const std::optional<int> code = remote::rbwCodeOfHz(hz);
    if (!code) return {-222, ""};
    // Outside zero span the analyzer chooses its own, as in the window.
    return settingSent(doneOnGui([this, code = *code] {
        panel_.logic().settings().entrySet(Selector::Rbw, code);
        return ScpiDone {};
    }));
}

ScpiResult<double> WindowInstrument::rbwHz() {
    // Taken from the sweep and not from the panel's setting, since the analyzer may have chosen
    // another RBW than the one asked for.
    const SweepRef sweep = latestSweep();
    if (!sweep) return ScpiResult<double>::failed(-230, "no sweep yet");
    if (!sweep->settings.rbw.hz) return ScpiResult<double>::failed(-230, "the analyzer reports no RBW");
    return ScpiResult<double>::of(*sweep->settings.rbw.hz);
}

// --- Averaging ---------------------------------------------------------------------------

ScpiDone WindowInstrument::setAveraging(bool on) {
    return doneOnGui([this, on] {
        ControlPanelLogic& logic = panel_.logic();
        // The button toggles, so it is clicked only when the wanted state differs; asking twice
        // for the same state changes nothing.
        if (logic.context().state.AverageOn != on) logic.acquisition().cmdAVG_Click();
        return ScpiDone {};
    });
}

ScpiResult<bool> WindowInstrument::averaging() {
    return queryOnGui<bool>([this] { return ScpiResult<bool>::of(panel_.logic().context().state.AverageOn); });
}

ScpiDone WindowInstrument::setAverageCount(int count) {
    if (count < kAverageMin || count > kAverageMax) return {-222, ""};
    return doneOnGui([this, count] {
        MeasurementState& st = panel_.logic().context().state;
        // The range check above keeps the count within 255, so the cast loses nothing.
        st.Settings.AverageCount = static_cast<std::int16_t>(count);
        // A running average starts afresh with the new count. With averaging off, only the number
        // is stored.
        if (st.AverageOn) st.Average.restart(count);
        return ScpiDone {};
    });
}

ScpiResult<int> WindowInstrument::averageCount() {
    return queryOnGui<int>(
        [this] { return ScpiResult<int>::of(panel_.logic().context().state.Settings.AverageCount); });
}

// --- Sweeping ------------------------------------------------------------------------------

ScpiDone WindowInstrument::setContinuous(bool on) {
    return doneOnGui([this, on] {
        Acquisition& acquisition = panel_.logic().acquisition();
        const bool running = panel_.logic().context().state.TraceRunning;
        // One button both starts and stops, hence the comparison first. A start still pending is
        // not clicked again.
        if (running != on && !acquisition.startPending()) acquisition.cmdStart_Click();
        return ScpiDone {};
    });
}

ScpiResult<bool> WindowInstrument::continuous() {
    return queryOnGui<bool>([this] {
        ControlPanelLogic& logic = panel_.logic();
        return ScpiResult<bool>::of(logic.context().state.TraceRunning);
    });
}

// Works out the value liveSweeps must reach before this request is fulfilled and leaves it in
// wanted_ for waitForSweep(). It does not wait itself.
ScpiDone WindowInstrument::initiate() {
    std::uint64_t wanted = 0;
    const ScpiDone done = doneOnGui([this, &wanted] {
        ControlPanelLogic& logic = panel_.logic();
        Acquisition& acquisition = logic.acquisition();
        // Read in the same job as the running state and tickInFlight(), so that the target fits
        // them. With 41 live sweeps so far and one on its way the target is 43: number 42 began
        // before the request. With none on its way, or when stopped, it is 42.
        const std::uint64_t live = [&] {
            const std::lock_guard lock(shared_->mutex);
            return shared_->liveSweeps;
        }();
        if (logic.context().state.TraceRunning) {
            // A sweep on its way began before: the one after it.
            wanted = live + (acquisition.tickInFlight() ? 2 : 1);
        } else {
            // Stopped: one fresh sweep, as Freeze takes it.
            acquisition.cmdFreeze_Click();
            wanted = live + 1;
        }
        return ScpiDone {};
    });
    // The target is never lowered here: a second request keeps the later of the two. If closing
    // cut the job short, `wanted` is still 0 and changes nothing.
    wanted_ = std::max(wanted_, wanted);
    return done;
}

ScpiDone WindowInstrument::abort() {
    // A target of 0 is always reached, so a waitForSweep() after this returns at once.
    wanted_ = 0;
    return doneOnGui([this] {
        ControlPanelLogic& logic = panel_.logic();
        if (logic.context().state.TraceRunning) logic.acquisition().cmdStart_Click();
        return ScpiDone {};
    });
}

// Returns at once when the count is already there, otherwise sleeps until the subscription raises
// it. The wait lets go of the mutex meanwhile, which the subscription needs for counting.
ScpiDone WindowInstrument::waitForSweep() {
    std::unique_lock lock(shared_->mutex);
    const std::uint64_t wanted = wanted_;
    const bool came =
        shared_->changed.wait_for(lock, kSweepWait, [&] { return shared_->closing || shared_->liveSweeps >= wanted; });
    // Tested before `came`, because closing also ends the wait as if it had succeeded.
    if (shared_->closing) return kClosing;
    if (!came) return {-240, "no sweep came: the analyzer does not answer"};
    return {};
}

// --- Traces ----------------------------------------------------------------------------------

remote::ScpiResult<std::vector<double>> WindowInstrument::trace(remote::TraceKind kind) {
    // The live trace comes from the latest sweep and is scaled with the reference level that sweep
    // was taken at, not with the panel's present one. The hold traces live in the panel and need
    // the GUI thread.
    if (kind == remote::TraceKind::Live) {
        const SweepRef sweep = latestSweep();
        if (!sweep) return ScpiResult<std::vector<double>>::failed(-230, "no sweep yet");
        return ScpiResult<std::vector<double>>::of(remote::levelsDbm(sweep->levels, sweep->settings.refLevelDbm));
    }
    return queryOnGui<std::vector<double>>([this, kind] {
        const MeasurementState& st = panel_.logic().context().state;
        const bool max = kind == remote::TraceKind::MaxHold;
        // A hold that is not shown is refused with -221 before its levels are read.
        if (max ? !st.Hold.showsMax() : !st.Hold.showsMin())
            return ScpiResult<std::vector<double>>::failed(-221, max ? "no max hold" : "no min hold");
        return ScpiResult<std::vector<double>>::of(
            remote::levelsDbm(max ? st.Hold.max() : st.Hold.min(), st.Measure.refLevel.dBm));
    });
}

// --- Markers -------------------------------------------------------------------------------------

ScpiDone WindowInstrument::setMarker(int n, bool on) {
    // Clients count markers from 1 to 5, the panel from 0 to 4, hence n - 1 in the calls. The
    // check must come first, as the number later serves as an index.
    if (n < 1 || n > 5) return suffixOutOfRange();
    return doneOnGui([this, n, on] {
        panel_.logic().markers().setOn(n - 1, on);
        return ScpiDone {};
    });
}

ScpiResult<bool> WindowInstrument::marker(int n) {
    if (n < 1 || n > 5) return {std::nullopt, suffixOutOfRange()};
    return queryOnGui<bool>([this, n] {
        return ScpiResult<bool>::of(panel_.logic().context().state.Markers[static_cast<std::size_t>(n - 1)].on);
    });
}

ScpiDone WindowInstrument::setMarkerHz(int n, double hz) {
    if (n < 1 || n > 5) return suffixOutOfRange();
    const double mhz = hz / kHzPerMHz;
    // Both bounds are exclusive, and NaN fails them as well.
    if (!(mhz > 0 && mhz < kStepCeilingMHz)) return {-222, ""};
    return doneOnGui([this, n, mhz] {
        panel_.logic().markers().placeMarker(n - 1, mhz);
        return ScpiDone {};
    });
}

ScpiResult<double> WindowInstrument::markerHz(int n) {
    if (n < 1 || n > 5) return {std::nullopt, suffixOutOfRange()};
    return queryOnGui<double>([this, n] {
        const MarkerSetting& m = panel_.logic().context().state.Markers[static_cast<std::size_t>(n - 1)];
        return ScpiResult<double>::of(m.freq.value * kHzPerMHz);
    });
}

// Built from marker() and markerHz(), two separate trips to the GUI thread, and then the latest
// sweep. marker() also checks the number, so its error is passed on.
ScpiResult<double> WindowInstrument::markerDbm(int n) {
    const ScpiResult<bool> on = marker(n);
    if (!on.ok()) return {std::nullopt, on.error};
    if (!*on.value) return ScpiResult<double>::failed(-221, "marker off");
    const ScpiResult<double> hz = markerHz(n);
    if (!hz.ok()) return hz;
    const SweepRef sweep = latestSweep();
    if (!sweep) return ScpiResult<double>::failed(-230, "no sweep yet");
    // markerLevelOf() works in MHz, so the frequency is converted back.
    return remote::markerLevelOf(remote::figureSweep(sweep->levels, sweep->settings), *hz.value / kHzPerMHz);
}

ScpiDone WindowInstrument::markerToPeak(int n) {
    if (n < 1 || n > 5) return suffixOutOfRange();
    return doneOnGui([this, n] {
        Markers& markers = panel_.logic().markers();
        // Marker 1 goes through the panel's own peak button. The others are placed here: the
        // highest point of the displayed trace is turned into MHz with the present center and
        // span.
        if (n == 1) {
            markers.cmdPeak_Click();
        } else {
            const MeasurementState& st = panel_.logic().context().state;
            // Without a shown trace there is no peak to look for, so the marker stays where it is.
            if (!st.TraceShown) return ScpiDone {-230, "no sweep yet"};
            markers.placeMarker(n - 1, ConvertNthPointToMHz(PeakPoint(st.DisplayTrace), st.Measure));
        }
        return ScpiDone {};
    });
}

// --- Measurements of the latest sweep -----------------------------------------------------------

ScpiDone WindowInstrument::setChannelCenterHz(double hz) {
    // The first test refuses zero, negative values and NaN, the second infinity. The channel is
    // kept in this object only; neither the panel nor the analyzer hears of it.
    if (!(hz > 0) || !std::isfinite(hz)) return {-222, ""};
    channelCenterMHz_ = hz / kHzPerMHz;
    return {};
}

ScpiResult<double> WindowInstrument::channelCenterHz() {
    // Until the client sets a channel center, the answer follows the panel's center frequency.
    if (channelCenterMHz_) return ScpiResult<double>::of(*channelCenterMHz_ * kHzPerMHz);
    return centerHz();
}

ScpiDone WindowInstrument::setChannelWidthHz(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) return {-222, ""};
    channelWidthMHz_ = hz / kHzPerMHz;
    return {};
}

// Gives only what the client has set itself. Unlike channelCenterHz() and channelWidthHz() it puts
// no fallback from center or span in place of an unset value.
remote::ChannelChoice WindowInstrument::channelChoice() {
    remote::ChannelChoice choice;
    if (channelCenterMHz_) choice.centerHz = *channelCenterMHz_ * kHzPerMHz;
    if (channelWidthMHz_) choice.widthHz = *channelWidthMHz_ * kHzPerMHz;
    return choice;
}

ScpiResult<double> WindowInstrument::channelWidthHz() {
    if (channelWidthMHz_) return ScpiResult<double>::of(*channelWidthMHz_ * kHzPerMHz);
    const ScpiResult<double> span = spanHz();
    if (!span.ok()) return span;
    // Without a width of its own the channel is reported as a tenth of the span: 10 MHz of span
    // gives 1 MHz.
    return ScpiResult<double>::of(*span.value / 10);
}

ScpiResult<remote::ChannelPowerFigures> WindowInstrument::channelPower() {
    const SweepRef sweep = latestSweep();
    if (!sweep) return ScpiResult<remote::ChannelPowerFigures>::failed(-230, "no sweep yet");
    // Center and width go along as optionals in MHz; an unset one is passed on empty.
    return remote::channelPowerOf(remote::figureSweep(sweep->levels, sweep->settings), channelCenterMHz_,
                                  channelWidthMHz_);
}

ScpiDone WindowInstrument::setObwPercent(double percent) {
    // Zero is refused, 100 is allowed.
    if (!(percent > 0 && percent <= 100)) return {-222, ""};
    obwPercent_ = percent;
    return {};
}

ScpiResult<double> WindowInstrument::obwPercent() { return ScpiResult<double>::of(obwPercent_); }

ScpiResult<remote::OccupiedBandwidthFigures> WindowInstrument::occupiedBandwidth() {
    const SweepRef sweep = latestSweep();
    if (!sweep) return ScpiResult<remote::OccupiedBandwidthFigures>::failed(-230, "no sweep yet");
    // Uses the same channel choice as channelPower(), plus the percentage, which is 99 after a
    // reset.
    return remote::occupiedBandwidthOf(remote::figureSweep(sweep->levels, sweep->settings), channelCenterMHz_,
                                       channelWidthMHz_, obwPercent_);
}

ScpiDone WindowInstrument::setNdb(double dB) {
    // Above 0 and up to 80 dB; NaN is refused.
    if (!(dB > 0 && dB <= 80)) return {-222, ""};
    ndb_ = dB;
    return {};
}

ScpiResult<double> WindowInstrument::ndb() { return ScpiResult<double>::of(ndb_); }

ScpiResult<remote::NdbBandwidthFigures> WindowInstrument::ndbBandwidth() {
    const SweepRef sweep = latestSweep();
    if (!sweep) return ScpiResult<remote::NdbBandwidthFigures>::failed(-230, "no sweep yet");
    // Takes the whole sweep and the drop in dB; the channel choice plays no part here.
    return remote::ndbBandwidthOf(remote::figureSweep(sweep->levels, sweep->settings), ndb_);
}

// --- Limit lines ----------------------------------------------------------------------------------

ScpiDone WindowInstrument::setLimitName(int n, const std::string& name) {
    if (n < 1 || n > 2) return suffixOutOfRange();
    return doneOnGui([this, n, name] {
        LimitSlots& limits = panel_.logic().limits();
        // The folder is listed anew for each command, so a limit line saved a moment ago can be
        // chosen. The name must match exactly, case included.
        const std::vector<std::string> names = listLimitNames(limits.workingFolder());
        if (std::find(names.begin(), names.end(), name) == names.end())
            return ScpiDone {-224, "no limit line \"" + name + "\""};
        limits.choose(n - 1, name);
        return ScpiDone {};
    });
}

ScpiResult<std::string> WindowInstrument::limitName(int n) {
    if (n < 1 || n > 2) return {std::nullopt, suffixOutOfRange()};
    return queryOnGui<std::string>([this, n] {
        const std::string& shown = panel_.logic().limits().selection(n - 1);
        // The panel says "NONE" for an empty slot; the client gets an empty string.
        return ScpiResult<std::string>::of(shown == "NONE" ? std::string() : shown);
    });
}

ScpiDone WindowInstrument::setLimit(int n, bool on) {
    if (n < 1 || n > 2) return suffixOutOfRange();
    return doneOnGui([this, n, on] {
        LimitSlots& limits = panel_.logic().limits();
        // A slot can be switched on only once a line is chosen for it; switching off is allowed in
        // any case.
        if (on && limits.selection(n - 1) == "NONE") return ScpiDone {-221, "limit line without a name"};
        limits.switchOn(n - 1, on);
        return ScpiDone {};
    });
}

ScpiResult<bool> WindowInstrument::limit(int n) {
    if (n < 1 || n > 2) return {std::nullopt, suffixOutOfRange()};
    return queryOnGui<bool>([this, n] { return ScpiResult<bool>::of(panel_.logic().limits().on(n - 1)); });
}

ScpiResult<bool> WindowInstrument::limitFail(int n) {
    if (n < 1 || n > 2) return {std::nullopt, suffixOutOfRange()};
    // The points are copied out on the GUI thread, and the comparison with the sweep then runs on
    // the caller's thread without holding up the window.
    const ScpiResult<std::vector<LimitPoint>> line = queryOnGui<std::vector<LimitPoint>>([this, n] {
        const LimitSlots& limits = panel_.logic().limits();
        if (!limits.on(n - 1)) return ScpiResult<std::vector<LimitPoint>>::failed(-221, "limit line off");
        return ScpiResult<std::vector<LimitPoint>>::of(limits.points(n - 1));
    });
    if (!line.ok()) return {std::nullopt, line.error};
    const SweepRef sweep = latestSweep();
    if (!sweep) return ScpiResult<bool>::failed(-230, "no sweep yet");
    return ScpiResult<bool>::of(remote::crossesLine(remote::figureSweep(sweep->levels, sweep->settings), *line.value));
}

// --- The tracking generator, through its buttons and boxes ----------------------------------------

ScpiDone WindowInstrument::setMode(remote::InstrumentMode mode) {
    return doneOnGui([this, mode] {
        ControlPanelLogic& logic = panel_.logic();
        const bool tg = mode == remote::InstrumentMode::TrackingGenerator;
        // The mode button toggles, so asking for the mode already in force does nothing.
        if (logic.context().state.TGModeOn != tg) logic.trackingGenerator().cmdTGMode_Click();
        return ScpiDone {};
    });
}

ScpiResult<remote::InstrumentMode> WindowInstrument::mode() {
    return queryOnGui<remote::InstrumentMode>([this] {
        return ScpiResult<remote::InstrumentMode>::of(panel_.logic().context().state.TGModeOn
                                                          ? remote::InstrumentMode::TrackingGenerator
                                                          : remote::InstrumentMode::SpectrumAnalyzer);
    });
}

ScpiDone WindowInstrument::setOutput(bool on) {
    return doneOnGui([this, on] {
        ControlPanelLogic& logic = panel_.logic();
        const MeasurementState& st = logic.context().state;
        // Only switching on needs the TG mode; switching off is accepted in either mode.
        if (on && !st.TGModeOn) return ScpiDone {-221, "not in TG mode"};
        if (st.TGOutputOn != on) logic.trackingGenerator().cmdTGON_Click();
        return ScpiDone {};
    });
}

ScpiResult<bool> WindowInstrument::output() {
    return queryOnGui<bool>([this] { return ScpiResult<bool>::of(panel_.logic().context().state.TGOutputOn); });
}

ScpiDone WindowInstrument::setSourceLevelDbm(double dBm) {
    if (!(dBm >= TrackingGenerator::kLevelMin && dBm <= TrackingGenerator::kLevelMax)) return {-222, ""};
    return doneOnGui([this, dBm] {
        TrackingGenerator& tg = panel_.logic().trackingGenerator();
        // The value goes in as text, as if typed and confirmed with Enter. The box gets whole dBm:
        // std::lround rounds halves away from zero, so 0.4 is typed as "0".
        tg.boxTyped(TGBox::Level, std::to_string(std::lround(dBm)));
        tg.boxEnter(TGBox::Level);
        return ScpiDone {};
    });
}

ScpiResult<double> WindowInstrument::sourceLevelDbm() {
    return queryOnGui<double>([this] { return ScpiResult<double>::of(panel_.logic().context().state.TGLevel.value); });
}

ScpiDone WindowInstrument::setSourceOffsetHz(double hz) {
    // The box works in whole kHz: 1500 Hz is 1.5 kHz and is typed as "2". The range is checked on
    // the value before rounding.
    const double kHz = hz / 1e3;
    if (!(kHz >= TrackingGenerator::kOffsetMin && kHz <= TrackingGenerator::kOffsetMax)) return {-222, ""};
    return doneOnGui([this, kHz] {
        TrackingGenerator& tg = panel_.logic().trackingGenerator();
        tg.boxTyped(TGBox::Offset, std::to_string(std::lround(kHz)));
        tg.boxEnter(TGBox::Offset);
        return ScpiDone {};
    });
}

// The panel keeps the offset in kHz, so the answer is in Hz after rounding: an offset sent as 1500
// Hz and typed as 2 kHz reads 2000.
ScpiResult<double> WindowInstrument::sourceOffsetHz() {
    return queryOnGui<double>(
        [this] { return ScpiResult<double>::of(panel_.logic().context().state.TGOffset.value * 1e3); });
}

}  // namespace rva::panel
