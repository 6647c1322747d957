#include "setting_apply.h"

#include "instrument_session.h"
#include "sweep.h"
#include "text_rules.h"
#include "value_tables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace rva::panel {

namespace {

constexpr double kLowestMHz = 0;
constexpr double kHighestMHz = 1150;
// The settle pause of the instrument core (instrument_session.h), also
// the pause after a setting the panel sends on its way to another.
constexpr int kSettleWaitMs = static_cast<int>(kWindowSettle.pause.count());

Spin spinOf(Selector selector) {
    switch (selector) {
    case Selector::Span:
        return Spin::Span;
    case Selector::RefLevel:
        return Spin::RefLevel;
    case Selector::Rbw:
        break;
    }
    return Spin::Rbw;
}

int spanToIndex(std::string_view text) { return spanCode(text).value_or(0); }
int rbwToIndex(std::string_view text) { return rbwCode(text).value_or(0); }
int refLevelToIndex(int dBm) { return refLevelCode(dBm).value_or(0); }

}  // namespace

ScreenTexts screenTexts(const SettingControls& controls) {
    return {controls.centerText(), controls.selectorText(Selector::Span), controls.selectorText(Selector::Rbw),
            controls.selectorText(Selector::RefLevel)};
}

SettingApply::SettingApply(SettingControls& controls, RunControls& run, AcquisitionTimer& timer, PanelContext& context)
    : controls_(controls),
      run_(run),
      timer_(timer),
      context_(context) {}

double SettingApply::centerMHz() const { return leadingNumber(controls_.centerText()); }

void SettingApply::spinPressed() { context_.state.EditPending = true; }

void SettingApply::setSpinPosition(Spin spin, int position) {
    const int before = controls_.position(spin);
    controls_.setPosition(spin, position);
    const int after = controls_.position(spin);
    if (after != before) positionChanged(spin, after);
}

void SettingApply::positionChanged(Spin spin, int position) {
    switch (spin) {
    case Spin::Span: {
        const auto index = static_cast<std::size_t>(std::clamp<int>(position, 0, int(kSpanNames.size()) - 1));
        controls_.setSelectorText(Selector::Span, std::string(kSpanNames[index]));
        showRbwSelectable(controls_, context_.state,
                          kSpanNames[index] == kZeroSpan && !context_.state.TGModeOn);
        break;
    }
    case Spin::RefLevel: {
        const auto index = static_cast<std::size_t>(std::clamp<int>(position, 0, int(kRefLevelsDbm.size()) - 1));
        controls_.setSelectorText(Selector::RefLevel, std::to_string(kRefLevelsDbm[index]));
        break;
    }
    case Spin::Rbw: {
        const auto index = static_cast<std::size_t>(std::clamp<int>(position, 0, int(kRbwNames.size()) - 1));
        controls_.setSelectorText(Selector::Rbw, std::string(kRbwNames[index]));
        break;
    }
    case Spin::CenterFreq: {
        if (position == 0) return;
        const double step = context_.state.Settings.FreqStep;
        const double candidate = centerMHz() + (position > 0 ? step : -step);
        if (candidate > 0 && candidate < kStepCeilingMHz) controls_.setCenterText(formatFixed(candidate, 3));
        break;
    }
    }
}

void SettingApply::spinClicked(Spin spin) { scope_.spawn(apply(spin)); }

Task<> SettingApply::apply(Spin spin) {
    switch (spin) {
    case Spin::CenterFreq:
        co_await ApplyCenterFreq();
        break;
    case Spin::Span:
        co_await ApplySpan();
        break;
    case Spin::RefLevel:
        co_await ApplyRefLevel();
        break;
    case Spin::Rbw:
        co_await ApplyRBW();
        break;
    }
}

void SettingApply::centerEnter() {
    controls_.setCenterText(formatFixed(centerMHz(), 3));
    // The typed value is final once Enter is pressed: the focus leaves the
    // box before the send, so that the refresh may show the analyzer's
    // answer while the operator goes on elsewhere.
    run_.focusStart();
    scope_.spawn(ApplyCenterFreq());
}

void SettingApply::entryChosen(Selector selector, int index) {
    if (selector == Selector::Rbw && !context_.state.RbwSelectable) return;
    const Spin spin = spinOf(selector);
    context_.state.EditPending = true;
    setSpinPosition(spin, index);
    // The list has shown the chosen entry already; when the position did
    // not change, make sure text and entry agree all the same.
    positionChanged(spin, controls_.position(spin));
    scope_.spawn(apply(spin));
}

Task<> SettingApply::settleCheck(std::function<bool()> agrees) {
    InstrumentFacade& facade = context_.facade;
    co_await facade.WaitMs(kSettleWaitMs);
    // The window's limits give up after a number of sweeps alone.
    for (int fetched = 1;; ++fetched) {
        co_await facade.AcquireTrace(1);
        if (settleStep(kWindowSettle, fetched, {}, agrees()) != SettleStep::FetchAgain) break;
    }
}

Task<> SettingApply::ApplyCenterFreq() {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    InstrumentFacade& facade = context_.facade;
    // A centre outside the analyzer's range cannot be fitted by narrowing
    // the span: it is clamped first (also a typed 1e39 or -5).
    double centre = centerMHz();
    if (!(centre >= kLowestMHz && centre <= kHighestMHz)) {
        centre = std::isnan(centre) ? kLowestMHz : std::clamp(centre, kLowestMHz, kHighestMHz);
        controls_.setCenterText(formatFixed(centre, 3));
        centre = centerMHz();
    }
    auto outOfRange = [&] {
        const float spanPerDiv = SpanPerDiv(controls_.selectorText(Selector::Span));
        const float start = toSingle(centre) - 5 * spanPerDiv;
        const float stop = toSingle(centre) + 5 * spanPerDiv;
        return stop > kHighestMHz || start < kLowestMHz;
    };
    // The timer stays stopped from the first command to the end.
    std::optional<AcquisitionTimer::Pause> pause;
    if (outOfRange()) {
        pause.emplace(timer_);
        // Before the first report the arrows may not yet stand where a
        // restored span text does: narrowing starts from the span on show.
        if (const auto code = spanCode(controls_.selectorText(Selector::Span)))
            controls_.setPosition(Spin::Span, *code);
        while (outOfRange() && controls_.position(Spin::Span) > 0)
            setSpinPosition(Spin::Span, controls_.position(Spin::Span) - 1);
        const std::string span = trimmed(controls_.selectorText(Selector::Span));
        co_await facade.SetSpanByName(span);
        co_await facade.WaitMs(kSettleWaitMs);
    }
    if (st.TraceRunning) {
        if (!pause) pause.emplace(timer_);
        const double wanted = centerMHz();
        co_await facade.SetCenterFreq(wanted);
        const std::function<bool()> agrees = [this] { return context_.facade.FrameCenterFreq() == centerMHz(); };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
    setSpinPosition(Spin::CenterFreq, 0);
}

Task<> SettingApply::ApplySpan() {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    InstrumentFacade& facade = context_.facade;
    const float spanPerDiv = SpanPerDiv(controls_.selectorText(Selector::Span));
    const double centre = centerMHz();
    const float start = toSingle(centre) - 5 * spanPerDiv;
    const float stop = toSingle(centre) + 5 * spanPerDiv;
    std::optional<AcquisitionTimer::Pause> pause;
    // The shifted centre stays inside the analyzer's range even for a span
    // beyond it (a corrupt saved span such as "1E300MHZ/DIV").
    auto shifted = [](double centre) { return std::clamp(centre, kLowestMHz, kHighestMHz); };
    if (stop > kHighestMHz) {
        pause.emplace(timer_);
        controls_.setCenterText(formatFixed(shifted(kHighestMHz - 5 * static_cast<double>(spanPerDiv)), 3));
        co_await facade.SetCenterFreq(centerMHz());
        co_await facade.WaitMs(kSettleWaitMs);
    }
    if (start < kLowestMHz) {
        if (!pause) pause.emplace(timer_);
        controls_.setCenterText(formatFixed(shifted(5 * static_cast<double>(spanPerDiv)), 3));
        co_await facade.SetCenterFreq(centerMHz());
        co_await facade.WaitMs(kSettleWaitMs);
    }
    if (st.TraceRunning) {
        if (!pause) pause.emplace(timer_);
        const std::string wanted = trimmed(controls_.selectorText(Selector::Span));
        co_await facade.SetSpanByName(wanted);
        const std::function<bool()> agrees = [this, wanted] { return trimmed(context_.facade.FrameSpan()) == wanted; };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
}

Task<> SettingApply::ApplyRefLevel() {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    if (st.TraceRunning) {
        AcquisitionTimer::Pause pause(timer_);
        const double wanted = leadingNumber(controls_.selectorText(Selector::RefLevel));
        co_await context_.facade.SetRefLevel(roundToInt16(wanted));
        const std::function<bool()> agrees = [this, wanted] { return context_.facade.FrameRefLevel() == wanted; };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
}

Task<> SettingApply::ApplyRBW() {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    if (trimmed(controls_.selectorText(Selector::Span)) == kZeroSpan && st.TraceRunning) {
        AcquisitionTimer::Pause pause(timer_);
        const std::string wanted = trimmed(controls_.selectorText(Selector::Rbw));
        co_await context_.facade.SetRBWByName(wanted);
        const std::function<bool()> agrees = [this, wanted] { return trimmed(context_.facade.FrameRBW()) == wanted; };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
}

void SettingApply::ShowMeasureSetting() {
    const InstrumentFacade& facade = context_.facade;
    // Never overwrite a centre frequency the operator is typing.
    if (!controls_.centerHasFocus()) {
        const double reported = facade.FrameCenterFreq();
        if (reported > 0 && reported != centerMHz()) controls_.setCenterText(formatFixed(reported, 3));
    }
    setSpinPosition(Spin::RefLevel, refLevelToIndex(facade.FrameRefLevel()));
    setSpinPosition(Spin::Span, spanToIndex(facade.FrameSpan()));
    setSpinPosition(Spin::Rbw, rbwToIndex(facade.FrameRBW()));
}

}  // namespace rva::panel
