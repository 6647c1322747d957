// The measurement screen the drawing tests start from: centre 80.000 MHz,
// 1 MHz per division, RBW 220 kHz, reference -30 dBm, level unit dBm, and
// a colour of its own for every role so a call's colour tells its role.
#pragma once

#include "display_inputs.h"
#include "measurement_state.h"

namespace rvatest {

using rva::panel::Color;
using rva::panel::DrawInputs;
using rva::panel::firstRunSettings;
using rva::panel::MeasurementState;
using rva::panel::rgb;
using rva::panel::SettingsRecord;

inline constexpr Color kTrace = rgb(0, 255, 0);
inline constexpr Color kCurrentTrace = rgb(0, 200, 0);
inline constexpr Color kPlay = rgb(168, 0, 168);
inline constexpr Color kMarker = rgb(255, 0, 0);
inline constexpr Color kBackground = rgb(20, 20, 20);
inline constexpr Color kGrid = rgb(168, 172, 88);
inline constexpr Color kText = rgb(0, 255, 255);
inline constexpr Color kBase = rgb(40, 40, 80);

// 1 December 2026 08:30:00: 36526 + 26 x 365 + 7 leap days + 334 = 46357
// days, and 8.5 of 24 hours.
inline constexpr double kDec1st2026 = 46357.354166666664;

inline MeasurementState screenState() {
    MeasurementState state;
    state.Settings = firstRunSettings();
    SettingsRecord& s = state.Settings;
    s.TraceColor = kTrace;
    s.PlayColor = kPlay;
    s.MarkerColor = kMarker;
    s.BackgroundColor = kBackground;
    s.GridColor = kGrid;
    s.TextColor = kText;
    s.BaseColor = kBase;
    state.CurrentTraceColor = kCurrentTrace;
    state.TraceShown = true;
    state.MarkerHalfWidth = 5.5f;
    state.MarkerHeight = 40;
    return state;
}

inline DrawInputs screenInputs() {
    DrawInputs inputs;
    inputs.measure = rva::panel::MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"});
    return inputs;
}

}  // namespace rvatest
