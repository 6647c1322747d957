#include "limit_verdict.h"

#include <algorithm>
#include <cmath>

namespace rva::panel {

std::optional<double> limitLevelAt(std::span<const LimitPoint> points, double freqMHz, LimitRole role) {
    if (points.empty() || !(freqMHz >= points.front().Freq) || !(freqMHz <= points.back().Freq)) return std::nullopt;
    std::optional<double> level;
    auto take = [&](double candidate) {
        if (!level) level = candidate;
        else level = role == LimitRole::Lower ? std::max(*level, candidate) : std::min(*level, candidate);
    };
    for (std::size_t k = 0; k < points.size(); ++k) {
        const LimitPoint& p = points[k];
        if (p.Freq == freqMHz) take(p.Level);
        if (k + 1 < points.size()) {
            const LimitPoint& q = points[k + 1];
            if (p.Freq < freqMHz && freqMHz < q.Freq)
                take(p.Level + (freqMHz - p.Freq) * (q.Level - p.Level) / (q.Freq - p.Freq));
        }
    }
    return level;
}

LimitVerdict judgeTrace(std::span<const LimitPoint> line, LimitRole role, std::span<const double> freqsMHz,
                        std::span<const double> levelsDbm) {
    LimitVerdict verdict;
    if (role == LimitRole::Line) return verdict;
    const std::size_t count = std::min(freqsMHz.size(), levelsDbm.size());
    for (std::size_t n = 0; n < count; ++n) {
        const std::optional<double> limit = limitLevelAt(line, freqsMHz[n], role);
        if (!limit) continue;
        verdict.judged = true;
        const double excess = role == LimitRole::Upper ? levelsDbm[n] - *limit : *limit - levelsDbm[n];
        if (excess > 0 && verdict.pass) {
            verdict.pass = false;
            verdict.failMHz = freqsMHz[n];
            verdict.excessDb = excess;
        }
    }
    return verdict;
}

}  // namespace rva::panel
