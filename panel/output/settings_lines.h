// The small settings files the extra windows keep beside the state file:
// one "key=value value ..." line per setting, numbers read with
// from_chars whatever the desktop's locale.
#pragma once

#include "text_rules.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rva::panel {

// The numbers of `text`, separated by single blanks; empty when any of them
// is not a number of type T (a floating-point one must be finite).
template <class T>
std::vector<T> settingNumbers(std::string_view text) {
    std::vector<T> numbers;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        T value {};
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc {}) return {};
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) return {};
        }
        numbers.push_back(value);
        at = next;
        if (at < end) {
            if (*at != ' ') return {};
            ++at;
        }
    }
    return numbers;
}

// Calls f(key, value) for each line "key=value" of `text`, LF or CR LF
// ended; a line without '=' is passed over.
template <class F>
void forEachSetting(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view {} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        f(line.substr(0, eq), line.substr(eq + 1));
    }
}

// The lines every window's file starts with: "open=1" (or 0) and, when the
// window has a frame, "geometry=x y width height". `S` has open, x, y,
// width and height.
template <class S>
void appendWindowFrame(std::string& out, const S& s) {
    out += s.open ? "open=1\n" : "open=0\n";
    if (s.width <= 0 || s.height <= 0) return;
    out += "geometry=";
    for (const int value : {s.x, s.y, s.width, s.height}) {
        char digits[16];
        out += charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
        out += ' ';
    }
    out.back() = '\n';
}

// Takes an "open" or a well-formed "geometry" line into `s`; true when
// `key` is one of the two.
template <class S>
bool readWindowFrame(std::string_view key, std::string_view value, S& s) {
    if (key != "open" && key != "geometry") return false;
    const std::vector<int> n = settingNumbers<int>(value);
    if (key == "open" && n.size() == 1) {
        s.open = n[0] != 0;
    } else if (key == "geometry" && n.size() == 4 && n[2] > 0 && n[3] > 0) {
        s.x = n[0];
        s.y = n[1];
        s.width = n[2];
        s.height = n[3];
    }
    return true;
}

// Where an extra window stands: docked in the main window (under the
// display, or at one of its sides) or floating as a window of its own, on
// any monitor. "place=<name>" in the file.
enum class WindowPlace { Docked, Floating, Left, Right, Top, Bottom };

inline std::string_view placeName(WindowPlace place) {
    switch (place) {
    case WindowPlace::Docked:
        return "docked";
    case WindowPlace::Floating:
        return "floating";
    case WindowPlace::Left:
        return "left";
    case WindowPlace::Right:
        return "right";
    case WindowPlace::Top:
        return "top";
    case WindowPlace::Bottom:
        return "bottom";
    }
    return "docked";
}

// The place a name gives, if it is one of `allowed`.
inline bool readPlace(std::string_view name, std::initializer_list<WindowPlace> allowed, WindowPlace& place) {
    for (const WindowPlace p : allowed) {
        if (placeName(p) == name) {
            place = p;
            return true;
        }
    }
    return false;
}

}  // namespace rva::panel
