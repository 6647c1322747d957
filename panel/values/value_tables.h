// The analyzer's value tables: span texts, RBW texts and reference levels,
// each entry's position in its table being the code the analyzer takes in a
// setting command and reports in a trace frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rva::panel {

// Span per division, codes 0..15 ("0HZ/DIV" is zero span).
inline constexpr std::array<std::string_view, 16> kSpanNames = {
    "0HZ/DIV",    "2KHZ/DIV", "5KHZ/DIV", "10KHZ/DIV", "20KHZ/DIV", "50KHZ/DIV", "100KHZ/DIV", "200KHZ/DIV",
    "500KHZ/DIV", "1MHZ/DIV", "2MHZ/DIV", "5MHZ/DIV",  "10MHZ/DIV", "20MHZ/DIV", "50MHZ/DIV",  "100MHZ/DIV",
};
// Resolution bandwidth, codes 0..3.
inline constexpr std::array<std::string_view, 4> kRbwNames = {"3KHZ", "30KHZ", "220KHZ", "4MHZ"};
// Reference level at the top of the screen in dBm, codes 0..5.
inline constexpr std::array<std::int16_t, 6> kRefLevelsDbm = {-30, -20, -10, 0, 10, 20};
// The centre frequencies the analyzer can be set to, and the band a sweep
// must stay inside, in MHz.
inline constexpr double kLowestCenterMHz = 0;
inline constexpr double kHighestCenterMHz = 1150;

// Text to code. The text is compared with blanks removed at both ends and
// letters made upper case (" 2khz/div " is code 1). Empty when the text is
// not in the table.
std::optional<int> spanCode(std::string_view spanText);
std::optional<int> rbwCode(std::string_view rbwText);
// Empty when the level is not one of -30, -20, ..., 20 dBm.
std::optional<int> refLevelCode(int refLevelDbm);

// Code to value, as a trace frame's header is read. A code outside the
// table gives the empty text (span, RBW) or 0 dBm (reference level).
std::string_view spanName(int code);
std::string_view rbwName(int code);
std::int16_t refLevelDbm(int code);

}  // namespace rva::panel
