// The measurements on one sweep together, as a panel showing all of them
// runs them on every sweep: channel power, occupied bandwidth, the 3 dB
// bandwidth at the peak and the peak table against an upper limit line.
// The sweep is a rippling noise floor with a few signals, so that the peak
// search sees many small local maxima. Target: under 50 us.
#include "trace_measurements.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace rva::panel;

namespace {

std::vector<double> benchSweepLevels() {
    std::vector<double> levels(499);
    std::uint32_t state = 12345;
    for (double& level : levels) {
        state = state * 1664525u + 1013904223u;  // a fixed pseudo-random floor, -82..-78 dBm
        level = -82 + 4.0 * (state >> 8) / double(1u << 24);
    }
    auto signal = [&levels](int centre, double peak, double slope) {
        for (int i = 0; i < 499; ++i) {
            const double skirt = peak - slope * (i > centre ? i - centre : centre - i);
            levels[static_cast<std::size_t>(i)] = std::max(levels[static_cast<std::size_t>(i)], skirt);
        }
    };
    signal(251, -20, 2);
    signal(120, -45, 4);
    signal(380, -35, 3);
    signal(440, -60, 5);
    return levels;
}

void BM_AllMeasurementsOnOneSweep(benchmark::State& state) {
    const std::vector<double> levels = benchSweepLevels();
    // Centre 80 MHz at "1MHZ/DIV", RBW 30 kHz.
    const MeasuredSweep sweep {levels, 74.98, 0.02, 30000};
    const std::vector<LimitPoint> line = {{74.0, -30}, {79.0, -30}, {79.5, -15}, {80.5, -15}, {81.0, -30}, {86, -30}};
    PeakSearch search;
    search.thresholdDbm = -90;
    search.upperLimit = line;
    const Channel channel {80, 2};
    for (auto _ : state) {
        auto power = channelPower(sweep, channel);
        auto occupied = occupiedBandwidth(sweep, channel);
        auto ndb = ndbBandwidthAtPeak(sweep);
        PeakTable peaks = peakTable(sweep, search);
        benchmark::DoNotOptimize(power);
        benchmark::DoNotOptimize(occupied);
        benchmark::DoNotOptimize(ndb);
        benchmark::DoNotOptimize(peaks);
    }
}
BENCHMARK(BM_AllMeasurementsOnOneSweep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
