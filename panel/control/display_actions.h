// Working on the display: what a click, a drag, the wheel, the display's
// context menu and its keys do to the markers and the sweep. Each goes
// the panel's own way: a marker through Markers as a dropped picture sets
// it, Peak as cmdPeak, a centre and span through SettingApply::viewChosen
// (sent while acquiring, only shown while stopped).
//
// The chosen marker is the one these act on: marker 1 at first, then the
// last marker whose check box, frequency box or arrows the operator used
// or whose picture was dropped.
#pragma once

#include "markers.h"
#include "measurement_state.h"
#include "presenter.h"
#include "setting_apply.h"

#include <functional>
#include <string>

namespace rva::panel {

class DisplayActions {
public:
    // Every reference must outlive the object.
    DisplayActions(SettingApply& settings, Markers& markers, MeasurementState& state, Presenter& presenter);

    // Marker i (0..4) is the chosen one from now on; `shown` hears of it.
    void chooseMarker(int i);
    int chosenMarker() const { return chosen_; }
    void setOnChosen(std::function<void(int)> shown) { onChosen_ = std::move(shown); }

    // A click on the graticule at display x (0..498): the chosen marker
    // takes the frequency of the nearest point and is switched on. Nothing
    // in zero span.
    void clicked(double x);
    // A band dragged from display x `a` to `b` (either order, each kept
    // inside 0..498): the centre in its middle and the narrowest span that
    // shows it (bandView). Nothing in zero span.
    void bandDragged(double a, double b);
    // `steps` entries of the span table narrower (> 0) or wider (< 0),
    // with the frequency under display x staying under it (spanStepView).
    void spanStepped(double x, int steps);
    // The chosen marker's frequency in the centre (centredView); nothing
    // while that marker is off or has no frequency above 0.
    void markerToCenter();
    // The chosen marker to the nearest peak beyond it, to the right
    // (direction +1) or left (-1); from the edge when it is off the
    // trace; nothing when there is none.
    void nextPeak(int direction);
    // As cmdPeak.
    void peak();
    // "Set band...": the band from `start` to `stop`, frequencies as typed
    // (frequencyMHz). A text that is not a frequency, or a start not below
    // the stop, is refused with a message box and false; otherwise the
    // view is chosen as for a dragged band and true.
    bool setBand(const std::string& start, const std::string& stop);

private:
    // The sweep's settings can be changed from the display (not in
    // tracking-generator mode, where their controls are off).
    bool settingsFree() const { return !state_.TGModeOn; }

    SettingApply& settings_;
    Markers& markers_;
    MeasurementState& state_;
    Presenter& presenter_;
    int chosen_ = 0;
    std::function<void(int)> onChosen_;
};

}  // namespace rva::panel
