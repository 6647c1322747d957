#include "waterfall_settings.h"

#include "settings_lines.h"

#include <charconv>
#include <vector>

namespace rva::panel {
namespace {

void appendNumber(std::string& out, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

std::string formatWaterfallSettings(const WaterfallSettings& s) {
    std::string out = s.open ? "open=1\n" : "open=0\n";
    if (s.width > 0 && s.height > 0) {
        out += "geometry=";
        for (int value : {s.x, s.y, s.width, s.height}) {
            appendNumber(out, value);
            out += ' ';
        }
        out.back() = '\n';
    }
    if (s.rangeSet) {
        out += "range=";
        appendNumber(out, s.topDbm);
        out += ' ';
        appendNumber(out, s.depthDb);
        out += '\n';
    }
    return out;
}

WaterfallSettings parseWaterfallSettings(std::string_view text) {
    WaterfallSettings s;
    forEachSetting(text, [&s](std::string_view key, std::string_view value) {
        const std::vector<int> numbers = settingNumbers<int>(value);
        if (key == "open" && numbers.size() == 1) {
            s.open = numbers[0] != 0;
        } else if (key == "geometry" && numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0) {
            s.x = numbers[0];
            s.y = numbers[1];
            s.width = numbers[2];
            s.height = numbers[3];
        } else if (key == "range" && numbers.size() == 2) {
            s.rangeSet = true;
            s.topDbm = numbers[0];
            s.depthDb = numbers[1];
        }
    });
    return s;
}

}  // namespace rva::panel
