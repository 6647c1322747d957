/*
 * Turns the Measure window's settings into "key=value" lines and back. Writing puts the window
 * frame first, then one line for each group of parameters, with the numbers separated by blanks.
 * Reading starts from the defaults and overwrites a value only when its key is known and the count
 * of numbers fits, so line order does not matter and a damaged line costs only its own values.
 */
#include "measure_settings.h"

#include "settings_lines.h"
#include "text_rules.h"

#include <charconv>
#include <initializer_list>
#include <vector>

namespace rva::panel {
namespace {

// Needs at least one value: each is followed by a blank, and the last blank becomes the line end.
// {3, 0} under "ndb" gives "ndb=3 0".
void appendNumbers(std::string& out, std::string_view key, std::initializer_list<double> values) {
    out += key;
    out += '=';
    for (double value : values) {
        char digits[32];
        // to_chars without a precision writes the shortest digits that read back to the same
        // double, at most 24 characters, so 32 suffice.
        out += charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
        out += ' ';
    }
    out.back() = '\n';
}

}  // namespace

std::string formatMeasureSettings(const MeasureSettings& s) {
    std::string out;
    appendWindowFrame(out, s);
    out += "place=";
    out += placeName(s.place);
    out += '\n';
    if (s.dockSize > 0) appendNumbers(out, "dock", {double(s.dockSize)});
    const MeasureParameters& p = s.parameters;
    if (p.channelSet) appendNumbers(out, "channel", {p.centerMHz, p.widthMHz});
    appendNumbers(out, "markers", {p.betweenMarkers ? 1.0 : 0.0});
    appendNumbers(out, "obw", {p.obwPercent});
    appendNumbers(out, "ndb", {p.ndbDropDb, p.ndbAtMarker ? 1.0 : 0.0});
    appendNumbers(out, "peaks", {p.thresholdDbm, p.excursionDb, p.peaksByFrequency ? 1.0 : 0.0});
    return out;
}

MeasureSettings parseMeasureSettings(std::string_view text) {
    MeasureSettings s;
    MeasureParameters& p = s.parameters;
    forEachSetting(text, [&s, &p](std::string_view key, std::string_view value) {
        // The frame's keys are consumed here and never reach the comparisons below.
        if (readWindowFrame(key, value, s)) return;
        if (key == "place") {
            readPlace(
                value,
                {WindowPlace::Floating, WindowPlace::Left, WindowPlace::Right, WindowPlace::Top, WindowPlace::Bottom},
                s.place);
            return;
        }
        if (key == "dock") {
            const std::vector<int> size = settingNumbers<int>(value);
            if (size.size() == 1 && size[0] > 0) s.dockSize = size[0];
            return;
        }
        const std::vector<double> n = settingNumbers<double>(value);
        // The line's presence is itself the flag: it is written only for a typed channel, so
        // reading it sets channelSet.
        if (key == "channel" && n.size() == 2) {
            p.channelSet = true;
            p.centerMHz = n[0];
            p.widthMHz = n[1];
        } else if (key == "markers" && n.size() == 1) {
            p.betweenMarkers = n[0] != 0;
        } else if (key == "obw" && n.size() == 1) {
            p.obwPercent = n[0];
        } else if (key == "ndb" && n.size() == 2) {
            p.ndbDropDb = n[0];
            p.ndbAtMarker = n[1] != 0;
        } else if (key == "peaks" && n.size() == 3) {
            p.thresholdDbm = n[0];
            p.excursionDb = n[1];
            p.peaksByFrequency = n[2] != 0;
        }
    });
    return s;
}

}  // namespace rva::panel
