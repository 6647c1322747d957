/*
 * Turns typed text into MHz in one pass: surrounding blanks are trimmed, the longest leading
 * number is measured by hand, that exact stretch goes to from_chars, and whatever follows must be
 * a known unit or nothing. Measuring first fixes where the number ends, so the unit check sees the
 * whole remainder.
 */
#include "frequency_text.h"

#include "text_rules.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace rva::panel {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<double> frequencyMHz(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // The number: [+-] digits [. digits], or [+-] . digits.
    std::size_t end = 0;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    const std::size_t digitsFrom = end;
    std::size_t digits = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end, ++digits;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end, ++digits;
    }
    // Refuses "", "+" and "."; past this point the number has at least one digit, so front() below
    // is valid.
    if (digits == 0) return std::nullopt;
    // An exponent, as the leading number of any text reads it: 1e3 is 1000.
    if (end + 1 < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t at = end + 1;
        if (text[at] == '+' || text[at] == '-') ++at;
        const std::size_t exponentFrom = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        // The exponent counts only with a digit in it. In "5e+" the end stays after the 5, and
        // "e+" then fails as a unit.
        if (at > exponentFrom) end = at;
    }
    // from_chars takes no '+'.
    std::string_view number = text.substr(0, end);
    const bool negative = number.front() == '-';
    number.remove_prefix(digitsFrom);
    double value = 0;
    const auto [at, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // An exponent too large for a double, as in 1e999, ends here as no frequency.
    if (error != std::errc {} || at != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    if (negative) value = -value;

    std::string_view rest = text.substr(end);
    while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
    const std::string unit = lower(rest);
    if (unit.empty() || unit == "m" || unit == "mhz") return value;
    // 433920k gives 433920 / 1e3 = 433.92.
    if (unit == "k" || unit == "khz") return value / 1e3;
    if (unit == "g" || unit == "ghz") return value * 1e3;
    if (unit == "hz") return value / 1e6;
    return std::nullopt;
}

std::string notAFrequency(std::string_view typed) { return '"' + trimmed(typed) + '"' + std::string(kFrequencyForms); }

}  // namespace rva::panel
