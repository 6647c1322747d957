// The program messages of SCPI as a client sends them (IEEE 488.2 syntax):
// message units separated by ";", each a header and its parameters. The
// reader takes one unit at a time, so that the units before a bad one have
// run when it is met. No meaning is given here: which header names which
// command, and what a parameter must be, the command table decides.
#pragma once

#include "scpi_instrument.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rva::remote {

// A header's mnemonic as typed: "mark2" is {"mark", true, 2}. A suffix too
// long for an int stands as kSuffixBeyond, which no command takes.
inline constexpr int kSuffixBeyond = 1000000;
struct ScpiMnemonic {
    std::string_view name;
    bool suffixed = false;
    int suffix = 0;
};

struct ScpiHeader {
    std::string_view text;  // as typed, "?" included, for the error's detail
    bool common = false;    // "*IDN?": mnemonics holds the one name after "*"
    bool absolute = false;  // a leading ":"
    bool query = false;
    std::vector<ScpiMnemonic> mnemonics;
};

enum class ScpiParamKind { Numeric, Character, String };

struct ScpiParam {
    ScpiParamKind kind = ScpiParamKind::Numeric;
    std::string_view text;  // as typed; for a string its quotes included
    // Numeric: the mantissa as typed ("-1.5", ".5", "3."), the exponent
    // (0 when none; clamped to +-kExponentBeyond) and the unit suffix as
    // typed ("" when none, "mhz").
    std::string_view mantissa;
    long exponent = 0;
    std::string_view suffix;
    // String: its contents, doubled quotes made single.
    std::string string;
};
inline constexpr long kExponentBeyond = 100000;

struct ScpiUnit {
    ScpiHeader header;
    std::vector<ScpiParam> params;
};

class ScpiMessageReader {
public:
    // `message` must outlive the reader and the units it reads.
    explicit ScpiMessageReader(std::string_view message) : message_(message) {}

    // Reads the next unit into `unit`: true when there was one. false at the
    // end of the message, or with `error` set (-102 "Syntax error" and what
    // stood there) when the unit does not parse; nothing after it is read.
    // Empty units (";;", a ";" at the end) are passed over.
    bool next(ScpiUnit& unit, ScpiError& error);

private:
    bool readHeader(ScpiHeader& header, ScpiError& error);
    bool readParam(ScpiParam& param, ScpiError& error);
    bool readNumeric(ScpiParam& param, ScpiError& error);
    bool readString(ScpiParam& param, ScpiError& error);
    void skipBlanks();
    bool atUnitEnd() const;
    ScpiError syntaxError(std::string_view what) const;

    std::string_view message_;
    std::size_t at_ = 0;
};

// The value of a numeric parameter times 10^powerOfTen, rounded once from
// the decimal text, so that "433.92" with 6 is exactly 433920000.
// std::nullopt beyond the range of a double; a value too small for it is 0.
std::optional<double> scpiNumericValue(const ScpiParam& param, int powerOfTen);

}  // namespace rva::remote
