// The five markers: stepping a marker's frequency, dropping a marker
// picture on the display, and Peak, which puts marker 1 on the highest
// point of the trace. Markers are not sent to the analyzer; every change
// redraws the display.
#pragma once

#include "measurement_state.h"
#include "panel_controls.h"

#include <array>
#include <optional>
#include <string>

namespace rva::panel {

// Marker i's frequency in MHz while it is on and has one.
std::optional<double> markerFrequency(const MeasurementState& state, int i);

class Markers {
public:
    // Every reference must outlive the object.
    Markers(MarkerPanel& markers, DisplayControls& display, MeasurementState& state);

    // A check box clicked, a reference chosen, Enter in a frequency box or
    // the box left: redraw (without clearing first).
    void changed();
    // What the operator did to marker i's controls (each followed by
    // changed() where the control's own handler redraws).
    void switched(int i, bool on);
    // A frequency as technicians type it (433.92, 433920k, 0.43392G); a
    // text that is no frequency (yet) keeps the last one typed.
    void typed(int i, const std::string& text);
    // Enter in the box or the box left: a text that is neither empty nor a
    // frequency goes back to the last one accepted, and what to tell the
    // operator is returned; none when the text stands.
    std::optional<std::string> entered(int i);
    // `reference`: the entry chosen in cboMKR(i), "NONE" or "1".."5".
    void referenceChosen(int i, const std::string& reference);
    // Marker i's text, as the logic sets it (a restored one, a step, a drop).
    void setText(int i, std::string text);
    // Every reference back to "NONE" (0).
    void resetReferences();
    // An arrow click on updMKR(i): the frequency moves by FreqStep (direction
    // +1 up, -1 down) when the result stays inside 0 < f < 1100 MHz, the
    // arrows go back to position 0, and the display is redrawn.
    void stepClicked(int i, int direction);
    // Marker picture i dropped at display x (already clamped into 0..498):
    // the marker takes the frequency of the nearest point.
    void dropped(int i, double x);
    // cmdPeak: marker 1 to the highest point of the displayed trace, on.
    void cmdPeak_Click();
    // Marker i put on at `MHz` from elsewhere in the program (a peak chosen
    // in the Measure window): its text as a dropped marker's, checked, and
    // the display redrawn.
    void placeMarker(int i, double MHz);
    // Marker i switched on or off from elsewhere (a remote client): its
    // check box follows, and the display is redrawn.
    void setOn(int i, bool on);

private:
    MarkerSetting& marker(int i) { return state_.Markers.at(static_cast<std::size_t>(i)); }
    void switchOn(int i);

    // Each box's text when it was last entered, left or set, a frequency
    // or empty.
    std::array<std::string, 5> accepted_ {};
    MarkerPanel& markers_;
    DisplayControls& display_;
    MeasurementState& state_;
};

}  // namespace rva::panel
