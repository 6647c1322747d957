/*
 * Makes the pieces that answers and error queue entries consist of. An error's code selects its
 * text and its event status bit, from a table or by its hundred, and scpiErrorEntry() joins code,
 * text and detail into one entry. Numbers go through std::to_chars, which takes no notice of the
 * locale, so the decimal sign stays a point.
 */
#include "scpi_texts.h"

#include "text_rules.h"

#include <charconv>
#include <cmath>

namespace rva::remote {

namespace {
namespace error_texts {

struct CodeText {
    int code;
    std::string_view text;
};
// Searched from the top for an exact code, so the order is free but a code listed twice would give
// its first text.
constexpr CodeText kTexts[] = {
    {0, "No error"},
    {-100, "Command error"},
    {-102, "Syntax error"},
    {-104, "Data type error"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-113, "Undefined header"},
    {-114, "Header suffix out of range"},
    {-131, "Invalid suffix"},
    {-200, "Execution error"},
    {-221, "Settings conflict"},
    {-222, "Data out of range"},
    {-223, "Too much data"},
    {-224, "Illegal parameter value"},
    {-230, "Data corrupt or stale"},
    {-240, "Hardware error"},
    {-241, "Hardware missing"},
    {-250, "Mass storage error"},
    {-256, "File name not found"},
    {-300, "Device-specific error"},
    {-350, "Queue overflow"},
    {-400, "Query error"},
};

// The longest detail an entry carries: with the code and the longest
// standard text the entry stays within 255 characters.
constexpr std::size_t kDetailBytes = 200;

}  // namespace error_texts
}  // namespace

std::string_view scpiErrorText(int code) {
    using namespace error_texts;
    for (const CodeText& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    // Codes missing from the table fall back on their hundred: -151 gives "Command error", while
    // -399 and 42 reach the last line.
    if (code <= -100 && code > -200) return "Command error";
    if (code <= -200 && code > -300) return "Execution error";
    if (code <= -400 && code > -500) return "Query error";
    return "Device-specific error";
}

std::string scpiErrorEntry(const ScpiError& error) {
    std::string text = formatScpiInteger(error.code);
    text += ',';
    std::string message(scpiErrorText(error.code));
    if (!error.detail.empty()) {
        message += ';';
        message += error.detail;
    }
    // Quoted only once text and detail are joined, so that the pair forms a single string.
    text += quoteScpiString(message);
    return text;
}

std::string scpiQueuedDetail(std::string_view detail) {
    using namespace error_texts;
    if (detail.size() > kDetailBytes) {
        // detail[cut] is the first byte dropped. If a two-byte character lies at 199 and 200, byte
        // 200 is a continuation byte, so the cut moves to 199 and the whole character goes.
        std::size_t cut = kDetailBytes;
        // Not inside a UTF-8 sequence (a file name's).
        while (cut > 0 && (static_cast<unsigned char>(detail[cut]) & 0xC0) == 0x80) --cut;
        detail = detail.substr(0, cut);
    }
    std::string queued(detail);
    for (char& c : queued) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would count
        // as control characters and UTF-8 text would turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return queued;
}

unsigned scpiEventStatusBit(int code) {
    if (code == 0) return 0;
    if (code <= -100 && code > -200) return kEsrCommandError;
    if (code <= -200 && code > -300) return kEsrExecutionError;
    if (code <= -400 && code > -500) return kEsrQueryError;
    return kEsrDeviceError;
}

std::string formatScpiNumber(double value) {
    if (std::isnan(value)) return "9.91E+37";
    if (std::isinf(value)) return value > 0 ? "9.9E+37" : "-9.9E+37";
    // Catches -0 too, which compares equal to 0 and would otherwise be written "-0".
    if (value == 0) return "0";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Plain digits where they stay short: every frequency and level the
    // analyzer has.
    const std::chars_format format =
        magnitude >= 1e-4 && magnitude < 1e16 ? std::chars_format::fixed : std::chars_format::scientific;
    std::string text(panel::charsWritten(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, format)));
    // to_chars writes a small "e": 1.5e+20 becomes 1.5E+20.
    for (char& c : text) {
        if (c == 'e') c = 'E';
    }
    return text;
}

std::string formatScpiInteger(long long value) {
    // Room for the longest 64-bit value, 20 characters with its sign.
    char buffer[24];
    return std::string(panel::charsWritten(buffer, std::to_chars(buffer, buffer + sizeof buffer, value)));
}

std::string quoteScpiString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

}  // namespace rva::remote
