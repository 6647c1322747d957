// The four settings of the frame "Basic Funtion" as the panel's logic holds
// them: the centre frequency, the span per division, the reference level
// and the RBW. Each is a value, parsed once where it enters (typed, restored
// from the state file, reported by the analyzer, replayed from a record)
// and formatted once for its control; the logic decides on the values and
// never reads a control back.
//
// Each keeps the text its control shows, because the display and the
// operation state file show and store exactly that text: "80.000" after
// Enter, "123.45" from a record, whatever the operator is typing, and the
// texts a state file or a record may hold that the analyzer's lists lack.
#pragma once

#include "sweep_axis.h"

#include <optional>
#include <string>
#include <string_view>

namespace rva::panel {

// The span text of zero span.
inline constexpr const char* kZeroSpan = "0HZ/DIV";

// The unit letter of a span text: its blanks trimmed, the first of its last
// seven characters, upper-cased ("1MHZ/DIV" -> 'M', "2KHZ/DIV" -> 'K',
// "0HZ/DIV" -> '0'). '\0' for an empty text.
char spanUnitLetter(std::string_view spanText);
// True when the span text names zero span (unit letter '0').
bool isZeroSpan(std::string_view spanText);

// MHz per graticule division, single precision: 0 for zero span, the
// leading number x 0.001 for 'K', the leading number for 'M', 0 for any
// other letter. A number beyond the float range gives the largest float.
float SpanPerDiv(std::string_view spanText);

// The centre frequency: its MHz, the leading number of the text shown.
struct CenterSetting {
    double mhz = 0;
    std::string shown;

    // As the operator typed it (the box shows it unchanged): a frequency
    // with or without its unit (frequency_text.h), else the text's leading
    // number.
    static CenterSetting typed(std::string text);
    // Written with three decimals ("80.000"), and the MHz that text reads:
    // arrows, Enter, the analyzer's report, the corrections.
    static CenterSetting fixed(double mhz);
    // Written as a general number ("123.45"), as a record is replayed.
    static CenterSetting general(double mhz);
    bool operator==(const CenterSetting&) const = default;
};

// A number typed into a box (a TG level or offset, a marker's frequency):
// the leading number of the text the box shows.
struct TypedNumber {
    double value = 0;
    std::string shown;

    static TypedNumber typed(std::string text);
    // A frequency in MHz as technicians type it (frequency_text.h), else
    // the leading number.
    static TypedNumber frequency(std::string text);
    bool operator==(const TypedNumber&) const = default;
};

// The span per division: its list code when the text is a list entry
// (compared trimmed and in upper case), its MHz per division and whether it
// is zero span, all read from the text once.
struct SpanSetting {
    std::optional<int> code;
    float perDivMHz = 0;
    bool zero = false;
    std::string shown;

    // Code 0..15; any other code names no span (the empty text).
    static SpanSetting fromCode(int code);
    static SpanSetting fromText(std::string text);
    bool operator==(const SpanSetting&) const = default;
};

// The reference level in dBm: the leading number of its text.
struct RefLevelSetting {
    double dBm = 0;
    std::string shown;

    static RefLevelSetting fromCode(int code);  // code 0..5: "-30" .. "20"
    static RefLevelSetting fromText(std::string text);
    bool operator==(const RefLevelSetting&) const = default;
};

// The resolution bandwidth: its list code when its text is a list entry,
// and its bandwidth in hertz when the text names one (rbwHertz: "220KHZ"
// is 220000 Hz).
struct RbwSetting {
    std::optional<int> code;
    std::optional<double> hz;
    std::string shown;

    static RbwSetting fromCode(int code);  // code 0..3
    static RbwSetting fromText(std::string text);
    bool operator==(const RbwSetting&) const = default;
};

// The frequency axis of a sweep under a centre and a span: StartFreq and
// StopFreq, the centre -/+ 5 divisions held in single precision; both 0
// in zero span.
SweepAxis axisOf(double centerMHz, const SpanSetting& span);

// The four setting texts as a person types or a file holds them (UTF-8,
// untrimmed): the centre frequency in MHz ("80.000"), the span per
// division ("1MHZ/DIV", "0HZ/DIV" for zero span), the resolution bandwidth
// ("220KHZ") and the reference level in dBm ("-30").
struct ScreenTexts {
    std::string centerFreq;
    std::string span;
    std::string rbw;
    std::string refLevel;
};

struct MeasureSetting {
    // What the controls show before anything is restored or reported:
    // "80.000", "Combo1", "cboRefLevel", "Combo1".
    CenterSetting center = CenterSetting::typed("80.000");
    SpanSetting span = SpanSetting::fromText("Combo1");
    RefLevelSetting refLevel = RefLevelSetting::fromText("cboRefLevel");
    RbwSetting rbw = RbwSetting::fromText("Combo1");

    // Each text read once, as typed.
    static MeasureSetting fromTexts(ScreenTexts texts);
    SweepAxis axis() const { return axisOf(center.mhz, span); }
    bool operator==(const MeasureSetting&) const = default;
};

}  // namespace rva::panel
