/*
 * Turns gestures on the display into marker placements and sweep views. A position is clamped to
 * the trace, converted to a frequency with state_.Measure, and passed to Markers or to
 * SettingApply::viewChosen; this code does not redraw or send anything itself. Marker actions use
 * chosen_, which chooseMarker() keeps within the five markers. Changes of centre or span are held
 * back in tracking-generator mode.
 */
#include "display_actions.h"

#include "display_view.h"
#include "frequency_text.h"
#include "sweep.h"
#include "text_rules.h"

#include <algorithm>

namespace rva::panel {

namespace {

constexpr int kMarkerCount = 5;
constexpr const char* kSetBandTitle = "Set band";

// A drag may end outside the graticule; its position then counts as the nearest edge.
double onTrace(double x) { return std::clamp(x, 0.0, static_cast<double>(kLastShownPoint)); }

}  // namespace

DisplayActions::DisplayActions(SettingApply& settings, Markers& markers, MeasurementState& state, Presenter& presenter)
    : settings_(settings),
      markers_(markers),
      state_(state),
      presenter_(presenter) {}

void DisplayActions::chooseMarker(int i) {
    // An index outside 0..4 leaves the choice alone and tells nobody, so chosen_ can index the
    // marker array.
    if (i < 0 || i >= kMarkerCount) return;
    chosen_ = i;
    if (onChosen_) onChosen_(i);
}

void DisplayActions::clicked(double x) {
    if (state_.Measure.span.zero) return;
    // Halves round to the even point: 250.5 gives 250, 251.5 gives 252.
    const int n = static_cast<int>(roundHalfEven(onTrace(x)));
    markers_.placeMarker(chosen_, ConvertNthPointToMHz(n, state_.Measure));
}

void DisplayActions::bandDragged(double a, double b) {
    if (state_.Measure.span.zero || !settingsFree()) return;
    const SweepView view = bandView(frequencyAtX(onTrace(a), state_.Measure), frequencyAtX(onTrace(b), state_.Measure));
    settings_.viewChosen(view.centerMHz, view.spanCode);
}

void DisplayActions::spanStepped(double x, int steps) {
    if (!settingsFree()) return;
    // Without a resulting view the sweep stays as it is.
    if (const auto view = spanStepView(state_.Measure, x, steps)) settings_.viewChosen(view->centerMHz, view->spanCode);
}

void DisplayActions::markerToCenter() {
    // A span without a table code offers nothing to centre with, so it is dereferenced only after
    // this test.
    if (!settingsFree() || !state_.Measure.span.code) return;
    const std::optional<double> mhz = markerFrequency(state_, chosen_);
    if (!mhz || !(*mhz > 0)) return;
    // In zero span the centre moves and the span stays.
    if (state_.Measure.span.zero) {
        // The 1 is only there to obtain a centre; the view's own span code is dropped and 0 is
        // passed on.
        settings_.viewChosen(centredView(*mhz, 1).centerMHz, 0);
        return;
    }
    const SweepView view = centredView(*mhz, *state_.Measure.span.code);
    settings_.viewChosen(view.centerMHz, view.spanCode);
}

// The search starts from the marker's point, or one point outside the trace on the side it comes
// from when the marker is off or empty: -1 going right, kLastShownPoint + 1 going left.
void DisplayActions::nextPeak(int direction) {
    if (state_.Measure.span.zero) return;
    const std::optional<double> mhz = markerFrequency(state_, chosen_);
    int from = direction > 0 ? -1 : kLastShownPoint + 1;
    if (mhz) from = markerPoint(*mhz, state_.Measure);
    const std::optional<int> peak = nextPeakPoint(state_.DisplayTrace, from, direction);
    if (peak) markers_.placeMarker(chosen_, ConvertNthPointToMHz(*peak, state_.Measure));
}

void DisplayActions::peak() { markers_.cmdPeak_Click(); }

bool DisplayActions::setBand(const std::string& start, const std::string& stop) {
    const std::optional<double> low = frequencyMHz(start);
    const std::optional<double> high = frequencyMHz(stop);
    // Start is checked before stop, so two bad texts give one message, about the start.
    for (const auto& [text, value] : {std::pair {&start, low}, std::pair {&stop, high}}) {
        if (!value) {
            presenter_.message(notAFrequency(*text), kSetBandTitle);
            return false;
        }
    }
    // Both values exist by now. Equal frequencies are refused too, since they span no band.
    if (!(*low < *high)) {
        presenter_.message("The start frequency must be below the stop frequency.", kSetBandTitle);
        return false;
    }
    if (!settingsFree()) return true;
    const SweepView view = bandView(*low, *high);
    settings_.viewChosen(view.centerMHz, view.spanCode);
    return true;
}

}  // namespace rva::panel
