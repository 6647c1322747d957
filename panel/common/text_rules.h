// The number and text rules that the whole program shares: reading the
// leading number of a text, rounding, the fixed number formats, fixed-length
// blank-padded texts, the single-byte code page of the data files, and the
// date encoding with its formats.
#pragma once

#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

namespace rva::panel {

// --- Numbers -------------------------------------------------------------

// The leading decimal number of a text, with a point as decimal separator:
// blanks and tabs are ignored wherever they stand ("1 2.5" gives 12.5), an
// optional sign, digits, an optional fraction and an optional exponent
// ("1150E3" gives 1150000); reading stops at the first character that
// cannot continue the number. 0 when the text does not begin with a number
// ("Continuous", "", "-").
double leadingNumber(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2). Values beyond the int64 range are clamped.
std::int64_t roundHalfEven(double value);
// The same, clamped into the signed 16-bit range, as the program's 16-bit
// integers hold it.
std::int16_t roundToInt16(double value);

// A double in single precision, clamped into the float range first: a
// value beyond it (a typed centre of 1e39, a span of 1E300 per division)
// becomes the largest float of its sign. Infinities and NaN stay as they are.
float toSingle(double value);

// Fixed-point with exactly `decimals` decimals, at least one digit before
// the point, a minus sign when negative and no digit grouping: the formats
// "#0.000" (3), "#0.0" (1), "#0.0000" (4). Halves round away from zero on
// the value's 15-significant-digit decimal form, so 80.0125 gives "80.013"
// and 0.5 with no decimals gives "1". A result that rounds to zero has no
// sign ("-0.0001" with 3 decimals gives "0.000").
std::string formatFixed(double value, int decimals);
// The format "#0.000##": three to five decimals, trailing zeros beyond the
// third dropped (80 -> "80.000", 80.01234 -> "80.01234", 1.234567 -> "1.23457").
std::string formatFixedUpTo5(double value);
// The general shortest form of a number: up to 15 significant digits, no
// trailing zeros, no digit grouping, a leading zero before the point
// (80 -> "80", 123.45 -> "123.45", 0.5 -> "0.5", -7 -> "-7"); very large or
// very small magnitudes in exponent form ("1E+20", "1E-05").
std::string formatGeneral(double value);
// The characters a std::to_chars call wrote from `first`: none when it
// failed (a buffer too short for the number), never the bytes the buffer
// held before.
inline std::string_view charsWritten(const char* first, std::to_chars_result written) {
    if (written.ec != std::errc {}) return {};
    return {first, static_cast<std::size_t>(written.ptr - first)};
}
// A number as the program prints it in a text line: its general form behind
// one blank for a positive sign (" 5", "-5", " 80.02").
std::string formatPrintedNumber(double value);
// The format "@@@@" of width n: the text right-aligned in n characters, a
// longer text unchanged.
std::string rightAligned(std::string_view text, std::size_t width);

// --- Texts ---------------------------------------------------------------

// Surrounding blanks removed (blanks only, as the program's trim does).
std::string_view trimBlanks(std::string_view text);
std::string trimmed(std::string_view text);
// Upper case of the ASCII letters.
std::string upperAscii(std::string_view text);
// Exactly `length` characters: cut when longer, filled with blanks when
// shorter. Counts characters of the text as given (bytes).
std::string fixedLength(std::string_view text, std::size_t length);

// The data files hold one byte per character in Latin-1. A UTF-8 text
// becomes Latin-1 bytes with every character Latin-1 cannot hold (and every
// invalid UTF-8 sequence) replaced by '?'.
std::string utf8ToLatin1(std::string_view utf8);
std::string latin1ToUtf8(std::string_view latin1);

// --- Dates ---------------------------------------------------------------

// Date-time values count days since 30 December 1899 00:00 as a double,
// the fraction being the time of day. The clock gives whole seconds.
struct CivilTime {
    int year = 1899, month = 12, day = 30;  // month 1..12
    int hour = 0, minute = 0, second = 0;
    bool operator==(const CivilTime&) const = default;
};
double toDateValue(const CivilTime& t);
// The civil time of a date value, to the nearest second. Values before
// 1899 count their fraction as time of day after the day, as the encoding
// does ( -1.25 is 29 December 1899 06:00).
CivilTime fromDateValue(double value);
// The local wall-clock time now, whole seconds, as a date value.
double dateValueNow();
// The local wall-clock time now with its milliseconds, as a date value,
// and `wholeSeconds` (when given) the same time in whole seconds as
// dateValueNow gives it.
double dateValueNowMilliseconds(double* wholeSeconds = nullptr);
double dateValueFromTimeT(std::time_t t);

// "MMM. DD / YYYY  hh:mm:ss": "Mar. 05 / 2001  14:03:09".
std::string formatBannerDate(double value);
// "yyyy/mm/dd hh:mm:ss": "2001/03/05 14:03:09".
std::string formatRecordDate(double value);
// "yyyy/mm/dd hh:mm:ss.mmm", to the nearest millisecond:
// "2001/03/05 14:03:09.250".
std::string formatRecordDateMilliseconds(double value);
// "14:05:09": the time of day alone.
std::string formatClockTime(double value);
// "YYYYMMDD_HHMMSS": "20010305_140309".
std::string formatFileStamp(double value);

}  // namespace rva::panel
