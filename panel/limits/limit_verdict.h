// A limit verdict: a trace judged against a limit line that serves as an
// upper or a lower limit. Only the points whose frequency the line covers
// are judged; touching the line passes.
#pragma once

#include "limit_file.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

// What a limit slot's line means: a visual reference only, or a limit the
// trace must stay below (Upper) or above (Lower).
enum class LimitRole { Line, Upper, Lower };
// The role selector's entries, in LimitRole order.
inline constexpr std::string_view kLimitRoleNames[] = {"Line", "Upper", "Lower"};

// The level of the line `points` (ascending frequency, as the limit editor
// writes it) at `freqMHz`, linear between neighbouring points; nothing
// outside the line's first..last frequency. Where the line steps (two
// points of the same frequency) the stricter level counts: the lower one
// for an upper limit, the higher one for a lower limit.
//
// The points are taken in file order as they stand, sorted or not: the
// levels that count at f are those of the points at f and, linear, of every
// pair of neighbouring points p, q with p.Freq < f < q.Freq (a pair that
// falls counts nothing), the stricter of them, gathered in point order; the
// line covers front().Freq..back().Freq. A point whose frequency is a NaN
// counts nowhere. This walks the whole line for one frequency.
std::optional<double> limitLevelAt(std::span<const LimitPoint> points, double freqMHz, LimitRole role);

// A line prepared for many questions: levelAt gives exactly (bit for bit)
// what limitLevelAt gives for the same line, in logarithmic time for a line
// in ascending frequency. Preparing walks the line once, to split it into
// its rising stretches; each question searches every stretch, so a line
// that falls often (unsorted) costs more. `points` must outlive the lookup.
class LimitLineLookup {
public:
    explicit LimitLineLookup(std::span<const LimitPoint> points);
    std::optional<double> levelAt(double freqMHz, LimitRole role) const;

private:
    std::span<const LimitPoint> points_;
    // Where each stretch ends (one past its last point), in point order.
    // Within a stretch the frequencies never fall; between two stretches
    // they fall or one of them is a NaN.
    std::vector<std::size_t> stretchEnds_;
};

struct LimitVerdict {
    bool judged = false;  // at least one point lay under the line
    bool pass = true;
    // The worst failing point, the one farthest over an upper line or under
    // a lower one (the lowest frequency of equally bad points), and by how
    // many dB it crosses the line (positive).
    double failMHz = 0;
    double excessDb = 0;
    // The point that came nearest the line or crossed it farthest, passing
    // or failing: its frequency and its margin, positive over an upper line
    // (under a lower one), negative inside (the lowest frequency of equal
    // margins). Both 0 when nothing was judged.
    double worstMHz = 0;
    double worstMarginDb = 0;
};

// Judges the trace given as levels (dBm) at frequencies (MHz), point by
// point, in ascending frequency, against the line's levels as limitLevelAt
// gives them (through one LimitLineLookup). A Line role judges nothing.
// A trace crossing the line several times fails by its worst point.
LimitVerdict judgeTrace(std::span<const LimitPoint> line, LimitRole role, std::span<const double> freqsMHz,
                        std::span<const double> levelsDbm);

// A verdict as the display, the report and the recording's status line
// show it: "PASS", or "FAIL <MHz with 3 decimals>MHZ +<dB with 1
// decimal>dB" ("FAIL 82.660MHZ +0.1dB").
std::string verdictText(const LimitVerdict& verdict);

}  // namespace rva::panel
