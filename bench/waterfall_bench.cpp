// The waterfall's steps as the window will take them: one sweep added to
// the ring and its scanline painted 1000 pixels wide, as each acquisition
// tick does (should stay under 0.2 ms), and a whole 1000 x 600 picture
// painted from a full ring, as a resize or a new colour range does (under
// 2 ms). Run with --benchmark_repetitions=N to get the median.
#include "sweep.h"
#include "waterfall.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace rva::panel;

constexpr int kWidth = 1000;
constexpr int kRows = 600;

Trace wavyTrace(int shift) {
    Trace t {};
    for (int n = 0; n < kTracePoints; ++n)
        t[std::size_t(n)] = std::int16_t(300 + 250 * std::sin((n + shift) / 20.0) + (n * 37 % 23));
    return t;
}

const SweepSettings kSettings = SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ");

void BM_AddRowAndPaintScanline(benchmark::State& bench) {
    WaterfallRing ring;
    const SweepAxis display = kSettings.axis();
    const WaterfallPalette palette(-30);
    const Trace trace = wavyTrace(0);
    std::vector<Argb> line(kWidth);
    double time = 40000;
    for (auto _ : bench) {
        ring.push(trace, time, kSettings);
        time += 1.0 / 86400;
        const WaterfallRing::Row row = ring.row(0);
        ScanlineMap(row.band->axis, display, kWidth).paint(row.codes, palette, line);
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddRowAndPaintScanline)->Unit(benchmark::kMicrosecond);

// A full ring whose bands change every 100 rows between two spans, so that
// the picture's scanline maps are made again on the way.
void BM_PaintFullPicture(benchmark::State& bench) {
    WaterfallRing ring;
    SweepSettings wide = kSettings;
    wide.span = SpanSetting::fromText("2MHZ/DIV");
    for (std::size_t i = 0; i < ring.capacity(); ++i)
        ring.push(wavyTrace(int(i % 97)), 40000 + i / 86400.0, i / 100 % 2 ? wide : kSettings);
    const SweepAxis display = kSettings.axis();
    const WaterfallPalette palette(-30);
    std::vector<Argb> pixels(std::size_t(kWidth) * kRows);
    for (auto _ : bench) {
        paintWaterfall(ring, 0, kRows, display, kWidth, palette, pixels);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintFullPicture)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
