// The control panel's logic without a window, as its tests share it: the
// fake librva236.so behind a link the test lets through call by call, a
// dispatcher on virtual time, the panel as plain fields and recorded
// message boxes.
#pragma once

#include "fake_library.h"
#include "fake_panel_view.h"
#include "recording_presenter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rvatest {

inline const std::string kFetch = "GETANALYZERTRACEDATA()\n";
inline const std::string kSerial = "GETSERIALNUM()\n";

class PanelLogicFixture : public testing::Test {
protected:
    void SetUp() override { build(); }
    void TearDown() override {
        logic_.reset();
        for (const auto& report : reports_) ADD_FAILURE() << "unexpected report: " << report;
    }

    // A new logic over the fixture's view and state.
    void build() {
        view_.watch(state_.sweeps);
        view_.watchStates(state_);
        logic_ = std::make_unique<ControlPanelLogic>(
            view_, PanelContext {state_, facade_, presenter_, gui_, folder_.path(),
                                 [this](int port) { return checkPort(port); }, [] { return 46372.5; }, ports_});
    }
    // Whether the port is taken: portBusy_, answered at once, or when the
    // test calls answerPortChecks() once holdPortChecks() was called.
    Task<bool> checkPort(int port) {
        checkedPorts_.push_back(port);
        if (checksHeld_) co_await checksHeld_->wait();
        co_return portBusy_;
    }
    void holdPortChecks() { checksHeld_.emplace(gui_); }
    void answerPortChecks() { checksHeld_->set(); }
    // Start-up as the window runs it, then a clean log.
    // What the operator typed into txtCenterFreq (the box shows it as typed).
    void typeCentre(const std::string& text) {
        view_.center = text;
        logic_->settings().centerTyped(text);
    }
    // What the operator typed into a TG box.
    void typeTG(TGBox box, const std::string& text) {
        (box == TGBox::Level ? view_.tgLevel : view_.tgOffset) = text;
        logic_->trackingGenerator().boxTyped(box, text);
    }
    // The arrows of a selector at `position`, the selector showing its entry.
    void putArrows(Spin spin, int position) {
        logic_->settings().setSpinPosition(spin, position);
        logic_->settings().positionChanged(spin, position);
    }
    // A selector's text, as a restored or corrupt one may be (the list may
    // lack it); its arrows stay where they are.
    void showText(Selector selector, const std::string& text) {
        MeasureSetting& m = state_.Measure;
        if (selector == Selector::Span) m.span = SpanSetting::fromText(text);
        if (selector == Selector::RefLevel) m.refLevel = RefLevelSetting::fromText(text);
        if (selector == Selector::Rbw) m.rbw = RbwSetting::fromText(text);
        view_.shown[selector] = text;
    }
    void startUp() {
        logic_->load();
        logic_->activate();
        drain();
        fake_.reset();
    }
    // Runs what is posted and the timers due within `ms` of dispatcher time.
    void settle(std::uint64_t ms = 0) { gui_.advance(ms); }
    // Lets every call through, as each comes, until nothing is left to run.
    void drain() {
        for (int round = 0; round < 100; ++round) {
            settle();
            if (link_.waiting() == 0) return;
            link_.releaseAll();
        }
        ADD_FAILURE() << "the calls do not end";
    }

    TempFolder folder_;
    FakeLibrary fake_ {FAKE_RVA236_DIR};
    std::vector<std::string> reports_;
    LibraryBinding binding_ {FAKE_RVA236_DIR, [this](const std::string& m) { reports_.push_back(m); }};
    ManualDispatcher gui_;
    HeldLink link_ {binding_, gui_};
    MeasurementState state_;
    InstrumentFacade facade_ {link_, state_.TraceData, gui_, [this] { return gui_.nowMs(); }, [] { return 46372.5; }};
    RecordingPresenter presenter_;
    FakePanelView view_;
    bool portBusy_ = false;
    std::vector<int> checkedPorts_;
    std::optional<Latch> checksHeld_;
    // What the system says about serial devices; none unless a test sets it
    // before build().
    SerialPorts* ports_ = nullptr;
    std::unique_ptr<ControlPanelLogic> logic_;
};

}  // namespace rvatest
