#include "waterfall_settings.h"

#include "settings_lines.h"
#include "text_rules.h"

#include <charconv>
#include <vector>

namespace rva::panel {
namespace {

void appendNumber(std::string& out, int value) {
    char digits[16];
    out += charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
}

}  // namespace

std::string formatWaterfallSettings(const WaterfallSettings& s) {
    std::string out;
    appendWindowFrame(out, s);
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
        if (readWindowFrame(key, value, s)) return;
        const std::vector<int> numbers = settingNumbers<int>(value);
        if (key == "range" && numbers.size() == 2) {
            s.rangeSet = true;
            s.topDbm = numbers[0];
            s.depthDb = numbers[1];
        }
    });
    return s;
}

}  // namespace rva::panel
