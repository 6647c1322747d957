// The heartbeat of the control panel: Start/Stop with its link check, the
// acquisition tick that fetches, averages and draws one sweep, the
// averaging switch, and Freeze.
//
// Sweeps arrive while the window stays live: the tick's fetch runs on the
// link while the GUI serves events. Stop and Freeze take effect on screen
// at once, even while a fetch hangs on a silent analyzer; the sweep such a
// fetch brings afterwards is not drawn as live, and the link check of the
// press follows when the library is free.
#pragma once

#include "acquisition_timer.h"
#include "panel_context.h"
#include "panel_controls.h"
#include "port_watch.h"
#include "setting_apply.h"
#include "task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace rva::panel {

class Acquisition {
public:
    // A frame overdue this long counts as Waiting on the status line.
    static constexpr int kOverdueMs = 2000;
    // While the adapter is away, this often the port watch looks for it.
    static constexpr int kReplugPollMs = 50;

    // Every reference must outlive the object.
    Acquisition(RunControls& run, DisplayControls& display, AcquisitionTimer& timer, SettingApply& settings,
                PanelContext& context, PortWatch& port);
    ~Acquisition();
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;

    // cmdStart: while stopped, checks the link (a sweep, the serial number)
    // and starts acquiring when the analyzer answers; while acquiring, stops
    // at once and then checks the link. A press while a start's check is
    // still under way adds nothing. "Communication Error!" when the
    // analyzer does not answer. Before a start's check the configured port
    // is opened again when the library holds no working one (a failed
    // open, an adapter pulled out or put back meanwhile); when it cannot be
    // opened, the status line says why. A press while the start-up still
    // asks whether the port is free waits for that opening and takes it as
    // its own.
    //
    // While acquiring, a sweep that brings nothing because the adapter was
    // pulled out stops the ticks (acquisition stays on), lets go of the
    // dead line and says so on the status line; when the same adapter is
    // back the port is opened again and the ticks go on by themselves.
    void cmdStart_Click();
    // One tick of Timer1: fetch a sweep, average it or show it, refresh the
    // settings unless a click is pending, redraw. A tick while the last one
    // is still fetching is skipped, and the next tick then follows as soon
    // as that one ends (a sweep takes longer on the line than the interval).
    void Timer1_Timer();
    // cmdAVG: averaging on (history restarted) or off.
    void cmdAVG_Click();
    // cmdFreeze: stops acquisition and averaging at once, then takes and
    // draws one fresh sweep.
    void cmdFreeze_Click();

    // The program is closing: nothing starts or is shown any more.
    void close();
    // Abandons every handler still waiting.
    void abandon() { scope_.abandonAll(); }

    LinkState linkState() const { return linkState_; }
    // Shows the link's state on the status line (start-up: "Stopped").
    void showLinkState() { setLink(linkState_, linkText_); }
    void showLinkState(LinkState state) { setLink(state); }
    // The configured port could not be opened: the status line says why.
    void showPortProblem(const std::string& why) { setLink(LinkState::PortProblem, why); }

    // What an opening of a port came to. Superseded: another port was
    // configured while it asked (the settings window's OK), and nothing
    // was moved.
    enum class PortOpening { Opened, Failed, Taken, Superseded };
    // Opens `port` unless another application holds it: asks the system
    // whether one does (the window goes on meanwhile) and, unless so, moves
    // the library to the port; nothing is moved once the program closes.
    // One opening at a time: asked for a port while an opening of it is
    // under way (Start pressed while the start-up still waits for its
    // answer), it waits for that one and gives its outcome, so that the
    // system is asked and the port selected once.
    Task<PortOpening> openPort(int port);

    // Waiting for a pulled-out adapter to come back.
    bool healing() const { return context_.state.AdapterAway; }
    // A tick's fetch is on its way.
    bool tickInFlight() const { return tickInFlight_; }
    // A start's link check is under way.
    bool startPending() const { return startPending_; }
    // Handlers under way that talk to the analyzer (ticks, link checks,
    // Freeze).
    int handlersUnderWay() const { return handlersUnderWay_; }

private:
    // One sweep on its way: the timer's interruptions when it was asked
    // for, a latch set when it has arrived, and its fetch (abandoning that
    // withdraws a fetch the link has not begun).
    struct Sweep {
        explicit Sweep(Dispatcher& gui) : arrived(gui) {}
        std::uint64_t interruptions = 0;
        Latch arrived;
        TaskScope fetch;
    };

    // An opening of a port under way, and what it came to once it ends
    // (nothing when it was abandoned).
    struct Opening {
        Opening(Dispatcher& gui, int port) : port(port), done(gui) {}
        int port;
        std::optional<PortOpening> outcome;
        Latch done;
    };

    Task<> linkCheck(bool starting);
    Task<> tick();
    Task<> freeze();
    // Starts fetching a sweep now.
    std::shared_ptr<Sweep> startSweep();
    Task<> fetchSweep(Sweep& sweep);
    // The timer was stopped or paused: a sweep queued ahead is not wanted.
    void withdrawNextSweep();
    // Averages or copies the sweep in TraceData into DisplayTrace, shows
    // the reported settings unless a click is pending, and redraws.
    void showSweep();
    // Watches the link while acquiring: a frame overdue is shown as Waiting.
    Task<> watchLink();
    void setRunning(bool running);
    // Opens the configured port again unless the library holds a working one.
    Task<> reopenPort();
    // The sweep just fetched brought nothing because the adapter is gone.
    bool adapterLost();
    // Waits for the adapter to come back, with the ticks paused.
    Task<> heal();
    // Stops acquiring; a silent analyzer stays shown as not answering.
    void stopRunning();
    // Counts a handler under way for as long as it lives.
    class UnderWay {
    public:
        explicit UnderWay(int& count) : count_(count) { ++count_; }
        UnderWay(const UnderWay&) = delete;
        UnderWay& operator=(const UnderWay&) = delete;
        ~UnderWay() { --count_; }

    private:
        int& count_;
    };
    void showFetchOutcome();
    // `detail` is the text of Unplugged and PortProblem.
    void setLink(LinkState state, const std::string& detail = {});

    RunControls& run_;
    DisplayControls& display_;
    AcquisitionTimer& timer_;
    SettingApply& settings_;
    PanelContext& context_;
    PortWatch& port_;
    TaskScope scope_;

    bool tickInFlight_ = false;
    bool tickMissed_ = false;
    bool startPending_ = false;
    bool closed_ = false;
    bool watching_ = false;
    int handlersUnderWay_ = 0;
    // Counts Stop, Freeze and closing: a start whose check was overtaken
    // by one of them does not start.
    std::uint64_t halts_ = 0;
    std::uint32_t fetchStartedMs_ = 0;
    // While sweeps come back to back: the next tick's sweep, queued on the
    // link behind the sweep of the tick under way.
    std::shared_ptr<Sweep> nextSweep_;
    // The opening of a port under way, if any.
    std::shared_ptr<Opening> opening_;
    bool backToBack_ = false;
    LinkState linkState_ = LinkState::Idle;
    bool linkShown_ = false;
    std::string linkText_;
    double silentSince_ = 0;  // date value of the first fetch that brought nothing new
};

}  // namespace rva::panel
