/*
 * Starts and ends the control panel's session and reports on the opening of the analyzer's port.
 * load() has to come before activate(): it fills the settings record the port number is taken from
 * and clears the flag that lets activate() go ahead. The units share context_.state; load()
 * spreads the stored texts over it, and saveOperationOnce() gathers the current ones back from it.
 * Port work runs as coroutines in scope_, which test closed_ after a wait before they show
 * anything more.
 */
#include "control_panel_logic.h"

#include "state_file.h"
#include "sweep.h"
#include "text_rules.h"
#include "value_tables.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace rva::panel {

// Members are initialised in the order the header declares them, not the order written here.
// context_ has to stay ahead of timer_, and timer_, settings_, port_ and markers_ ahead of the
// units that are handed them. `context` has been moved from after the second line, so the later
// initialisers read context_.
ControlPanelLogic::ControlPanelLogic(ControlPanelView& view, PanelContext context)
    : view_(view),
      context_(std::move(context)),
      timer_(view, context_.state.TraceRunning),
      settings_(view, view, timer_, context_),
      port_(context_.facade, context_.ports),
      acquisition_(view, view, timer_, settings_, context_, port_),
      markers_(view, view, context_.state),
      display_(settings_, markers_, context_.state, context_.presenter),
      tg_(view, view, view, timer_, context_),
      limits_(
          view, context_.presenter, [&view] { view.redraw(false); }, context_.programFolder + "/Working") {}

// Waiting handlers are dropped here while every unit they refer to still exists.
ControlPanelLogic::~ControlPanelLogic() { abandon(); }

// scope_ goes first because its coroutines wait on acquisition_ and port_.
void ControlPanelLogic::abandon() {
    scope_.abandonAll();
    acquisition_.abandon();
    settings_.abandon();
    tg_.abandon();
}

void ControlPanelLogic::load() {
    MeasurementState& st = context_.state;
    st.DisplayTrace.fill(0);
    st.PlayTrace.fill(0);
    st.TraceShown = false;

    // A first run starts from usable defaults rather than an all-zero
    // record (black on black, no averaging history, no port).
    const LoadResult loaded = LoadOperation(context_.programFolder);
    // The record is taken over whatever the status, so an unreadable file still leaves settings to
    // work with; only that case is reported.
    st.Settings = loaded.settings;
    if (loaded.status == LoadStatus::Unreadable)
        context_.presenter.message(loaded.error + "\nThe program starts with its default settings.", "rvapanel");
    SettingsRecord& set = st.Settings;

    // The last session's texts, each read once; a setting the file lacks
    // keeps what the control showed.
    MeasureSetting& m = st.Measure;
    if (const std::string t = set.LastCenterFreq.trimmedUtf8(); !t.empty()) m.center = CenterSetting::typed(t);
    if (const std::string t = set.LastRefLevel.trimmedUtf8(); !t.empty()) m.refLevel = RefLevelSetting::fromText(t);
    if (const std::string t = set.LastSpan.trimmedUtf8(); !t.empty()) {
        m.span = SpanSetting::fromText(t);
        // The stored span decides whether the RBW controls take a choice, so they follow a
        // restored zero span at once.
        showRbwSelectable(view_, st, trimmed(t) == kZeroSpan);
    }
    if (const std::string t = set.LastRBW.trimmedUtf8(); !t.empty()) m.rbw = RbwSetting::fromText(t);
    // Shown once, after all four texts are in place.
    showMeasure(view_, m);
    if (set.ShutterDir.trimmed().empty()) set.ShutterDir.assignUtf8(context_.programFolder);
    // Going through setText also makes each restored text the one a mistyped entry falls back to.
    for (int i = 0; i < 5; ++i) markers_.setText(i, set.LastMarker[static_cast<std::size_t>(i)].trimmedUtf8());

    st.CurrentTraceColor = set.TraceColor;
    // Display units per graticule division: 498 / 10 = 49.8 points across, 1023 / 8 = 127.875
    // counts up.
    st.PointsPerDiv = 498.0f / 10.0f;
    st.CountsPerDiv = 1023.0f / 8.0f;

    st.RecordOn = false;
    st.TraceRunning = false;
    st.EditPending = false;
    tg_.load();

    view_.setBaseColor(set.BaseColor);
    view_.makeMarkers(set.BackgroundColor, set.MarkerColor);
    view_.redraw(true);
    acquisition_.showLinkState();
    st.Activated = false;
}

// Returns at once on a later activation, and also when the panel was closed before its first one.
void ControlPanelLogic::activate() {
    MeasurementState& st = context_.state;
    if (st.Activated || closed_) return;

    std::vector<std::string> refs, spans, rbws;
    for (auto dBm : kRefLevelsDbm) refs.push_back(std::to_string(dBm));
    for (auto name : kSpanNames) spans.emplace_back(name);
    for (auto name : kRbwNames) rbws.emplace_back(name);
    view_.setSelectorItems(Selector::RefLevel, refs);
    view_.setSelectorItems(Selector::Span, spans);
    view_.setSelectorItems(Selector::Rbw, rbws);
    markers_.resetReferences();
    limits_.RefreshLimitSelector();

    // The window goes on while the system is asked whether the port is free.
    scope_.spawn(openConfiguredPort(st.Settings.ComPort));
    view_.focusStart();
    st.Activated = true;
}

// Ends in one of three ways: silently when superseded or closed, with a message box when the port
// is taken, or through explainOpening() once an opening was tried.
Task<> ControlPanelLogic::openConfiguredPort(int port) {
    // Start pressed meanwhile takes this opening's outcome as its own.
    const Acquisition::PortOpening opening = co_await acquisition_.openPort(port);
    if (closed_ || opening == Acquisition::PortOpening::Superseded) co_return;
    if (opening == Acquisition::PortOpening::Taken) {
        // The status line gets a reason only if the ports can be asked about; the message box
        // below comes either way.
        if (port_.knowsPorts()) {
            const std::string why = co_await port_.problemOf(port);
            if (closed_) co_return;
            acquisition_.showPortProblem(why);
        }
        context_.presenter.message("Communication port " + std::to_string(port) + " is used for another application.",
                                   "rvapanel");
        co_return;
    }
    co_await explainOpening(port, opening == Acquisition::PortOpening::Opened);
}

// Returns without waiting for the port; the outcome reaches the status line later.
void ControlPanelLogic::selectPort(int port) { scope_.spawn(selectAndExplain(port)); }

Task<> ControlPanelLogic::selectAndExplain(int port) {
    const bool opened = co_await port_.select(port);
    if (closed_) co_return;
    co_await explainOpening(port, opened);
}

// A failure is explained only when the ports are known. A success changes the status line only if
// it still shows a port problem, so any other link state stays as it is.
Task<> ControlPanelLogic::explainOpening(int port, bool opened) {
    if (!opened && port_.knowsPorts()) {
        const std::string why = co_await port_.problemOf(port);
        if (closed_) co_return;
        acquisition_.showPortProblem(why);
    } else if (opened && acquisition_.linkState() == LinkState::PortProblem) {
        acquisition_.showLinkState(LinkState::Idle);
    }
}

void ControlPanelLogic::holdChosen(int index) {
    // An index outside the list is clamped to its ends, so -1, a list without a selection, becomes
    // the first mode.
    const int last = static_cast<int>(std::size(kHoldModeNames)) - 1;
    context_.state.Hold.setMode(static_cast<HoldMode>(std::clamp(index, 0, last)));
    view_.redraw(true);
}

void ControlPanelLogic::close() {
    // Acquisition is closed on the first call only. A repeated call still reaches the save, which
    // has its own guard.
    if (!closed_) {
        closed_ = true;
        acquisition_.close();
    }
    saveOperationOnce();
}

void ControlPanelLogic::saveOperationOnce() {
    if (saved_ || skipSave_) return;
    // Set before the write, so a save that fails is neither tried nor reported again by a second
    // close().
    saved_ = true;
    PanelTexts texts;
    const MeasureSetting& m = context_.state.Measure;
    // The texts as shown are stored, not the parsed values, so the next start restores what the
    // operator saw.
    texts.centerFreq = m.center.shown;
    texts.refLevel = m.refLevel.shown;
    texts.span = m.span.shown;
    texts.rbw = m.rbw.shown;
    for (std::size_t i = 0; i < 5; ++i) texts.markers[i] = context_.state.Markers[i].freq.shown;
    storePanelTexts(context_.state.Settings, texts);
    const SaveResult saved = SaveOperation(context_.programFolder, context_.state.Settings);
    if (!saved.ok)
        context_.presenter.message(saved.error + "\nThe settings of this session could not be saved.", "rvapanel");
}

}  // namespace rva::panel
