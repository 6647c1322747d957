#include "measure_settings.h"

#include "settings_lines.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace rva::panel {
namespace {

void appendNumbers(std::string& out, std::string_view key, std::initializer_list<double> values) {
    out += key;
    out += '=';
    for (double value : values) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        out += ' ';
    }
    out.back() = '\n';
}

bool isWhole(double value) { return value == std::trunc(value) && std::abs(value) < 1e9; }

}  // namespace

std::string formatMeasureSettings(const MeasureSettings& s) {
    std::string out = s.open ? "open=1\n" : "open=0\n";
    if (s.width > 0 && s.height > 0)
        appendNumbers(out, "geometry", {double(s.x), double(s.y), double(s.width), double(s.height)});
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
        const std::vector<double> n = settingNumbers<double>(value);
        if (key == "open" && n.size() == 1) {
            s.open = n[0] != 0;
        } else if (key == "geometry" && n.size() == 4 && isWhole(n[0]) && isWhole(n[1]) && isWhole(n[2]) &&
                   isWhole(n[3]) && n[2] > 0 && n[3] > 0) {
            s.x = static_cast<int>(n[0]);
            s.y = static_cast<int>(n[1]);
            s.width = static_cast<int>(n[2]);
            s.height = static_cast<int>(n[3]);
        } else if (key == "channel" && n.size() == 2) {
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
