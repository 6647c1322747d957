/*
 * Keeps the five markers' settings in state_ in step with their controls. Typing changes state_
 * alone, as the box already shows the text, while setText() and the switching methods write both
 * state_ and the control. accepted_ holds a text per marker that entered() can go back to. Peak
 * and placements from elsewhere set the frequency first, then switch the marker on, then redraw.
 */
#include "markers.h"

#include "frequency_text.h"
#include "sweep.h"
#include "text_rules.h"

namespace rva::panel {

Markers::Markers(MarkerPanel& markers, DisplayControls& display, MeasurementState& state)
    : markers_(markers),
      display_(display),
      state_(state) {}

// An empty box counts as no frequency even when the marker is on. An index outside 0..4 throws,
// through at().
std::optional<double> markerFrequency(const MeasurementState& state, int i) {
    const MarkerSetting& marker = state.Markers.at(static_cast<std::size_t>(i));
    if (!marker.on || trimBlanks(marker.freq.shown).empty()) return std::nullopt;
    return marker.freq.value;
}

void Markers::changed() { display_.redraw(false); }

void Markers::switched(int i, bool on) { marker(i).on = on; }

void Markers::typed(int i, const std::string& text) {
    // Runs while a text may be half typed. A blank text is taken as it stands, so the box can be
    // emptied.
    if (trimBlanks(text).empty() || frequencyMHz(text)) {
        marker(i).freq = TypedNumber::frequency(text);
    } else {
        // Only the shown text changes: after 433.92, typing "abc" leaves the value at 433.92 until
        // entered() settles the box.
        marker(i).freq.shown = text;
    }
}

std::optional<std::string> Markers::entered(int i) {
    const std::string text = marker(i).freq.shown;
    if (trimBlanks(text).empty() || frequencyMHz(text)) {
        accepted_.at(static_cast<std::size_t>(i)) = text;
        return std::nullopt;
    }
    // Restores state, control and accepted text together. `text` is a copy, so the message can
    // still quote the refused entry.
    setText(i, accepted_.at(static_cast<std::size_t>(i)));
    return notAFrequency(text);
}

void Markers::referenceChosen(int i, const std::string& reference) {
    // "NONE" and anything else that names no marker: no delta.
    const std::int64_t n = roundHalfEven(leadingNumber(reference));
    // "3" gives 3, while a number outside 1..5 such as "7" gives 0.
    marker(i).reference = n >= 1 && n <= 5 ? static_cast<int>(n) : 0;
}

void Markers::setText(int i, std::string text) {
    // The copy has to be made before `text` is moved from on the next line. The control then shows
    // the text as the parsed setting holds it.
    accepted_.at(static_cast<std::size_t>(i)) = text;
    marker(i).freq = TypedNumber::frequency(std::move(text));
    markers_.setMarkerText(i, marker(i).freq.shown);
}

void Markers::resetReferences() {
    for (MarkerSetting& m : state_.Markers) m.reference = 0;
    markers_.resetReferences();
}

void Markers::switchOn(int i) {
    // A marker already on causes no redraw here, so callers that moved it redraw themselves.
    if (marker(i).on) return;
    marker(i).on = true;
    markers_.setMarkerOn(i, true);
    changed();  // the check box's own handler
}

void Markers::stepClicked(int i, int direction) {
    // With a step of 1 MHz, a click down from 100 gives "99.000"; from 0.5 it would give -0.5, so
    // the text stays. Three decimals are enough for the smallest step, 0.001 MHz.
    const double value = marker(i).freq.value + direction * static_cast<double>(state_.Settings.FreqStep);
    if (value > 0 && value < kStepCeilingMHz) setText(i, formatFixed(value, 3));
    // The next click in either direction starts from 0 again.
    markers_.resetStep(i);
    display_.redraw(false);
}

void Markers::dropped(int i, double x) {
    const int n = static_cast<int>(roundHalfEven(x));
    setText(i, formatFixedUpTo5(ConvertNthPointToMHz(n, state_.Measure)));
    display_.redraw(true);
}

void Markers::cmdPeak_Click() {
    const int n = PeakPoint(state_.DisplayTrace);
    setText(0, formatFixed(ConvertNthPointToMHz(n, state_.Measure), 4));
    // Comes after setText because switching on redraws, which would otherwise draw the marker at
    // its former frequency.
    switchOn(0);
    display_.redraw(true);
}

void Markers::setOn(int i, bool on) {
    // A repeated request for the same state touches neither the check box nor the display.
    if (marker(i).on == on) return;
    marker(i).on = on;
    markers_.setMarkerOn(i, on);
    changed();
}

// Unlike dropped(), this takes a frequency, not a position, and switches the marker on.
void Markers::placeMarker(int i, double MHz) {
    setText(i, formatFixedUpTo5(MHz));
    switchOn(i);
    display_.redraw(true);
}

}  // namespace rva::panel
