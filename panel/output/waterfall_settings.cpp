/*
 * Turns the Waterfall window's settings into "key=value" lines and back. The writer leaves out a
 * split or range that is not set, and the parser starts from a default WaterfallSettings, so an
 * omitted line comes back as the defaults. When a key is repeated, its last well-formed line wins.
 */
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
    out += "place=";
    out += placeName(s.place);
    out += '\n';
    if (s.displayHeight > 0 && s.waterfallHeight > 0) {
        out += "split=";
        appendNumber(out, s.displayHeight);
        out += ' ';
        appendNumber(out, s.waterfallHeight);
        out += '\n';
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
        // A malformed frame line also returns here, with `s` unchanged.
        if (readWindowFrame(key, value, s)) return;
        if (key == "place") {
            // A name outside the two allowed, such as "left", leaves the place as it was.
            readPlace(value, {WindowPlace::Docked, WindowPlace::Floating}, s.place);
            return;
        }
        const std::vector<int> numbers = settingNumbers<int>(value);
        if (key == "split" && numbers.size() == 2 && numbers[0] > 0 && numbers[1] > 0) {
            s.displayHeight = numbers[0];
            s.waterfallHeight = numbers[1];
        } else if (key == "range" && numbers.size() == 2) {
            // The line's presence is what marks the range as set.
            s.rangeSet = true;
            s.topDbm = numbers[0];
            s.depthDb = numbers[1];
        }
    });
    return s;
}

}  // namespace rva::panel
