// The analyzer's list entries nearest to what a client asks for: SCPI
// speaks hertz and dBm, the analyzer a code of its span, reference level
// and RBW lists. Shared by every instrument the commands act on.
#pragma once

#include <optional>

namespace rva::panel {
struct SpanSetting;
}

namespace rva::remote {

// The span code (0..15) of a whole span of `hz` (ten divisions): 0 for
// 0 Hz (zero span), else the nearest span on a logarithmic scale. None for
// a negative or non-finite span.
std::optional<int> spanCodeOfHz(double hz);
// The whole span of a code (0 for zero span), exact in hertz.
double spanHzOfCode(int code);
// The whole span of a setting, a typed one too, in whole hertz.
double wholeSpanHz(const panel::SpanSetting& span);
// The sweep's first and last frequency: the centre -/+ half the whole
// span, exact in hertz (the display's axis is single precision); both
// the centre in zero span.
struct SweepEdges {
    double startHz = 0;
    double stopHz = 0;
};
SweepEdges sweepEdges(double centerHz, double wholeSpanHz);
// The reference level code (0..5) nearest to `dBm`, the lower on a tie.
std::optional<int> refLevelCodeOfDbm(double dBm);
// The RBW code (0..3) nearest to `hz` on a logarithmic scale. None for 0
// or less.
std::optional<int> rbwCodeOfHz(double hz);

}  // namespace rva::remote
