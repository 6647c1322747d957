/*
 * Turns texts and levels into the analyzer's codes and codes back into values, by an entry's
 * position in the header's tables. A miss gives an empty optional one way, an empty text or 0 the
 * other.
 */
#include "value_tables.h"

#include "text_rules.h"

#include <algorithm>
#include <string>

namespace rva::panel {

namespace {

template <std::size_t N>
std::optional<int> codeOfName(const std::array<std::string_view, N>& names, std::string_view text) {
    // The table names are in upper case without outer blanks, so bringing the text to that form
    // makes an exact comparison enough: " 30khz" finds entry 1.
    const std::string key = upperAscii(trimBlanks(text));
    const auto found = std::find(names.begin(), names.end(), key);
    if (found == names.end()) return std::nullopt;
    return static_cast<int>(found - names.begin());
}

template <typename T, std::size_t N>
bool inTable(const std::array<T, N>&, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < N;
}

}  // namespace

std::optional<int> spanCode(std::string_view spanText) { return codeOfName(kSpanNames, spanText); }

std::optional<int> rbwCode(std::string_view rbwText) { return codeOfName(kRbwNames, rbwText); }

std::optional<int> refLevelCode(int refLevelDbm) {
    const auto found = std::find(kRefLevelsDbm.begin(), kRefLevelsDbm.end(), refLevelDbm);
    if (found == kRefLevelsDbm.end()) return std::nullopt;
    return static_cast<int>(found - kRefLevelsDbm.begin());
}

std::string_view spanName(int code) { return inTable(kSpanNames, code) ? kSpanNames[code] : std::string_view {}; }

std::string_view rbwName(int code) { return inTable(kRbwNames, code) ? kRbwNames[code] : std::string_view {}; }

// 0 is also the true level of code 3, so the result alone does not show that a code was outside
// the table.
std::int16_t refLevelDbm(int code) { return inTable(kRefLevelsDbm, code) ? kRefLevelsDbm[code] : std::int16_t {0}; }

}  // namespace rva::panel
