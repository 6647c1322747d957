#include "export_formats.h"

#include "levels.h"
#include "sweep.h"
#include "text_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace rva::panel {

namespace {

// The longest line of a record: the date (19), the centre (up to 24), the
// RBW (8), the reference level (6), the span (12), 500 points of up to 6
// characters, the commas and CR LF.
constexpr std::size_t kMaxLineBytes = 19 + 24 + 8 + 6 + 12 + 500 * 6 + 505 + 2;

void appendInt(std::string& out, long value) {
    char digits[24];
    out += charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
}

void appendShortest(std::string& out, double value) {
    char digits[32];
    out += charsWritten(digits, std::to_chars(digits, digits + sizeof digits, value));
}

// `value` rounded to `decimals` places, in its shortest form without an
// exponent ("0.00004", "433.418", "-71.02"): the single-precision span
// leaves noise in the last digits of a frequency ("433.41799999251964").
void appendRounded(std::string& out, double value, int decimals) {
    double scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    // + 0.0: a value rounded to zero from below is written "0", not "-0".
    const double rounded = std::round(value * scale) / scale + 0.0;
    char digits[48];
    out += charsWritten(digits, std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed));
}

// Frequencies to the hertz, levels to a hundredth of a dB.
constexpr int kMHzDecimals = 6;
constexpr int kLevelDecimals = 2;

// The four digits of 0..9999, for writing ten million points quickly.
struct DigitTable {
    char digits[10000][4];
    DigitTable() {
        for (int n = 0; n < 10000; ++n) {
            digits[n][0] = static_cast<char>('0' + n / 1000);
            digits[n][1] = static_cast<char>('0' + n / 100 % 10);
            digits[n][2] = static_cast<char>('0' + n / 10 % 10);
            digits[n][3] = static_cast<char>('0' + n % 10);
        }
    }
};
const DigitTable kDigitTable;

// A 16-bit integer in decimal at p; returns the end.
char* putInt16(char* p, int value) {
    if (value < 0) {
        *p++ = '-';
        value = -value;  // 32768 at most
    }
    if (value >= 10000) {
        *p++ = static_cast<char>('0' + value / 10000);
        std::memcpy(p, kDigitTable.digits[value % 10000], 4);
        return p + 4;
    }
    const char* d = kDigitTable.digits[value];
    const int skip = value >= 1000 ? 0 : value >= 100 ? 1 : value >= 10 ? 2 : 3;
    const int length = 4 - skip;
    std::memcpy(p, d + skip, static_cast<std::size_t>(length));
    return p + length;
}

char* putText(char* p, std::string_view text) {
    // An empty text may have no storage at all.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Characters that would add a field or a line, or open a quoted field.
bool breaksLine(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ',' || c == '"';
}
// First characters with which a spreadsheet takes a field for a formula
// (a leading tab or CR breaks the line anyway).
bool startsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@'; }

// A span or RBW text (trimmed) at p as a field of a line, with what would
// change the line's meaning replaced; `replaced` is set when something was.
char* putFieldText(char* p, std::string_view text, bool& replaced) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (breaksLine(c) || (k == 0 && startsFormula(c))) {
            *p++ = kTextReplacement;
            replaced = true;
        } else {
            *p++ = c;
        }
    }
    return p;
}

bool appendFieldText(std::string& out, std::string_view text) {
    bool replaced = false;
    const std::size_t at = out.size();
    out.resize(at + text.size());
    putFieldText(out.data() + at, text, replaced);
    return replaced;
}

// The record's line at p (room for kMaxLineBytes); returns the end.
char* putRecordLine(char* p, const TraceRecord& record, bool& replaced) {
    p = putText(p, formatRecordDate(record.TimeStamp));
    *p++ = ',';
    p = putText(p, formatGeneral(record.CenterFreq));
    *p++ = ',';
    p = putFieldText(p, trimBlanks(record.RBW.padded()), replaced);
    *p++ = ',';
    p = putInt16(p, record.RefLevel);
    *p++ = ',';
    p = putFieldText(p, trimBlanks(record.Span.padded()), replaced);
    for (const std::int16_t point : record.Points) {
        *p++ = ',';
        p = putInt16(p, point);
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

void appendRecordHead(std::string& out, const TraceRecord& record, StampResolution stamp) {
    out += stamp == StampResolution::Milliseconds ? formatRecordDateMilliseconds(record.TimeStamp)
                                                  : formatRecordDate(record.TimeStamp);
    out += ',';
    out += formatGeneral(record.CenterFreq);
}

template <LevelUnit unit>
void appendLevelsHeaderIn(std::string& out) {
    appendLevelsHeader(out, unit);
}
template <LevelUnit unit>
bool appendLevelsLineIn(std::string& out, const TraceRecord& record) {
    return appendLevelsLine(out, record, unit);
}
void appendNoHeader(std::string&) {}

// The list of formats: one entry each, in ExportFormat order.
constexpr ExportFormatInfo kExportFormats[] = {
    {ExportFormat::Lines, std::nullopt, appendNoHeader, appendRecordLine},
    {ExportFormat::LevelsDbm, LevelUnit::Dbm, appendLevelsHeaderIn<LevelUnit::Dbm>, appendLevelsLineIn<LevelUnit::Dbm>},
    {ExportFormat::LevelsDbu, LevelUnit::Dbu, appendLevelsHeaderIn<LevelUnit::Dbu>, appendLevelsLineIn<LevelUnit::Dbu>},
};

constexpr bool inFormatOrder() {
    for (std::size_t k = 0; k < std::size(kExportFormats); ++k)
        if (static_cast<std::size_t>(kExportFormats[k].format) != k) return false;
    return true;
}
static_assert(inFormatOrder(), "kExportFormats lists the formats in ExportFormat order");

constexpr bool hasLevelsIn(LevelUnit unit) {
    for (const ExportFormatInfo& info : kExportFormats)
        if (info.levelUnit == unit) return true;
    return false;
}
static_assert(hasLevelsIn(LevelUnit::Dbm) && hasLevelsIn(LevelUnit::Dbu), "levelsFormat finds every unit");

}  // namespace

std::span<const ExportFormatInfo> exportFormats() { return kExportFormats; }

const ExportFormatInfo& exportFormat(ExportFormat format) { return kExportFormats[static_cast<std::size_t>(format)]; }

ExportFormat levelsFormat(LevelUnit unit) {
    return std::find_if(std::begin(kExportFormats), std::end(kExportFormats),
                        [unit](const ExportFormatInfo& info) { return info.levelUnit == unit; })
        ->format;
}

bool appendRecordLine(std::string& out, const TraceRecord& record) {
    char line[kMaxLineBytes];
    bool replaced = false;
    const char* end = putRecordLine(line, record, replaced);
    out.append(line, static_cast<std::size_t>(end - line));
    return replaced;
}

void appendLevelsHeader(std::string& out, LevelUnit unit) {
    const char* name = unit == LevelUnit::Dbm ? ",dBm_" : ",dBu_";
    out += "time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span";
    for (int n = 0; n <= kLastShownPoint; ++n) {
        out += name;
        appendInt(out, n);
    }
    out += "\r\n";
}

bool appendLevelsLine(std::string& out, const TraceRecord& record, LevelUnit unit, StampResolution stamp) {
    appendRecordHead(out, record, stamp);
    const MeasureSetting measure = measureOf(record);
    out += ',';
    appendRounded(out, ConvertNthPointToMHz(0, measure), kMHzDecimals);
    out += ',';
    appendRounded(out, mhzPerPoint(measure.span), kMHzDecimals);
    out += ',';
    bool replaced = appendFieldText(out, measure.rbw.shown);
    out += ',';
    appendInt(out, record.RefLevel);
    out += ',';
    replaced |= appendFieldText(out, measure.span.shown);
    for (int n = 0; n <= kLastShownPoint; ++n) {
        out += ',';
        appendRounded(out, countToLevel(record.Points[static_cast<std::size_t>(n)], record.RefLevel, unit),
                      kLevelDecimals);
    }
    out += "\r\n";
    return replaced;
}

std::string describeReplacedTexts(const std::string& source, std::uint64_t records) {
    return source + ": " + std::to_string(records) + (records == 1 ? " record had" : " records had") +
           " span or RBW texts that would break a text line; those characters were replaced by \"" + kTextReplacement +
           "\".";
}

}  // namespace rva::panel
