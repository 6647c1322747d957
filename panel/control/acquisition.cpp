#include "acquisition.h"

#include "text_rules.h"

#include <cstdio>
#include <utility>

namespace rva::panel {

namespace {

constexpr int kWatchPeriodMs = 500;

}  // namespace

Acquisition::Acquisition(RunControls& run, DisplayControls& display, AcquisitionTimer& timer, SettingApply& settings,
                         PanelContext& context, PortWatch& port)
    : run_(run),
      display_(display),
      timer_(timer),
      settings_(settings),
      context_(context),
      port_(port) {
    timer_.setOnInterrupt([this] { withdrawNextSweep(); });
}

Acquisition::~Acquisition() {
    timer_.setOnInterrupt({});
    scope_.abandonAll();
    nextSweep_.reset();
}

void Acquisition::stopRunning() {
    setRunning(false);
    if (traceLiveIn(linkState_)) setLink(LinkState::Idle);
}

void Acquisition::setRunning(bool running) {
    MeasurementState& st = context_.state;
    st.TraceRunning = running;
    if (running) {
        st.CurrentTraceColor = st.Settings.TraceColor;
        timer_.start();
        if (!watching_) scope_.spawn(watchLink());
    } else {
        timer_.stop();
    }
}

void Acquisition::cmdStart_Click() {
    if (closed_) return;
    if (context_.state.TraceRunning) {
        // Stop takes effect at once, even while a fetch hangs; the link
        // check of the press follows when the library is free.
        ++halts_;
        stopRunning();
        scope_.spawn(linkCheck(false));
        return;
    }
    if (startPending_) return;
    // No tick may run inside the check.
    timer_.stop();
    scope_.spawn(linkCheck(true));
}

Task<> Acquisition::linkCheck(bool starting) {
    BusyHold busy(run_);
    UnderWay underWay(handlersUnderWay_);
    MeasurementState& st = context_.state;
    InstrumentFacade& facade = context_.facade;
    if (starting) {
        startPending_ = true;
        co_await reopenPort();
        if (closed_) co_return;
    }
    const std::uint64_t halts = halts_;
    co_await facade.AcquireTrace(1);
    const std::string serial = co_await facade.SerialNumberText();
    if (closed_) co_return;
    // A serial number of up to five digits other than 99999 sorts before
    // "99999"; the library's no-answer value "999999" does not.
    if (serial < std::string("99999")) {
        st.LinkOK = true;
        co_await facade.AcquireTrace(1);
        if (closed_) co_return;
        showFetchOutcome();
        settings_.ShowMeasureSetting();
        display_.redraw(true);
    } else {
        st.LinkOK = false;
        if (!port_.open() && port_.knowsPorts()) {
            // Asked off the GUI thread; a start's check lasts until the
            // status line says why.
            const std::string why = co_await port_.problemOf(st.Settings.ComPort);
            if (closed_) co_return;
            setLink(LinkState::PortProblem, why);
        } else if (linkState_ != LinkState::NotAnswering) {
            silentSince_ = context_.now();
            setLink(LinkState::NotAnswering);
        }
        if (starting) startPending_ = false;
        context_.presenter.message("Communication Error!", "Warring");
        co_return;
    }
    if (starting) {
        startPending_ = false;
        // Stop, Freeze or closing pressed meanwhile win over this start.
        if (halts == halts_ && !st.TraceRunning) setRunning(true);
    }
    if (!st.TraceRunning && linkState_ == LinkState::Live) setLink(LinkState::Idle);
}

Task<> Acquisition::reopenPort() {
    const int port = context_.state.Settings.ComPort;
    if (port_.holdsWorkingPort(port)) co_return;
    // A port another application holds stays shut: the check that follows
    // fails, and the status line says who holds it.
    co_await openPort(port);
}

Task<Acquisition::PortOpening> Acquisition::openPort(int port) {
    // The outcome of an opening of the same port under way is this one's.
    while (opening_) {
        const std::shared_ptr<Opening> underWay = opening_;
        co_await underWay->done.wait();
        if (underWay->outcome && underWay->port == port) co_return *underWay->outcome;
    }
    const auto opening = std::make_shared<Opening>(context_.gui, port);
    opening_ = opening;
    // However this opening ends (also abandoned, the window going away), the
    // next may begin and those waiting for it go on.
    struct Ended {
        Ended(Acquisition& acquisition, std::shared_ptr<Opening> opening)
            : acquisition(acquisition),
              opening(std::move(opening)) {}
        Ended(const Ended&) = delete;
        Ended& operator=(const Ended&) = delete;
        ~Ended() {
            if (acquisition.opening_ == opening) acquisition.opening_.reset();
            opening->done.set();
        }
        Acquisition& acquisition;
        std::shared_ptr<Opening> opening;
    } ended {*this, opening};

    if (context_.portInUse) {
        const bool used = co_await context_.portInUse(port);
        if (used) {
            opening->outcome = PortOpening::Taken;
            co_return PortOpening::Taken;
        }
    }
    if (closed_) {
        opening->outcome = PortOpening::Failed;
        co_return PortOpening::Failed;
    }
    // The operator chose another port meanwhile, and the library went
    // there: it is not moved back.
    if (port != context_.state.Settings.ComPort) {
        opening->outcome = PortOpening::Superseded;
        co_return PortOpening::Superseded;
    }
    const bool opened = co_await port_.select(port);
    opening->outcome = opened ? PortOpening::Opened : PortOpening::Failed;
    co_return *opening->outcome;
}

void Acquisition::Timer1_Timer() {
    // A tick belongs to a running timer: a stray one after a stop does nothing.
    if (closed_ || !timer_.ticking()) return;
    // A tick never runs inside another: a timer tick that comes while one
    // is fetching is noted, and the next tick follows when it ends.
    if (tickInFlight_) {
        tickMissed_ = true;
        return;
    }
    scope_.spawn(tick());
}

Task<> Acquisition::tick() {
    UnderWay underWay(handlersUnderWay_);
    tickInFlight_ = true;
    tickMissed_ = false;
    fetchStartedMs_ = context_.facade.clockMs();
    std::shared_ptr<Sweep> sweep = std::exchange(nextSweep_, nullptr);
    if (!sweep) sweep = startSweep();
    // A sweep takes longer on the line than the tick interval, so ticks
    // follow one another at once. The next tick's sweep is queued on the
    // link right behind this one: the line never waits for the GUI (its
    // drawing, its turn of the event loop) between two sweeps.
    if (backToBack_ && timer_.ticking()) nextSweep_ = startSweep();
    co_await sweep->arrived.wait();
    tickInFlight_ = false;
    if (closed_) co_return;
    // Stop, Freeze or a setting change came while the sweep was on its way:
    // it is not drawn as a live trace.
    const bool live = timer_.interruptions() == sweep->interruptions;
    if (live && adapterLost()) {
        // What the sweep brought is the dead line's leftover: not shown.
        backToBack_ = false;
        scope_.spawn(heal());
        co_return;
    }
    // The timer asked for the next sweep while this one was on its way: it
    // follows at once, rather than at the timer's next whole interval.
    backToBack_ = live && tickMissed_ && timer_.ticking();
    if (live) showSweep();
    if (backToBack_) {
        timer_.start();
        scope_.spawn(tick());
    }
}

std::shared_ptr<Acquisition::Sweep> Acquisition::startSweep() {
    auto sweep = std::make_shared<Sweep>(context_.gui);
    sweep->interruptions = timer_.interruptions();
    sweep->fetch.spawn(fetchSweep(*sweep));
    return sweep;
}

Task<> Acquisition::fetchSweep(Sweep& sweep) {
    co_await context_.facade.AcquireTrace(1);
    sweep.arrived.set();
}

bool Acquisition::adapterLost() {
    const FetchOutcome outcome = context_.facade.lastFetch();
    if (outcome != FetchOutcome::Failed && outcome != FetchOutcome::Repeated) return false;
    return context_.state.TraceRunning && !context_.state.AdapterAway && port_.deviceGone();
}

Task<> Acquisition::heal() {
    context_.state.AdapterAway = true;
    bool opened = false;
    {
        // No ticks while the adapter is away; the timer runs again when the
        // pause ends (unless acquisition was stopped meanwhile).
        AcquisitionTimer::Pause pause(timer_);
        const std::string away = "The analyzer's adapter " + port_.device() + " was unplugged at " +
                                 formatClockTime(context_.now()) +
                                 ". Acquisition goes on by itself when it is plugged in again.";
        setLink(LinkState::Unplugged, away);
        // The dead line goes, so that the adapter can come back under its name.
        co_await port_.release();
        while (context_.state.TraceRunning && !closed_) {
            co_await sleepFor(context_.gui, kReplugPollMs);
            if (!context_.state.TraceRunning || closed_) break;
            const PortWatch::Return back = port_.deviceReturn();
            if (back != PortWatch::Return::Back) {
                setLink(LinkState::Unplugged, back == PortWatch::Return::Away ? away : port_.anotherAdapterText());
                continue;
            }
            opened = co_await port_.select(context_.state.Settings.ComPort);
            if (opened || closed_) break;
            const std::string why = co_await port_.problemOf(context_.state.Settings.ComPort);
            // Stopped while the system was asked: the stop's status stays.
            if (!context_.state.TraceRunning || closed_) break;
            setLink(LinkState::Unplugged, why + " Acquisition goes on by itself once the port opens.");
        }
    }
    context_.state.AdapterAway = false;
    // The first sweep follows at once, not a timer interval later.
    if (opened && !closed_ && timer_.ticking() && !tickInFlight_) scope_.spawn(tick());
}

void Acquisition::withdrawNextSweep() {
    backToBack_ = false;
    if (!nextSweep_) return;
    nextSweep_->fetch.abandonAll();
    nextSweep_.reset();
}

void Acquisition::showSweep() {
    MeasurementState& st = context_.state;
    showFetchOutcome();
    if (st.AverageOn) {
        st.Average.add(st.TraceData, st.DisplayTrace);
    } else {
        st.DisplayTrace = st.TraceData;
    }
    st.TraceShown = true;
    // The sweep as it arrived, with the levels shown (the average while
    // averaging): its time stamp and settings are those it came with.
    SweepRef shown = context_.facade.lastSweep();
    if (!shown) shown = std::make_shared<const SweepValue>();
    if (shown->levels != st.DisplayTrace) {
        SweepValue averaged = *shown;
        averaged.levels = st.DisplayTrace;
        shown = std::make_shared<const SweepValue>(std::move(averaged));
    }
    if (st.Hold.mode() != HoldMode::Off) st.Hold.add(st.DisplayTrace, shown->settings);
    if (!st.EditPending) settings_.ShowMeasureSetting();
    st.sweeps.publish(std::move(shown));
    display_.redraw(true);
}

void Acquisition::showFetchOutcome() {
    switch (context_.facade.lastFetch()) {
    case FetchOutcome::Fresh:
        setLink(context_.state.TraceRunning ? LinkState::Live : LinkState::Idle);
        break;
    case FetchOutcome::Repeated:
    case FetchOutcome::Failed:
        if (linkState_ != LinkState::NotAnswering) {
            silentSince_ = context_.now();
            setLink(LinkState::NotAnswering);
        }
        break;
    case FetchOutcome::None:
        break;
    }
}

void Acquisition::setLink(LinkState state, const std::string& detail) {
    const LinkState before = linkState_;
    // Every sweep confirms the state; only a change (or the seconds of a
    // wait, and the first showing) reaches the status line.
    if (state == before && state != LinkState::Waiting && linkShown_ && detail == linkText_) return;
    linkShown_ = true;
    linkState_ = state;
    linkText_ = detail;
    std::string text;
    switch (state) {
    case LinkState::Idle:
        text = "Stopped";
        break;
    case LinkState::Live:
        text = "Acquiring";
        break;
    case LinkState::Waiting: {
        const std::uint32_t overdueMs = context_.facade.clockMs() - fetchStartedMs_;
        text = "Waiting for the analyzer: no sweep for " + std::to_string(overdueMs / 1000) + " s";
        break;
    }
    case LinkState::NotAnswering:
        text = "No answer from the analyzer" + (port_.device().empty() ? std::string() : " on " + port_.device()) +
               " since " + formatClockTime(silentSince_) +
               ": the trace on screen is not live. Check that the analyzer is on and the cable is plugged in.";
        break;
    case LinkState::Unplugged:
    case LinkState::PortProblem:
        text = detail;
        break;
    }
    run_.showLink(state, text);
    // The display marks a trace that is not live, and stops marking it.
    if (traceLiveIn(before) != traceLiveIn(state)) display_.redraw(true);
}

Task<> Acquisition::watchLink() {
    watching_ = true;
    while (context_.state.TraceRunning && !closed_) {
        co_await sleepFor(context_.gui, kWatchPeriodMs);
        if (closed_) break;
        const bool overdue = tickInFlight_ && context_.facade.clockMs() - fetchStartedMs_ >= std::uint32_t(kOverdueMs);
        if (overdue && (linkState_ == LinkState::Live || linkState_ == LinkState::Waiting)) setLink(LinkState::Waiting);
    }
    watching_ = false;
}

void Acquisition::cmdAVG_Click() {
    if (closed_) return;
    MeasurementState& st = context_.state;
    st.AverageOn = !st.AverageOn;
    if (st.AverageOn) st.Average.restart(st.Settings.AverageCount);
}

void Acquisition::cmdFreeze_Click() {
    if (closed_) return;
    scope_.spawn(freeze());
}

Task<> Acquisition::freeze() {
    BusyHold busy(run_);
    UnderWay underWay(handlersUnderWay_);
    MeasurementState& st = context_.state;
    ++halts_;
    timer_.stop();
    if (st.AverageOn) cmdAVG_Click();
    if (st.TraceRunning) {
        stopRunning();
        co_await linkCheck(false);
        if (closed_) co_return;
    }
    st.CurrentTraceColor = st.Settings.TraceColor;
    co_await context_.facade.AcquireTrace(1);
    if (closed_) co_return;
    showSweep();
}

void Acquisition::close() {
    closed_ = true;
    ++halts_;
    context_.state.TraceRunning = false;
    timer_.stop();
}

}  // namespace rva::panel
