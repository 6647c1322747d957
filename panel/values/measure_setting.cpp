/*
 * Turns the texts of the panel's settings into values that carry both the number and the text
 * shown. The factories that take a code or a number first make the text and then parse it, so the
 * two halves of a setting agree. For the span, one unit letter decides both the zero-span flag and
 * the MHz per division, and axisOf() joins centre and span into the edges of the sweep.
 */
#include "measure_setting.h"

#include "frequency_text.h"
#include "rbw_hertz.h"
#include "text_rules.h"
#include "value_tables.h"

#include <array>
#include <utility>

namespace rva::panel {

CenterSetting CenterSetting::typed(std::string text) {
    const double mhz = frequencyMHz(text).value_or(leadingNumber(text));
    // The number is read before the text is moved away; the other factories here keep the same
    // order.
    return {mhz, std::move(text)};
}

TypedNumber TypedNumber::typed(std::string text) {
    const double value = leadingNumber(text);
    return {value, std::move(text)};
}

TypedNumber TypedNumber::frequency(std::string text) {
    const double mhz = frequencyMHz(text).value_or(leadingNumber(text));
    return {mhz, std::move(text)};
}

// The rounded text is read back, so 80.0004 is held as 80, the value the box shows, and not as the
// number passed in.
CenterSetting CenterSetting::fixed(double mhz) { return typed(formatFixed(mhz, 3)); }

CenterSetting CenterSetting::general(double mhz) { return typed(formatGeneral(mhz)); }

SpanSetting SpanSetting::fromCode(int code) {
    // Each entry of the list is read once, at the first use of any.
    static const std::array<SpanSetting, kSpanNames.size()> kEntries = [] {
        std::array<SpanSetting, kSpanNames.size()> entries;
        for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = fromText(std::string(kSpanNames[k]));
        return entries;
    }();
    if (code < 0 || static_cast<std::size_t>(code) >= kEntries.size()) return fromText("");
    return kEntries[static_cast<std::size_t>(code)];
}

SpanSetting SpanSetting::fromText(std::string text) {
    SpanSetting span;
    span.code = spanCode(text);
    span.perDivMHz = SpanPerDiv(text);
    span.zero = isZeroSpan(text);
    span.shown = std::move(text);
    return span;
}

RefLevelSetting RefLevelSetting::fromCode(int code) { return fromText(std::to_string(refLevelDbm(code))); }

RefLevelSetting RefLevelSetting::fromText(std::string text) {
    const double dBm = leadingNumber(text);
    return {dBm, std::move(text)};
}

RbwSetting RbwSetting::fromCode(int code) { return fromText(std::string(rbwName(code))); }

RbwSetting RbwSetting::fromText(std::string text) {
    RbwSetting rbw;
    rbw.code = rbwCode(text);
    rbw.hz = rbwHertz(text);
    rbw.shown = std::move(text);
    return rbw;
}

MeasureSetting MeasureSetting::fromTexts(ScreenTexts texts) {
    // Matched by field name: ScreenTexts holds the RBW before the reference level, MeasureSetting
    // the other way round.
    return {CenterSetting::typed(std::move(texts.centerFreq)), SpanSetting::fromText(std::move(texts.span)),
            RefLevelSetting::fromText(std::move(texts.refLevel)), RbwSetting::fromText(std::move(texts.rbw))};
}

// Five divisions in single precision, subtracted from the double centre,
// stored as single: the sweep's edges as the program always computed them.
SweepAxis axisOf(double centerMHz, const SpanSetting& span) {
    // Only zero span gives 0 and 0. A span text with an unknown unit has 0 MHz per division but is
    // not zero span, so both edges fall on the centre.
    if (span.zero) return {};
    // With 1 MHz per division around 80 MHz this is 5, and the edges are 75 and 85.
    const float fiveDivs = 5 * span.perDivMHz;
    return {toSingle(centerMHz - fiveDivs), toSingle(centerMHz + fiveDivs)};
}

char spanUnitLetter(std::string_view spanText) {
    const std::string_view text = trimBlanks(spanText);
    if (text.empty()) return '\0';
    // Counting from the end skips a number of any length: "10KHZ/DIV" has nine characters, so
    // index 2, the 'K', is taken. A text of seven characters or fewer gives its first.
    const std::size_t first = text.size() > 7 ? text.size() - 7 : 0;
    const char c = text[first];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isZeroSpan(std::string_view spanText) { return spanUnitLetter(spanText) == '0'; }

float SpanPerDiv(std::string_view spanText) {
    switch (spanUnitLetter(spanText)) {
    case 'K':
        // "200KHZ/DIV" gives 200 x 0.001 = 0.2 MHz.
        return toSingle(leadingNumber(spanText) * 0.001);
    case 'M':
        return toSingle(leadingNumber(spanText));
    default:
        return 0;
    }
}

}  // namespace rva::panel
