/*
 * Converts numbers, fixed-width text, character encodings and date values to and from the
 * program's text forms, without using the locale. The functions keep no state, so they can be
 * called in any order. Decimal output starts from 15 significant digits, which hides binary noise
 * such as the tail of 0.1. Dates travel as a double that counts days, with the time of day as the
 * fraction. toDateValue and fromDateValue convert between that double and CivilTime, and the date
 * formatters build their text from the CivilTime. Input that cannot be used gives a plain default
 * such as 0 or '?' instead of an exception.
 */
#include "text_rules.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace rva::panel {

namespace {

// Carriage returns are not in this set, so one ends the number in leadingNumber like any other
// foreign character.
bool isIgnoredBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Reads the number at the front of the text and ignores what follows it: "12 5 MHz" gives 125,
// because blanks are dropped before parsing. The accepted characters are rebuilt into `number`, a
// form std::from_chars understands.
double leadingNumber(std::string_view text) {
    // Gather the characters that form the number, ignoring blanks inside it.
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (!isIgnoredBlank(c)) compact.push_back(c);

    std::size_t i = 0;
    std::string number;
    // A leading plus is skipped and not copied, since std::from_chars rejects it. A minus is kept.
    if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) {
        if (compact[i] == '-') number.push_back('-');
        ++i;
    }
    // Digits on both sides of the point count together, so ".5" and "5." are both numbers, while
    // "-", "." and "e5" have no mantissa and read as 0.
    std::size_t mantissaDigits = 0;
    for (; i < compact.size() && isDigit(compact[i]); ++i, ++mantissaDigits) number.push_back(compact[i]);
    if (i < compact.size() && compact[i] == '.') {
        number.push_back('.');
        for (++i; i < compact.size() && isDigit(compact[i]); ++i, ++mantissaDigits) number.push_back(compact[i]);
    }
    if (mantissaDigits == 0) return 0.0;
    // An exponent counts only when digits follow it.
    if (i < compact.size() && (compact[i] == 'E' || compact[i] == 'e' || compact[i] == 'D' || compact[i] == 'd')) {
        // Looks ahead with a separate index and buffer, so an incomplete exponent leaves `number`
        // untouched: "5e+" reads as 5. The letter D is rewritten as e, so "2.5D3" becomes "2.5e3",
        // which is 2500.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) exponent.push_back(compact[j++]);
        const std::size_t firstDigit = j;
        for (; j < compact.size() && isDigit(compact[j]); ++j) exponent.push_back(compact[j]);
        if (j > firstDigit) number += exponent;
    }
    if (number.back() == '.') number.pop_back();
    if (number == "-" || number.empty()) return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as the largest magnitude, underflow as zero.
        const bool negative = number[0] == '-';
        const bool tooSmall = number.find("e-") != std::string::npos;
        if (tooSmall) return 0.0;
        return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    (void)end;
    return error == std::errc() ? value : 0.0;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN gives 0.
std::int64_t roundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    // The default floating-point rounding mode rounds halves to even.
    const double r = std::nearbyint(value);
    // Converting a double outside the int64 range is undefined, so the result saturates first. The
    // limit lies a little inside the real one (about 9.223e18), and the infinities are caught here
    // too.
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// Clamps after rounding, so 32767.5, which rounds to 32768, still ends at 32767.
std::int16_t roundToInt16(double value) {
    const std::int64_t r = roundHalfEven(value);
    if (r > INT16_MAX) return INT16_MAX;
    if (r < INT16_MIN) return INT16_MIN;
    return static_cast<std::int16_t>(r);
}

// A finite value too large for a float becomes the largest float of its sign and so stays finite.
// Infinities and NaN pass through unchanged.
float toSingle(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest && !std::isinf(value)) return std::numeric_limits<float>::max();
    if (value < -kLargest && !std::isinf(value)) return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

// Rounds on decimal digits, halves away from zero, and not on the binary value: 2.675 with 2
// decimals has the digits 2 6 7 5 0..., keeps 2 6 7, sees the 5 and gives "2.68". Negative
// `decimals` count as 0, and a value that is not finite prints as zero.
std::string formatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) value = 0.0;
    // The value's 15 significant decimal digits: 0.d1 d2 ... d15 x 10^pointPos.
    // to_chars writes "d.dddddddddddddde+xx" with a point in any locale.
    char buffer[40];
    // Fourteen places after the first digit make the 15 significant digits. The magnitude alone is
    // converted here; the sign is added at the end, once it is known whether any digit is left.
    const std::string_view scientific = charsWritten(
        buffer, std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14));
    // The longest of these, "1.23456789012345e-308", fits with room to spare.
    if (scientific.empty()) return formatFixed(0.0, decimals);
    const std::size_t e = scientific.find('e');
    std::string significant;
    for (const char c : scientific.substr(0, e))
        if (isDigit(c)) significant.push_back(c);
    std::string_view exponentText = scientific.substr(e + 1);
    // std::from_chars does not accept a plus sign for integers, so without this step "+05" would
    // leave the exponent at 0.
    if (!exponentText.empty() && exponentText[0] == '+') exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    const int pointPos = significant == std::string(15, '0') ? 1 : exponent + 1;

    // Digits of the result before rounding: everything up to `decimals`
    // places after the point.
    const int kept = pointPos + decimals;
    std::vector<int> digits;
    // Places beyond the 15 known digits are filled with zeros, so a large value shows no digits
    // that a double cannot vouch for.
    for (int k = 0; k < kept; ++k) digits.push_back(k < 15 ? significant[static_cast<std::size_t>(k)] - '0' : 0);
    // With `kept` at 0 the first significant digit itself decides: 0.005 with 2 decimals has
    // pointPos -2, keeps no digit, and rounds up to "0.01". With `kept` below 0 the value is under
    // a tenth of the last place and becomes zero.
    const int roundDigit = kept >= 0 && kept < 15 ? significant[static_cast<std::size_t>(kept)] - '0' : 0;
    if (kept < 0) digits.clear();
    if (roundDigit >= 5) {
        int k = static_cast<int>(digits.size()) - 1;
        // Carries leftward through nines. For 9.995 with 2 decimals, 9 9 9 turns into 0 0 0, the
        // loop runs off the front, and the inserted 1 gives "10.00".
        for (; k >= 0; --k) {
            if (++digits[static_cast<std::size_t>(k)] < 10) break;
            digits[static_cast<std::size_t>(k)] = 0;
        }
        if (k < 0) digits.insert(digits.begin(), 1);
    }
    while (static_cast<int>(digits.size()) < decimals + 1) digits.insert(digits.begin(), 0);

    std::string out;
    bool nonZero = false;
    for (int d : digits) nonZero = nonZero || d != 0;
    // The minus depends on the rounded digits, so -0.004 with 2 decimals prints "0.00" and not
    // "-0.00".
    if (value < 0 && nonZero) out.push_back('-');
    // The zeros padded in front guarantee at least `decimals` + 1 digits, so this is at least 1
    // and a digit always stands before the point.
    const std::size_t integerDigits = digits.size() - static_cast<std::size_t>(decimals);
    std::size_t k = 0;
    // No leading zeros before the point beyond the one the format asks for.
    while (k + 1 < integerDigits && digits[k] == 0) ++k;
    for (; k < integerDigits; ++k) out.push_back(static_cast<char>('0' + digits[k]));
    if (decimals > 0) {
        out.push_back('.');
        for (; k < digits.size(); ++k) out.push_back(static_cast<char>('0' + digits[k]));
    }
    return out;
}

// Strips trailing zeros but keeps at least three decimals: 1.5 gives "1.500" and 1.23456 keeps all
// five.
std::string formatFixedUpTo5(double value) {
    std::string text = formatFixed(value, 5);
    const std::size_t point = text.find('.');
    while (text.size() > point + 4 && text.back() == '0') text.pop_back();
    return text;
}

// Negative zero compares equal to 0.0, so it also gives "0" without a sign. The result is never
// empty, which formatPrintedNumber relies on when it looks at the first character.
std::string formatGeneral(double value) {
    if (!std::isfinite(value) || value == 0.0) return "0";
    // to_chars in the general form with a precision is printf's "%.15g" in
    // the C locale, whatever locale the program runs in.
    char buffer[40];
    std::string text(
        charsWritten(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15)));
    if (text.empty()) return "0";
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        // "1e+20" -> "1E+20", "1e-05" -> "1E-05"
        text[e] = 'E';
    }
    return text;
}

// A number without a minus gets a blank in the sign's place, so positive and negative values line
// up.
std::string formatPrintedNumber(double value) {
    const std::string text = formatGeneral(value);
    return text[0] == '-' ? text : " " + text;
}

// Text already longer than `width` is returned whole, never cut.
std::string rightAligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

// Removes spaces only; tabs and line ends stay. The result points into the caller's characters and
// must not outlive them; trimmed returns a copy instead.
std::string_view trimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string trimmed(std::string_view text) { return std::string(trimBlanks(text)); }

// Changes only a to z, so the bytes of accented characters in Latin-1 or UTF-8 are left alone.
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Cuts or pads with blanks to exactly `length` bytes. The count is of bytes, so a cut can fall
// inside a multi-byte UTF-8 character.
std::string fixedLength(std::string_view text, std::size_t length) {
    std::string out(text.substr(0, length));
    out.resize(length, ' ');
    return out;
}

// Characters up to U+00FF become one byte: C3 A9 gives (3 << 6) | 0x29 = E9. A well-formed
// character beyond that becomes a single '?', so the three bytes of U+20AC shrink to one.
std::string utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (lead >= 0xF8) length = 0;
        std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // The length is checked before any following byte is read, so a sequence cut off at the
        // end of the text is never read past it.
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back('?');
            // Moves on by one byte only, so decoding picks up again at the next valid lead byte.
            // Each byte of a broken sequence gives its own '?'.
            ++i;
            continue;
        }
        out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        i += length;
    }
    return out;
}

// Each byte from 0x80 up becomes two: E9 gives C3 A9. The output can therefore be up to twice as
// long as the input.
std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Day 0 of the date values.
constexpr sys_days kEpoch = std::chrono::year {1899} / std::chrono::December / 30;

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The civil date of a day number, and the hours, minutes and seconds of a
// time of day in whole seconds (0 <= seconds < 86400).
CivilTime civilTime(sys_days date, std::chrono::seconds timeOfDay) {
    const year_month_day ymd {date};
    const std::chrono::hh_mm_ss clock {timeOfDay};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count())};
}

// A number as "%0*d" prints it: the sign, then zeros up to `width`
// characters in all.
void appendPadded(std::string& out, int value, int width) {
    // The view returned by charsWritten is used only while this buffer lives. The sign counts
    // towards the width, so -5 at width 4 gives "-005"; a number wider than `width` is written in
    // full.
    char digits[16];
    const std::string_view text = charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
    if (text.empty()) return;
    const std::size_t sign = text[0] == '-' ? 1 : 0;
    out.append(text.substr(0, sign));
    if (text.size() < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - text.size(), '0');
    out.append(text.substr(sign));
}

std::string twoDigitTime(const CivilTime& t, std::string_view separator) {
    std::string out;
    appendPadded(out, t.hour, 2);
    out += separator;
    appendPadded(out, t.minute, 2);
    out += separator;
    appendPadded(out, t.second, 2);
    return out;
}

}  // namespace

// Noon on 1 January 1900 is day 2 plus a half, 2.5. On 29 December 1899, day -1, 18:00 gives -1 -
// 0.75 = -1.75, which fromDateValue reads back by taking -1 as the day and 0.75 as the time.
double toDateValue(const CivilTime& t) {
    // Months and days count on from the first of January and of the month,
    // so a day or month beyond its range carries into the next (32 January
    // is 1 February, month 13 is January of the next year).
    const std::chrono::year_month month =
        std::chrono::year {t.year} / std::chrono::January + std::chrono::months {t.month - 1};
    const long long dayCount = (sys_days {month / 1} + days {t.day - 1} - kEpoch).count();
    const double fraction = (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
    // Before the epoch the fraction still runs forward from the day's start.
    return dayCount >= 0 ? static_cast<double>(dayCount) + fraction : static_cast<double>(dayCount) - fraction;
}

CivilTime fromDateValue(double value) {
    // Bounds the value before the integer conversion and keeps the year within what
    // std::chrono::year can hold. Anything outside shows as day 0 at midnight.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0.0;
    long long day = static_cast<long long>(std::trunc(value));
    // Rounding to the nearest second absorbs the error of a binary fraction; truncating could show
    // a time one second early.
    long long seconds = std::llround(std::fabs(value - static_cast<double>(day)) * 86400.0);
    // A time within half a second of midnight rounds to 86400, which civilTime does not accept, so
    // it becomes 00:00:00 of the next day. Adding 1 is right before the epoch too, because the
    // fraction runs forward there as well.
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    return civilTime(kEpoch + days {day}, std::chrono::seconds {seconds});
}

// The value is local time, so it jumps with daylight saving changes, and differences across such a
// change are not elapsed time.
double dateValueFromTimeT(std::time_t when) {
    std::tm local {};
    ::localtime_r(&when, &local);
    return toDateValue(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

double dateValueNow() { return dateValueFromTimeT(std::time(nullptr)); }

double dateValueNowMilliseconds(double* wholeSeconds) {
    // The clock is read once, so the seconds and the milliseconds belong to the same instant.
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
    const double whole = dateValueFromTimeT(std::chrono::system_clock::to_time_t(seconds));
    // The caller may pass null when the value without milliseconds is not needed.
    if (wholeSeconds) *wholeSeconds = whole;
    // Before 1899 the fraction counts the other way (toDateValue).
    const double fraction = static_cast<double>(milliseconds) / 86'400'000.0;
    return whole >= 0 ? whole + fraction : whole - fraction;
}

// 2.5 gives "Jan. 01 / 1900  12:00:00". The month index is in range because fromDateValue yields
// months 1 to 12.
std::string formatBannerDate(double value) {
    const CivilTime t = fromDateValue(value);
    std::string out = kMonths[static_cast<std::size_t>(t.month - 1)];
    out += ". ";
    appendPadded(out, t.day, 2);
    out += " / ";
    appendPadded(out, t.year, 4);
    out += "  ";
    return out + twoDigitTime(t, ":");
}

namespace {

// "yyyy/mm/dd hh:mm:ss".
std::string recordDateText(const CivilTime& t) {
    std::string out;
    appendPadded(out, t.year, 4);
    out += '/';
    appendPadded(out, t.month, 2);
    out += '/';
    appendPadded(out, t.day, 2);
    out += ' ';
    return out + twoDigitTime(t, ":");
}

}  // namespace

std::string formatRecordDate(double value) { return recordDateText(fromDateValue(value)); }

// Splits the value itself, since fromDateValue rounds to whole seconds. A time 3.6 seconds into a
// minute ends in "03.600" here, while formatRecordDate shows "04".
std::string formatRecordDateMilliseconds(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0.0;
    long long day = static_cast<long long>(std::trunc(value));
    long long ms = std::llround(std::fabs(value - static_cast<double>(day)) * 86'400'000.0);
    // The same carry as in fromDateValue, here for times within half a millisecond of midnight, so
    // that ms / 1000 stays below 86400.
    if (ms >= 86'400'000) {
        ms -= 86'400'000;
        day += 1;
    }
    std::string out = recordDateText(civilTime(kEpoch + days {day}, std::chrono::seconds {ms / 1000}));
    out += '.';
    appendPadded(out, static_cast<int>(ms % 1000), 3);
    return out;
}

std::string formatClockTime(double value) { return twoDigitTime(fromDateValue(value), ":"); }

// 2.5 gives "19000101_120000". The fields run from year to second at fixed widths, so for
// four-digit years the stamps sort by time as plain text.
std::string formatFileStamp(double value) {
    const CivilTime t = fromDateValue(value);
    std::string out;
    appendPadded(out, t.year, 4);
    appendPadded(out, t.month, 2);
    appendPadded(out, t.day, 2);
    out += '_';
    return out + twoDigitTime(t, "");
}

}  // namespace rva::panel
