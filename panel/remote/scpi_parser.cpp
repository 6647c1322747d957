/*
 * Turns a SCPI message into units by moving one cursor, at_, forward through the text. next()
 * passes over empty units, lets readHeader() take the header and then calls readParam() for each
 * parameter, which picks the numeric, character or string form by its first character. Names,
 * mantissas and suffixes are views into the message, while a string's contents are copied because
 * doubled quotes shrink. A failing step leaves at_ where syntaxError() should quote from.
 * scpiNumericValue() works later, on the mantissa and exponent that readNumeric() stored.
 */
#include "scpi_parser.h"

#include "text_rules.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace rva::remote {

namespace {
namespace reader_chars {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// Plain ASCII ranges, so the locale has no say and a byte above 127 is neither letter nor digit,
// whether char is signed or not.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// What a syntax error's detail shows of the text it met: enough to find
// the place, never the rest of a 64 KiB line.
constexpr std::size_t kShownBytes = 24;

}  // namespace reader_chars
}  // namespace

using namespace reader_chars;

void ScpiMessageReader::skipBlanks() {
    while (at_ < message_.size() && isBlank(message_[at_])) ++at_;
}

// The end of the message is tested first. Once this returns false, message_[at_] may be read
// without another bounds check, which next() and readParam() rely on.
bool ScpiMessageReader::atUnitEnd() const { return at_ == message_.size() || message_[at_] == ';'; }

// Quotes the message from at_, so at_ must stand on the offending character when this is called.
// substr() shortens the excerpt by itself near the end.
ScpiError ScpiMessageReader::syntaxError(std::string_view what) const {
    std::string detail(what);
    if (at_ == message_.size()) {
        detail += " at the end";
    } else {
        detail += " at \"";
        detail += message_.substr(at_, kShownBytes);
        detail += '"';
    }
    return {-102, detail};
}

// false with `error` untouched means the end of the message, so the caller needs a cleared `error`
// to tell the two apart. After a failure `unit` may be half filled and at_ stays inside the bad
// unit, so a further call would resume in the middle of it.
bool ScpiMessageReader::next(ScpiUnit& unit, ScpiError& error) {
    unit = {};
    for (;;) {
        skipBlanks();
        if (at_ == message_.size()) return false;
        if (message_[at_] != ';') break;
        ++at_;
    }
    // The loop above has left at_ on a character that is neither blank nor ";", which readHeader()
    // needs as it reads message_[at_] unchecked.
    if (!readHeader(unit.header, error)) return false;
    // One blank at least between the header and its parameters.
    if (!atUnitEnd() && !isBlank(message_[at_])) {
        error = syntaxError("unexpected character after the header");
        return false;
    }
    skipBlanks();
    if (!atUnitEnd()) {
        for (;;) {
            ScpiParam& param = unit.params.emplace_back();
            if (!readParam(param, error)) return false;
            skipBlanks();
            if (atUnitEnd()) break;
            // Blanks alone do not separate parameters: in "1 2" the first number ends before the
            // blank and the "2" is refused here.
            if (message_[at_] != ',') {
                error = syntaxError("\",\" or \";\" expected");
                return false;
            }
            ++at_;
            skipBlanks();
            // After a comma a parameter must follow, so "1," and "1,,2" are both refused. It also
            // guarantees that readParam() starts on a character.
            if (atUnitEnd() || message_[at_] == ',') {
                error = syntaxError("a parameter expected");
                return false;
            }
        }
    }
    if (at_ < message_.size()) ++at_;  // the ";"
    return true;
}

bool ScpiMessageReader::readHeader(ScpiHeader& header, ScpiError& error) {
    const std::size_t start = at_;
    if (message_[at_] == '*') {
        header.common = true;
        ++at_;
        const std::size_t nameStart = at_;
        while (at_ < message_.size() && isLetter(message_[at_])) ++at_;
        // Only letters belong to a common command's name. In "*SAV1" the name is "SAV", and next()
        // then refuses the "1" as following the header.
        if (at_ == nameStart) {
            error = syntaxError("a common command's name expected");
            return false;
        }
        header.mnemonics.push_back({message_.substr(nameStart, at_ - nameStart)});
    } else {
        if (message_[at_] == ':') {
            header.absolute = true;
            ++at_;
        }
        for (;;) {
            // Reached at the start and again after each ":", so "FREQ:" with nothing behind the
            // colon fails. The letter required here also stops the backward scan over digits
            // below, which has no bounds check of its own.
            if (at_ == message_.size() || !isLetter(message_[at_])) {
                error = syntaxError("a header expected");
                return false;
            }
            const std::size_t nameStart = at_;
            while (at_ < message_.size() && isNameChar(message_[at_])) ++at_;
            // Trailing digits are the numeric suffix: "MARKer2".
            std::size_t nameEnd = at_;
            while (isDigit(message_[nameEnd - 1])) --nameEnd;
            ScpiMnemonic mnemonic {message_.substr(nameStart, nameEnd - nameStart)};
            if (nameEnd != at_) {
                mnemonic.suffixed = true;
                for (std::size_t i = nameEnd; i < at_; ++i) {
                    mnemonic.suffix = mnemonic.suffix * 10 + (message_[i] - '0');
                    // Checked after each digit, so the value before the next multiplication is at
                    // most 999999 and the int cannot overflow however many digits follow. at_ is
                    // already past them all.
                    if (mnemonic.suffix >= kSuffixBeyond) {
                        mnemonic.suffix = kSuffixBeyond;
                        break;
                    }
                }
            }
            header.mnemonics.push_back(mnemonic);
            if (at_ == message_.size() || message_[at_] != ':') break;
            ++at_;
        }
    }
    // The "?" must touch the name. In "FREQ ?" the header ends at the blank and the "?" is refused
    // as a parameter.
    if (at_ < message_.size() && message_[at_] == '?') {
        header.query = true;
        ++at_;
    }
    header.text = message_.substr(start, at_ - start);
    return true;
}

bool ScpiMessageReader::readParam(ScpiParam& param, ScpiError& error) {
    const std::size_t start = at_;
    const char c = message_[at_];
    bool read = false;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
        read = readNumeric(param, error);
    } else if (isLetter(c)) {
        param.kind = ScpiParamKind::Character;
        while (at_ < message_.size() && isNameChar(message_[at_])) ++at_;
        read = true;
    } else if (c == '"' || c == '\'') {
        read = readString(param, error);
    } else {
        error = syntaxError("a parameter expected");
    }
    if (!read) return false;
    param.text = message_.substr(start, at_ - start);
    // Catches what the chosen form left unread: "1.5.2" gives the mantissa "1.5" and stops at the
    // second point.
    if (!atUnitEnd() && !isBlank(message_[at_]) && message_[at_] != ',') {
        error = syntaxError("unexpected character after a parameter");
        return false;
    }
    return true;
}

bool ScpiMessageReader::readNumeric(ScpiParam& param, ScpiError& error) {
    param.kind = ScpiParamKind::Numeric;
    const std::size_t start = at_;
    const auto digits = [&] {
        const std::size_t from = at_;
        while (at_ < message_.size() && isDigit(message_[at_])) ++at_;
        return at_ - from;
    };
    if (message_[at_] == '+' || message_[at_] == '-') ++at_;
    std::size_t count = digits();
    if (at_ < message_.size() && message_[at_] == '.') {
        ++at_;
        count += digits();
    }
    // Digits on both sides of the point are counted together, so "3." and ".5" pass while "-" and
    // "." fail. scpiNumericValue() relies on the mantissa holding a digit.
    if (count == 0) {
        error = syntaxError("a number expected");
        return false;
    }
    param.mantissa = message_.substr(start, at_ - start);

    // An exponent, blanks allowed around the "E"; "1 EX" is 1 with the
    // suffix "EX".
    std::size_t look = at_;
    while (look < message_.size() && isBlank(message_[look])) ++look;
    if (look < message_.size() && (message_[look] == 'E' || message_[look] == 'e')) {
        ++look;
        while (look < message_.size() && isBlank(message_[look])) ++look;
        bool negative = false;
        if (look < message_.size() && (message_[look] == '+' || message_[look] == '-')) {
            negative = message_[look] == '-';
            ++look;
        }
        // at_ moves only once a digit is found. Until then `look` runs ahead alone, so an "E"
        // without digits is read again below as the start of a suffix.
        if (look < message_.size() && isDigit(message_[look])) {
            long exponent = 0;
            while (look < message_.size() && isDigit(message_[look])) {
                // Stops accumulating at the limit but keeps consuming digits: the value never
                // passes 999999 before the clamp below.
                if (exponent < kExponentBeyond) exponent = exponent * 10 + (message_[look] - '0');
                ++look;
            }
            if (exponent > kExponentBeyond) exponent = kExponentBeyond;
            param.exponent = negative ? -exponent : exponent;
            at_ = look;
        }
    }

    // A unit suffix, blanks allowed before it.
    look = at_;
    while (look < message_.size() && isBlank(message_[look])) ++look;
    if (look < message_.size() && isLetter(message_[look])) {
        const std::size_t suffixStart = look;
        while (look < message_.size() && isLetter(message_[look])) ++look;
        param.suffix = message_.substr(suffixStart, look - suffixStart);
        at_ = look;
    }
    return true;
}

bool ScpiMessageReader::readString(ScpiParam& param, ScpiError& error) {
    param.kind = ScpiParamKind::String;
    const char quote = message_[at_];
    const std::size_t start = at_;
    ++at_;
    for (;;) {
        if (at_ == message_.size()) {
            // Back to the opening quote, so that the error shows the string's beginning instead of
            // "at the end".
            at_ = start;
            error = syntaxError("a string without its closing quote");
            return false;
        }
        if (message_[at_] == quote) {
            // 'it''s' yields it's. The other kind of quote, "," and ";" are ordinary contents
            // here.
            if (at_ + 1 < message_.size() && message_[at_ + 1] == quote) {
                param.string += quote;
                at_ += 2;
                continue;
            }
            ++at_;
            return true;
        }
        param.string += message_[at_];
        ++at_;
    }
}

// Expects a parameter that readNumeric() filled: an empty mantissa would leave `text` empty where
// its last character is read. "+.5" with exponent 3 and powerOfTen 6 becomes "0.5e9".
std::optional<double> scpiNumericValue(const ScpiParam& param, int powerOfTen) {
    // The decimal text with the power of ten folded into its exponent, read
    // once: multiplying 433.92 by 1e6 afterwards would round twice.
    std::string text;
    std::string_view mantissa = param.mantissa;
    // std::from_chars takes a leading minus but no plus.
    if (!mantissa.empty() && mantissa.front() == '+') mantissa.remove_prefix(1);
    if (!mantissa.empty() && mantissa.front() == '-') {
        text += '-';
        mantissa.remove_prefix(1);
    }
    if (!mantissa.empty() && mantissa.front() == '.') text += '0';
    text += mantissa;
    if (text.back() == '.') text.pop_back();
    char exponent[24];
    const auto written = std::to_chars(exponent, exponent + sizeof exponent, param.exponent + powerOfTen);
    text += 'e';
    text += panel::charsWritten(exponent, written);

    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small for a double is zero, too large has no value: which of
        // the two, the place of the first digit that is not 0 tells.
        long magnitude = 0;
        const std::size_t point = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, point);
        const std::size_t firstWhole = whole.find_first_not_of('0');
        if (firstWhole != std::string_view::npos) {
            // The value lies below 10^magnitude and not below a tenth of that: "250" gives 3,
            // "0.001" gives -2.
            magnitude = static_cast<long>(whole.size() - firstWhole);
        } else if (point != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(point + 1);
            magnitude = -static_cast<long>(std::min(fraction.find_first_not_of('0'), fraction.size()));
        }
        // For "1e-400" the sum is 1 - 400 = -399, so the result is zero with its sign kept; for
        // "1e400" it is 401, so there is no value.
        if (magnitude + param.exponent + powerOfTen <= 0) return text.front() == '-' ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (ec != std::errc {} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace rva::remote
