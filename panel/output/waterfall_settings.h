// What the program remembers of the Waterfall window between runs: whether
// it was open, whether it stood under the display (and how the splitter
// shared the room) or floated as a window of its own (and where), and its
// colour range. A small text file of
// its own, rvapanel-waterfall.ini in the program's folder, one "key=value"
// a line; the operation state file (RVA236.Log) is never touched.
#pragma once

#include "settings_lines.h"

#include <string>
#include <string_view>

namespace rva::panel {

inline constexpr std::string_view kWaterfallSettingsFileName = "rvapanel-waterfall.ini";

struct WaterfallSettings {
    bool open = false;
    // Under the display, or floating.
    WindowPlace place = WindowPlace::Docked;
    // Docked: the heights of the display and of the waterfall; none when
    // either is 0.
    int displayHeight = 0;
    int waterfallHeight = 0;
    // Floating: the window's frame on the desktop; none when w or h is 0.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // A colour range the user set; without it the top follows the
    // reference level.
    bool rangeSet = false;
    int topDbm = -30;
    int depthDb = 80;
    bool operator==(const WaterfallSettings&) const = default;
};

// "open=1\ngeometry=10 20 720 480\nplace=docked\nsplit=420 260\nrange=-30
// 80\n" (geometry, split and range only when there are any). Numbers in the C locale's digits.
std::string formatWaterfallSettings(const WaterfallSettings& settings);
// The settings a file holds. Unknown keys and malformed lines are skipped,
// leaving those values at their defaults.
WaterfallSettings parseWaterfallSettings(std::string_view text);

}  // namespace rva::panel
