// A command's parameters as the values it takes: numbers with the unit
// suffixes that fit them, booleans, choices of character data and strings,
// each refused with the error a client expects.
#pragma once

#include "scpi_parser.h"

#include <span>
#include <string>
#include <string_view>

namespace rva::remote {

// What a number stands for, and so which unit suffixes it takes:
// HZ, KHZ, MHZ (mega) and GHZ for a frequency, DBM for a level, DB for a
// relative level, PCT for a percentage, none for a count. A suffix that
// does not fit is -131 "Invalid suffix".
enum class ScpiNumberKind { Frequency, Level, Relative, Percent, Count };

// A number in its unit's base (hertz, dBm, dB, percent): -104 for another
// kind of parameter, -131 for a suffix that does not fit, -222 beyond the
// range of a double.
ScpiError scpiNumberOf(const ScpiParam& param, ScpiNumberKind unit, double& value);
// A count, rounded to the nearest whole (halves to even); -222 beyond an int.
ScpiError scpiIntegerOf(const ScpiParam& param, int& value);
// ON, OFF, 1 or 0: -224 for other character data or numbers, -104 for a
// string.
ScpiError scpiBooleanOf(const ScpiParam& param, bool& value);
// The index in `choices` (mnemonics with their short form in upper case,
// "ASCii") of character data in either form: -224 for one not among them,
// -104 for a number or a string.
ScpiError scpiChoiceOf(const ScpiParam& param, std::span<const std::string_view> choices, std::size_t& index);
// The contents of a quoted string: -104 for another kind of parameter.
ScpiError scpiStringOf(const ScpiParam& param, std::string& value);

}  // namespace rva::remote
