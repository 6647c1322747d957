#include "scpi_settings.h"

#include "measure_setting.h"
#include "rbw_hertz.h"
#include "value_tables.h"

#include <cmath>
#include <limits>

namespace rva::remote {

namespace {
namespace nearest_entries {

constexpr int kFirstSpan = 1, kSpans = 15;  // codes 1..15 above zero span

// The code whose value lies nearest to `wanted` on a logarithmic scale,
// the first on a tie.
template <class Value>
int nearestCode(double wanted, int first, int count, Value value) {
    int best = first;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int code = first; code < first + count; ++code) {
        const double distance = std::abs(std::log(value(code) / wanted));
        if (distance < bestDistance) {
            best = code;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace nearest_entries
}  // namespace

double spanHzOfCode(int code) {
    // From the list's text ("2KHZ/DIV": 2000 Hz a division), exact in
    // hertz, as the span per division in single precision is not.
    std::string_view perDiv = panel::spanName(code);
    perDiv = perDiv.substr(0, perDiv.find('/'));
    return 10.0 * panel::rbwHertz(perDiv).value_or(0);
}

double wholeSpanHz(const panel::SpanSetting& span) {
    if (span.code) return spanHzOfCode(*span.code);
    return std::round(10.0 * static_cast<double>(span.perDivMHz) * 1e6);
}

SweepEdges sweepEdges(double centerHz, double wholeSpanHz) {
    return {centerHz - wholeSpanHz / 2, centerHz + wholeSpanHz / 2};
}

std::optional<int> spanCodeOfHz(double hz) {
    if (!(hz >= 0) || !std::isfinite(hz)) return std::nullopt;
    if (hz == 0) return 0;
    return nearest_entries::nearestCode(hz, nearest_entries::kFirstSpan, nearest_entries::kSpans, spanHzOfCode);
}

std::optional<int> refLevelCodeOfDbm(double dBm) {
    if (!std::isfinite(dBm)) return std::nullopt;
    int code = 0;
    for (int k = 1; k < static_cast<int>(panel::kRefLevelsDbm.size()); ++k)
        if (std::abs(panel::kRefLevelsDbm[static_cast<std::size_t>(k)] - dBm) <
            std::abs(panel::kRefLevelsDbm[static_cast<std::size_t>(code)] - dBm))
            code = k;
    return code;
}

std::optional<int> rbwCodeOfHz(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) return std::nullopt;
    return nearest_entries::nearestCode(hz, 0, static_cast<int>(panel::kRbwNames.size()),
                                        [](int c) { return panel::RbwSetting::fromCode(c).hz.value_or(1); });
}

}  // namespace rva::remote
