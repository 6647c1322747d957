/*
 * Builds the settings of a sweep from its numbers and texts, and puts them into words, either as
 * one state or as the difference between two. Both descriptions format the centre and the
 * reference level through the same helpers, so a setting reads alike in each.
 */
#include "sweep_settings.h"

#include "text_rules.h"

#include <charconv>
#include <utility>

namespace rva::panel {

namespace {

std::string centreText(double mhz) { return formatFixed(mhz, 3) + "MHZ"; }
std::string integerText(int value) {
    // A 32-bit int needs at most 11 characters, sign included.
    char buffer[16];
    return std::string(charsWritten(buffer, std::to_chars(buffer, buffer + sizeof buffer, value)));
}

std::string refText(int dBm) { return integerText(dBm) + "dBm"; }

void addChange(std::string& out, const char* name, const std::string& before, const std::string& after) {
    if (before == after) return;
    // The comma depends on what is already there, since any earlier setting may be unchanged and
    // absent.
    if (!out.empty()) out += ", ";
    out += std::string(name) + " " + before + " \u2192 " + after;
}

}  // namespace

SweepSettings SweepSettings::of(double centerMHz, std::string spanText, int refLevelDbm, std::string rbwText) {
    return {centerMHz, SpanSetting::fromText(std::move(spanText)), refLevelDbm,
            RbwSetting::fromText(std::move(rbwText))};
}

std::string describeSettings(const SweepSettings& settings) {
    return "CF " + centreText(settings.centerMHz) + "  Span " + settings.span.shown + "  Ref " +
           refText(settings.refLevelDbm) + "  RBW " + settings.rbw.shown;
}

std::string describeChange(const SweepSettings& before, const SweepSettings& after) {
    std::string out;
    // Compared as numbers, so that two centres shown alike still count.
    if (before.centerMHz != after.centerMHz) {
        out = "CF " + centreText(before.centerMHz) + " \u2192 " + centreText(after.centerMHz);
    }
    // Span and RBW are compared by the text shown, so a difference in letter case alone is listed
    // as a change.
    addChange(out, "Span", before.span.shown, after.span.shown);
    addChange(out, "Ref", refText(before.refLevelDbm), refText(after.refLevelDbm));
    addChange(out, "RBW", before.rbw.shown, after.rbw.shown);
    return out;
}

}  // namespace rva::panel
