#include "sweep_settings.h"

#include "text_rules.h"

#include <charconv>

namespace rva::panel {

namespace {

std::string centreText(double mhz) { return formatFixed(mhz, 3) + "MHZ"; }
std::string integerText(int value) {
    char buffer[16];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

std::string refText(int dBm) { return integerText(dBm) + "dBm"; }

void addChange(std::string& out, const char* name, const std::string& before, const std::string& after) {
    if (before == after) return;
    if (!out.empty()) out += ", ";
    out += std::string(name) + " " + before + " \u2192 " + after;
}

}  // namespace

std::string describeSettings(const SweepSettings& settings) {
    return "CF " + centreText(settings.centerMHz) + "  Span " + settings.span + "  Ref " +
           refText(settings.refLevelDbm) + "  RBW " + settings.rbw;
}

std::string describeChange(const SweepSettings& before, const SweepSettings& after) {
    std::string out;
    // Compared as numbers, so that two centres shown alike still count.
    if (before.centerMHz != after.centerMHz) {
        out = "CF " + centreText(before.centerMHz) + " \u2192 " + centreText(after.centerMHz);
    }
    addChange(out, "Span", before.span, after.span);
    addChange(out, "Ref", refText(before.refLevelDbm), refText(after.refLevelDbm));
    addChange(out, "RBW", before.rbw, after.rbw);
    return out;
}

}  // namespace rva::panel
