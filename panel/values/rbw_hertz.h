// The resolution bandwidth of an RBW text in hertz, for the measurements
// that need it (channel power, occupied bandwidth).
#pragma once

#include <optional>
#include <string_view>

namespace rva::panel {

// "3KHZ" -> 3000, "220KHZ" -> 220000, "4MHZ" -> 4000000: a number with a
// point as decimal separator (whatever the locale) followed by HZ, KHZ or
// MHZ, in any case, blanks around the text ignored. Empty for any other
// text, for a number that is not above 0, and for the empty text of a sweep
// whose RBW was not reported.
std::optional<double> rbwHertz(std::string_view rbwText);

}  // namespace rva::panel
