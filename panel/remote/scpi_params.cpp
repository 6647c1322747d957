/*
 * Turns parsed parameters into the numbers, integers, booleans, choices and strings that command
 * handlers need. The functions share one contract: an error with code 0 means the output was
 * written, and any other code means it was left alone. A parameter of the wrong kind gives -104,
 * an unsuitable suffix -131, a number that cannot be represented -222 and an unknown word -224.
 */
#include "scpi_params.h"

#include "scpi_commands.h"
#include "text_rules.h"

#include <climits>
#include <cstdint>

namespace rva::remote {

namespace {
namespace param_rules {

// The suffix is stored in upper case, because the typed one is upper-cased before the comparison.
struct UnitSuffix {
    ScpiNumberKind unit;
    std::string_view suffix;
    int powerOfTen;
};
// MHZ is mega in SCPI: a frequency in millihertz has no use here.
constexpr UnitSuffix kSuffixes[] = {
    {ScpiNumberKind::Frequency, "HZ", 0},  {ScpiNumberKind::Frequency, "KHZ", 3}, {ScpiNumberKind::Frequency, "MHZ", 6},
    {ScpiNumberKind::Frequency, "GHZ", 9}, {ScpiNumberKind::Level, "DBM", 0},     {ScpiNumberKind::Relative, "DB", 0},
    {ScpiNumberKind::Percent, "PCT", 0},
};

ScpiError dataTypeError(const ScpiParam& param, std::string_view expected) {
    return {-104, std::string(expected) + " expected, not " + std::string(param.text)};
}

}  // namespace param_rules
}  // namespace

using namespace param_rules;

ScpiError scpiNumberOf(const ScpiParam& param, ScpiNumberKind unit, double& value) {
    if (param.kind != ScpiParamKind::Numeric) return dataTypeError(param, "a number");
    int powerOfTen = 0;
    if (!param.suffix.empty()) {
        const std::string typed = panel::upperAscii(param.suffix);
        const UnitSuffix* found = nullptr;
        for (const UnitSuffix& entry : kSuffixes) {
            // The unit must match as well as the text, so DB on a level is refused with -131.
            // Count has no entry in the table, so a plain integer accepts no suffix at all.
            if (entry.unit == unit && entry.suffix == typed) found = &entry;
        }
        if (found == nullptr) return {-131, std::string(param.suffix)};
        powerOfTen = found->powerOfTen;
    }
    const std::optional<double> read = scpiNumericValue(param, powerOfTen);
    if (!read) return {-222, std::string(param.text)};
    value = *read;
    return {};
}

ScpiError scpiIntegerOf(const ScpiParam& param, int& value) {
    double number = 0;
    if (ScpiError error = scpiNumberOf(param, ScpiNumberKind::Count, number); error.code != 0) return error;
    const std::int64_t rounded = panel::roundHalfEven(number);
    // The range is checked in 64 bits before narrowing: 3000000000 fits there but not in an int,
    // and gives -222.
    if (rounded < INT_MIN || rounded > INT_MAX) return {-222, std::string(param.text)};
    value = static_cast<int>(rounded);
    return {};
}

ScpiError scpiBooleanOf(const ScpiParam& param, bool& value) {
    if (param.kind == ScpiParamKind::Character) {
        const std::string typed = panel::upperAscii(param.text);
        if (typed == "ON" || typed == "OFF") {
            value = typed == "ON";
            return {};
        }
        return {-224, "ON, OFF, 1 or 0 expected, not " + std::string(param.text)};
    }
    if (param.kind != ScpiParamKind::Numeric) return dataTypeError(param, "ON, OFF, 1 or 0");
    if (!param.suffix.empty()) return {-131, std::string(param.suffix)};
    const std::optional<double> number = scpiNumericValue(param, 0);
    // The number is compared exactly, not rounded: 1.0 is accepted, while 0.5 gives -224, as does
    // a number that cannot be read.
    if (number && (*number == 0 || *number == 1)) {
        value = *number == 1;
        return {};
    }
    return {-224, "ON, OFF, 1 or 0 expected, not " + std::string(param.text)};
}

// The list of choices is built first because both errors quote it: three choices read "A, B or C".
// Short and long forms both match, and the first match wins, so order matters if two choices share
// a short form.
ScpiError scpiChoiceOf(const ScpiParam& param, std::span<const std::string_view> choices, std::size_t& index) {
    std::string expected;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i != 0) expected += i + 1 == choices.size() ? " or " : ", ";
        expected += choices[i];
    }
    if (param.kind != ScpiParamKind::Character) return dataTypeError(param, expected);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (scpiMnemonicMatches(choices[i], param.text)) {
            index = i;
            return {};
        }
    }
    return {-224, expected + " expected, not " + std::string(param.text)};
}

ScpiError scpiStringOf(const ScpiParam& param, std::string& value) {
    if (param.kind != ScpiParamKind::String) return dataTypeError(param, "a quoted string");
    value = param.string;
    return {};
}

}  // namespace rva::remote
