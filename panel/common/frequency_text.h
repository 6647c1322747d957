// A frequency as a technician types it: a decimal number with a point
// (and an exponent, 1e3, as any number the program reads), then, after any blanks, an optional unit in any case: Hz, k or kHz, M or
// MHz, G or GHz; a number without a unit is in MHz. "433.92",
// "433.92M", "433920k", "433920 kHz" and "0.43392G" are all 433.92 MHz.
// Blanks around the whole are ignored. A sign is taken, so that a value
// out of range is corrected to the nearest limit as every entry field
// does, not refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rva::panel {

// The frequency in MHz; none for a text that is not a frequency (empty,
// a comma for the decimal point, another unit, anything after the unit).
std::optional<double> frequencyMHz(std::string_view text);

// What an entry field says of a text that is not a frequency, after the
// text itself (notAFrequency puts the two together).
inline constexpr std::string_view kFrequencyForms =
    " is not a frequency.\nType a number in MHz, or with its unit: 433.92, 433.92M, 433920k, 433920 kHz or "
    "0.43392G (a point before the decimals).";

// The message for `typed`, which is no frequency: the text without its
// surrounding blanks, in quotes, then kFrequencyForms.
std::string notAFrequency(std::string_view typed);

}  // namespace rva::panel
