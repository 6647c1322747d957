// The small settings files the extra windows keep beside the state file:
// one "key=value value ..." line per setting, numbers read with
// from_chars whatever the desktop's locale.
#pragma once

#include <charconv>
#include <cmath>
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

}  // namespace rva::panel
