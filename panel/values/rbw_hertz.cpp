/*
 * Splits an RBW text into a number and a unit and multiplies them, giving no value unless both are
 * understood.
 */
#include "rbw_hertz.h"

#include "text_rules.h"

#include <charconv>
#include <cmath>
#include <string>

namespace rva::panel {

std::optional<double> rbwHertz(std::string_view rbwText) {
    const std::string text = upperAscii(trimBlanks(rbwText));
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop == begin) return std::nullopt;
    // The whole rest must be the unit, so "220 KHZ" with a blank inside is refused.
    const std::string_view unit(stop, static_cast<std::size_t>(end - stop));
    double perUnit = 0;
    if (unit == "HZ") {
        perUnit = 1;
    } else if (unit == "KHZ") {
        perUnit = 1e3;
    } else if (unit == "MHZ") {
        perUnit = 1e6;
    } else {
        return std::nullopt;
    }
    const double hertz = number * perUnit;
    // The negated test also refuses NaN, which from_chars can read; isfinite refuses infinity and
    // an overflowing product.
    if (!(hertz > 0) || !std::isfinite(hertz)) return std::nullopt;
    return hertz;
}

}  // namespace rva::panel
