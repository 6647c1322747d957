#include "measure_settings.h"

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

// The finite numbers of `text`, separated by single blanks; empty when any
// of them is not one.
std::vector<double> numbersOf(std::string_view text) {
    std::vector<double> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        double value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc {} || !std::isfinite(value)) return {};
        numbers.push_back(value);
        at = next;
        if (at < end) {
            if (*at != ' ') return {};
            ++at;
        }
    }
    return numbers;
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
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view {} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::vector<double> n = numbersOf(line.substr(eq + 1));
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
    }
    return s;
}

}  // namespace rva::panel
