#include "waterfall_settings.h"

#include <charconv>
#include <vector>

namespace rva::panel {
namespace {

void appendNumber(std::string& out, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The whole-number fields of `text`, separated by single blanks; empty
// when any of them is not a number.
std::vector<int> numbersOf(std::string_view text) {
    std::vector<int> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        int value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc {}) return {};
        numbers.push_back(value);
        at = next;
        if (at < end) {
            if (*at != ' ') return {};
            ++at;
        }
    }
    return numbers;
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
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view {} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::vector<int> numbers = numbersOf(line.substr(eq + 1));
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
    }
    return s;
}

}  // namespace rva::panel
