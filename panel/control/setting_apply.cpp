#include "setting_apply.h"

#include "frequency_text.h"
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

constexpr double kLowestMHz = kLowestCenterMHz;
constexpr double kHighestMHz = kHighestCenterMHz;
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

int refLevelToIndex(int dBm) { return refLevelCode(dBm).value_or(0); }

// The range of each spin control's position.
struct PositionRange {
    int low;
    int high;
};
constexpr std::array<PositionRange, 4> kPositionRanges {{
    {-1000000, 1000000},                              // updCenterFreq: only the sign counts
    {0, static_cast<int>(kSpanNames.size()) - 1},     // updSpan
    {0, static_cast<int>(kRefLevelsDbm.size()) - 1},  // updRefLevel
    {0, static_cast<int>(kRbwNames.size()) - 1},      // updRBW
}};

}  // namespace

void showMeasure(SettingControls& controls, const MeasureSetting& measure) {
    controls.setCenterText(measure.center.shown);
    controls.setSelectorText(Selector::Span, measure.span.shown);
    controls.setSelectorText(Selector::RefLevel, measure.refLevel.shown);
    controls.setSelectorText(Selector::Rbw, measure.rbw.shown);
}

SettingApply::SettingApply(SettingControls& controls, RunControls& run, AcquisitionTimer& timer, PanelContext& context)
    : controls_(controls),
      run_(run),
      timer_(timer),
      context_(context) {}

void SettingApply::spinPressed() { context_.state.EditPending = true; }

void SettingApply::setCenter(CenterSetting center) {
    entered_ = center;
    typing_ = false;
    measure().center = std::move(center);
    controls_.setCenterText(measure().center.shown);
}

void SettingApply::centerTyped(const std::string& text) {
    // The centre the box held when the typing began, however it got there.
    if (!typing_) {
        entered_ = measure().center;
        typing_ = true;
    }
    // A text that is no frequency (yet) keeps the last frequency typed.
    if (const std::optional<double> mhz = frequencyMHz(text)) {
        measure().center = {*mhz, text};
    } else {
        measure().center.shown = text;
    }
}

void SettingApply::setSpinPosition(Spin spin, int position) {
    const PositionRange range = kPositionRanges[static_cast<std::size_t>(spin)];
    const int before = this->position(spin);
    const int after = std::clamp(position, range.low, range.high);
    positions_[static_cast<std::size_t>(spin)] = after;
    controls_.setPosition(spin, after);
    if (after != before) positionChanged(spin, after);
}

void SettingApply::positionChanged(Spin spin, int position) {
    positions_[static_cast<std::size_t>(spin)] = position;
    MeasureSetting& m = measure();
    switch (spin) {
    case Spin::Span: {
        m.span = SpanSetting::fromCode(std::clamp<int>(position, 0, int(kSpanNames.size()) - 1));
        controls_.setSelectorText(Selector::Span, m.span.shown);
        showRbwSelectable(controls_, context_.state, m.span.zero && !context_.state.TGModeOn);
        break;
    }
    case Spin::RefLevel: {
        m.refLevel = RefLevelSetting::fromCode(std::clamp<int>(position, 0, int(kRefLevelsDbm.size()) - 1));
        controls_.setSelectorText(Selector::RefLevel, m.refLevel.shown);
        break;
    }
    case Spin::Rbw: {
        m.rbw = RbwSetting::fromCode(std::clamp<int>(position, 0, int(kRbwNames.size()) - 1));
        controls_.setSelectorText(Selector::Rbw, m.rbw.shown);
        break;
    }
    case Spin::CenterFreq: {
        if (position == 0) return;
        const double step = context_.state.Settings.FreqStep;
        const double candidate = m.center.mhz + (position > 0 ? step : -step);
        if (candidate > 0 && candidate < kStepCeilingMHz) setCenter(CenterSetting::fixed(candidate));
        break;
    }
    }
}

void SettingApply::spinClicked(Spin spin) { scope_.spawn(apply(spin)); }

Task<> SettingApply::apply(Spin spin, SendWhen when) {
    switch (spin) {
    case Spin::CenterFreq:
        co_await ApplyCenterFreq(when);
        break;
    case Spin::Span:
        co_await ApplySpan(when);
        break;
    case Spin::RefLevel:
        co_await ApplyRefLevel(when);
        break;
    case Spin::Rbw:
        co_await ApplyRBW(when);
        break;
    }
}

void SettingApply::centerEnter() {
    const std::string typed = measure().center.shown;
    if (!frequencyMHz(typed)) {
        // Refused, and said why: the box goes back to the last frequency
        // entered or shown, and nothing is sent. "433920k" is a frequency;
        // "433,92" is none.
        setCenter(entered_);
        context_.presenter.message(notAFrequency(typed), "rvapanel");
        return;
    }
    setCenter(CenterSetting::fixed(measure().center.mhz));
    // The typed value is final once Enter is pressed: the focus leaves the
    // box before the send, so that the refresh may show the analyzer's
    // answer while the operator goes on elsewhere.
    run_.focusStart();
    scope_.spawn(ApplyCenterFreq());
}

void SettingApply::centerSet(double mhz) {
    setCenter(CenterSetting::fixed(mhz));
    scope_.spawn(ApplyCenterFreq(SendWhen::Always));
}

void SettingApply::entryChosen(Selector selector, int index) { choose(selector, index, SendWhen::Acquiring); }

void SettingApply::entrySet(Selector selector, int index) { choose(selector, index, SendWhen::Always); }

void SettingApply::choose(Selector selector, int index, SendWhen when) {
    if (selector == Selector::Rbw && !context_.state.RbwSelectable) return;
    const Spin spin = spinOf(selector);
    context_.state.EditPending = true;
    setSpinPosition(spin, index);
    // The list has shown the chosen entry already; when the position did
    // not change, make sure text and entry agree all the same.
    positionChanged(spin, position(spin));
    scope_.spawn(apply(spin, when));
}

void SettingApply::viewChosen(double centerMHz, int spanCode) {
    setCenter(CenterSetting::fixed(centerMHz));
    setSpinPosition(Spin::Span, spanCode);
    positionChanged(Spin::Span, position(Spin::Span));
    if (!context_.state.TraceRunning) return;
    // No refresh may show the old settings before they are sent.
    context_.state.EditPending = true;
    viewWanted_ = true;
    if (!viewSending_) scope_.spawn(sendViews());
}

Task<> SettingApply::sendViews() {
    viewSending_ = true;
    {
        // One pause over both settings: a tick between them would show
        // the reported span over the chosen one before it is sent.
        AcquisitionTimer::Pause pause(timer_);
        while (viewWanted_ && context_.state.TraceRunning) {
            viewWanted_ = false;
            const SweepSettings& reported = context_.facade.lastReported();
            if (reported.centerMHz != measure().center.mhz) co_await ApplyCenterFreq();
            if (reported.span.code != measure().span.code) co_await ApplySpan();
        }
    }
    viewWanted_ = false;
    viewSending_ = false;
    context_.state.EditPending = false;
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

Task<> SettingApply::ApplyCenterFreq(SendWhen when) {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    InstrumentFacade& facade = context_.facade;
    // A centre outside the analyzer's range cannot be fitted by narrowing
    // the span: it is clamped first (also a typed 1e39 or -5).
    double centre = measure().center.mhz;
    if (!(centre >= kLowestMHz && centre <= kHighestMHz)) {
        centre = std::isnan(centre) ? kLowestMHz : std::clamp(centre, kLowestMHz, kHighestMHz);
        setCenter(CenterSetting::fixed(centre));
        centre = measure().center.mhz;
    }
    auto outOfRange = [&] {
        const float spanPerDiv = measure().span.perDivMHz;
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
        if (const auto code = measure().span.code) {
            positions_[static_cast<std::size_t>(Spin::Span)] = *code;
            controls_.setPosition(Spin::Span, *code);
        }
        while (outOfRange() && position(Spin::Span) > 0) setSpinPosition(Spin::Span, position(Spin::Span) - 1);
        co_await facade.SetSpan(measure().span.code.value_or(0));
        co_await facade.WaitMs(kSettleWaitMs);
    }
    if (sends(when)) {
        if (!pause) pause.emplace(timer_);
        co_await facade.SetCenterFreq(measure().center.mhz);
        const std::function<bool()> agrees = [this] {
            return context_.facade.lastReported().centerMHz == measure().center.mhz;
        };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
    setSpinPosition(Spin::CenterFreq, 0);
}

Task<> SettingApply::ApplySpan(SendWhen when) {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    InstrumentFacade& facade = context_.facade;
    const float spanPerDiv = measure().span.perDivMHz;
    const double centre = measure().center.mhz;
    const float start = toSingle(centre) - 5 * spanPerDiv;
    const float stop = toSingle(centre) + 5 * spanPerDiv;
    std::optional<AcquisitionTimer::Pause> pause;
    // The shifted centre stays inside the analyzer's range even for a span
    // beyond it (a corrupt saved span such as "1E300MHZ/DIV").
    auto shifted = [](double centre) { return std::clamp(centre, kLowestMHz, kHighestMHz); };
    if (stop > kHighestMHz) {
        pause.emplace(timer_);
        setCenter(CenterSetting::fixed(shifted(kHighestMHz - 5 * static_cast<double>(spanPerDiv))));
        co_await facade.SetCenterFreq(measure().center.mhz);
        co_await facade.WaitMs(kSettleWaitMs);
    }
    if (start < kLowestMHz) {
        if (!pause) pause.emplace(timer_);
        setCenter(CenterSetting::fixed(shifted(5 * static_cast<double>(spanPerDiv))));
        co_await facade.SetCenterFreq(measure().center.mhz);
        co_await facade.WaitMs(kSettleWaitMs);
    }
    if (sends(when)) {
        if (!pause) pause.emplace(timer_);
        const std::optional<int> wanted = measure().span.code;
        co_await facade.SetSpan(wanted.value_or(0));
        const std::function<bool()> agrees = [this, wanted] {
            return wanted && context_.facade.lastReported().span.code == wanted;
        };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
}

Task<> SettingApply::ApplyRefLevel(SendWhen when) {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    if (sends(when)) {
        AcquisitionTimer::Pause pause(timer_);
        const double wanted = measure().refLevel.dBm;
        co_await context_.facade.SetRefLevel(roundToInt16(wanted));
        const std::function<bool()> agrees = [this, wanted] {
            return context_.facade.lastReported().refLevelDbm == wanted;
        };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
}

Task<> SettingApply::ApplyRBW(SendWhen when) {
    BusyHold busy(run_);
    MeasurementState& st = context_.state;
    if (measure().span.code == 0 && sends(when)) {
        AcquisitionTimer::Pause pause(timer_);
        const std::optional<int> wanted = measure().rbw.code;
        // An RBW the list lacks is not sent.
        if (wanted) co_await context_.facade.SetRbw(*wanted);
        const std::function<bool()> agrees = [this, wanted] {
            return wanted && context_.facade.lastReported().rbw.code == wanted;
        };
        co_await settleCheck(agrees);
    }
    st.EditPending = false;
}

void SettingApply::ShowMeasureSetting() {
    const SweepSettings& last = context_.facade.lastReported();
    // Never overwrite a centre frequency the operator is typing.
    if (!controls_.centerHasFocus()) {
        if (last.centerMHz > 0 && last.centerMHz != measure().center.mhz)
            setCenter(CenterSetting::fixed(last.centerMHz));
    }
    setSpinPosition(Spin::RefLevel, refLevelToIndex(last.refLevelDbm));
    setSpinPosition(Spin::Span, last.span.code.value_or(0));
    setSpinPosition(Spin::Rbw, last.rbw.code.value_or(0));
}

}  // namespace rva::panel
