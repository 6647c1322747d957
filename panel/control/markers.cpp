#include "markers.h"

#include "sweep.h"
#include "text_rules.h"

namespace rva::panel {

Markers::Markers(MarkerPanel& markers, DisplayControls& display, MeasurementState& state)
    : markers_(markers),
      display_(display),
      state_(state) {}

void Markers::changed() { display_.redraw(false); }

void Markers::stepClicked(int i, int direction) {
    const double value =
        leadingNumber(markers_.markerText(i)) + direction * static_cast<double>(state_.Settings.FreqStep);
    if (value > 0 && value < kStepCeilingMHz) markers_.setMarkerText(i, formatFixed(value, 3));
    // The next click in either direction starts from 0 again.
    markers_.resetStep(i);
    display_.redraw(false);
}

void Markers::dropped(int i, double x) {
    const int n = static_cast<int>(roundHalfEven(x));
    markers_.setMarkerText(i, formatFixedUpTo5(ConvertNthPointToMHz(n, state_.Measure.texts())));
    display_.redraw(true);
}

void Markers::cmdPeak_Click() {
    const int n = PeakPoint(state_.DisplayTrace);
    markers_.setMarkerText(0, formatFixed(ConvertNthPointToMHz(n, state_.Measure.texts()), 4));
    if (!markers_.markerOn(0)) {
        markers_.setMarkerOn(0, true);
        changed();  // the check box's own handler
    }
    display_.redraw(true);
}

void Markers::placeMarker(int i, double MHz) {
    markers_.setMarkerText(i, formatFixedUpTo5(MHz));
    if (!markers_.markerOn(i)) {
        markers_.setMarkerOn(i, true);
        changed();  // the check box's own handler
    }
    display_.redraw(true);
}

}  // namespace rva::panel
