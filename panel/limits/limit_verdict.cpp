#include "limit_verdict.h"

#include "text_rules.h"

#include <algorithm>
#include <cmath>

namespace rva::panel {

namespace {

// The level of the pair p, q at a frequency between them. limitLevelAt and
// the lookup both compute it here, so that they agree to the last bit.
double levelBetween(const LimitPoint& p, const LimitPoint& q, double freqMHz) {
    return p.Level + (freqMHz - p.Freq) * (q.Level - p.Level) / (q.Freq - p.Freq);
}

// The stricter of the levels gathered so far, taken in point order: with a
// NaN among them the order decides which one stays, so both ways gather in
// the same order.
class StricterLevel {
public:
    explicit StricterLevel(LimitRole role) : role_(role) {}
    void take(double candidate) {
        if (!level_)
            level_ = candidate;
        else
            level_ = role_ == LimitRole::Lower ? std::max(*level_, candidate) : std::min(*level_, candidate);
    }
    std::optional<double> level() const { return level_; }

private:
    LimitRole role_;
    std::optional<double> level_;
};

bool covers(std::span<const LimitPoint> points, double freqMHz) {
    return !points.empty() && freqMHz >= points.front().Freq && freqMHz <= points.back().Freq;
}

}  // namespace

std::optional<double> limitLevelAt(std::span<const LimitPoint> points, double freqMHz, LimitRole role) {
    if (!covers(points, freqMHz)) return std::nullopt;
    StricterLevel level(role);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const LimitPoint& p = points[k];
        if (p.Freq == freqMHz) level.take(p.Level);
        if (k + 1 < points.size()) {
            const LimitPoint& q = points[k + 1];
            if (p.Freq < freqMHz && freqMHz < q.Freq) level.take(levelBetween(p, q, freqMHz));
        }
    }
    return level.level();
}

LimitLineLookup::LimitLineLookup(std::span<const LimitPoint> points) : points_(points) {
    for (std::size_t k = 1; k < points.size(); ++k)
        if (!(points[k - 1].Freq <= points[k].Freq)) stretchEnds_.push_back(k);
    if (!points.empty()) stretchEnds_.push_back(points.size());
}

std::optional<double> LimitLineLookup::levelAt(double freqMHz, LimitRole role) const {
    if (!covers(points_, freqMHz)) return std::nullopt;
    // A pair that falls, or has a NaN, counts nothing: only the pairs within
    // a stretch do. In a stretch the frequencies never fall, so the points
    // at f stand together and, when there are none, exactly one pair holds
    // f strictly inside; when there are some, no pair of the stretch does.
    // The stretches in order and each one from its start give the levels in
    // point order.
    StricterLevel level(role);
    std::size_t begin = 0;
    for (const std::size_t end : stretchEnds_) {
        const std::span<const LimitPoint> stretch = points_.subspan(begin, end - begin);
        begin = end;
        if (!covers(stretch, freqMHz)) continue;
        auto at = std::lower_bound(stretch.begin(), stretch.end(), freqMHz,
                                   [](const LimitPoint& p, double f) { return p.Freq < f; });
        // covers() guarantees at != end, and at != begin unless at points at f.
        if (at->Freq == freqMHz) {
            for (; at != stretch.end() && at->Freq == freqMHz; ++at) level.take(at->Level);
        } else {
            level.take(levelBetween(*(at - 1), *at, freqMHz));
        }
    }
    return level.level();
}

LimitVerdict judgeTrace(std::span<const LimitPoint> line, LimitRole role, std::span<const double> freqsMHz,
                        std::span<const double> levelsDbm) {
    LimitVerdict verdict;
    if (role == LimitRole::Line) return verdict;
    // The line is prepared once per trace: walking it for each of the
    // trace's points took tens of milliseconds per sweep for a long line.
    const LimitLineLookup lookup(line);
    const std::size_t count = std::min(freqsMHz.size(), levelsDbm.size());
    for (std::size_t n = 0; n < count; ++n) {
        const std::optional<double> limit = lookup.levelAt(freqsMHz[n], role);
        if (!limit) continue;
        const double excess = role == LimitRole::Upper ? levelsDbm[n] - *limit : *limit - levelsDbm[n];
        if (!verdict.judged || excess > verdict.worstMarginDb) {
            verdict.worstMHz = freqsMHz[n];
            verdict.worstMarginDb = excess;
        }
        verdict.judged = true;
        // The worst point tells how far the trace is off; of equally bad
        // points the lowest frequency stays.
        if (excess > 0 && (verdict.pass || excess > verdict.excessDb)) {
            verdict.pass = false;
            verdict.failMHz = freqsMHz[n];
            verdict.excessDb = excess;
        }
    }
    return verdict;
}

std::string verdictText(const LimitVerdict& verdict) {
    if (verdict.pass) return "PASS";
    return "FAIL " + formatFixed(verdict.failMHz, 3) + "MHZ +" + formatFixed(verdict.excessDb, 1) + "dB";
}

}  // namespace rva::panel
