// What the Measure window measures with (the channel, the percentage, N,
// the peak search) and what the program remembers of it between runs:
// whether it was open, where it stood and those parameters. A small text
// file of its own, rvapanel-measure.ini in the program's folder, one
// "key=value" a line; the operation state file (RVA236.Log) is never
// touched.
#pragma once

#include "settings_lines.h"

#include <string>
#include <string_view>

namespace rva::panel {

inline constexpr std::string_view kMeasureSettingsFileName = "rvapanel-measure.ini";

struct MeasureParameters {
    // A channel the user typed in; without it the channel is the display's
    // centre and one division of its span.
    bool channelSet = false;
    double centerMHz = 0;
    double widthMHz = 0;
    // The channel runs from marker 1 to marker 2 instead.
    bool betweenMarkers = false;
    double obwPercent = 99;
    double ndbDropDb = 3;
    // Around marker 1 instead of the highest point.
    bool ndbAtMarker = false;
    double thresholdDbm = -200;
    double excursionDb = 6;
    bool peaksByFrequency = false;
    bool operator==(const MeasureParameters&) const = default;
};

struct MeasureSettings {
    bool open = false;
    // Docked at a side of the main window, or floating.
    WindowPlace place = WindowPlace::Right;
    // Docked: its width at the left or right, its height at the top or
    // bottom; none when 0.
    int dockSize = 0;
    // Floating: the window's frame on the desktop; none when w or h is 0.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    MeasureParameters parameters;
    bool operator==(const MeasureSettings&) const = default;
};

// "open=1\ngeometry=10 20 720 480\nplace=right\ndock=360\nchannel=80 0.2\nmarkers=0\nobw=99\n
// ndb=3 0\npeaks=-200 6 0\n" (geometry and dock only when there are any,
// channel only when set). Numbers in the C locale's digits, as short as they read back
// exactly.
std::string formatMeasureSettings(const MeasureSettings& settings);
// The settings a file holds. Unknown keys and malformed lines are skipped,
// leaving those values at their defaults. A parameter the measurements
// cannot use (a percentage over 100) is kept: the window says why.
MeasureSettings parseMeasureSettings(std::string_view text);

}  // namespace rva::panel
