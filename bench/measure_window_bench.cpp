// What the Measure window costs the GUI thread per sweep: the figures
// measured and their texts set, then, as the event loop does next, the
// window laid out again and painted. Two sweeps alternate so that every
// text changes each time. Run offscreen unless a platform is given.
#include "measure_window.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace rva::panel;

namespace {

// A rippling noise floor, 70..75 dB down, with a carrier at point 251 and
// two smaller signals; `shift` moves the carrier by points.
Trace benchTrace(int shift) {
    Trace trace {};
    std::uint32_t state = 4242;
    for (auto& count : trace) {
        state = state * 1664525u + 1013904223u;
        count = static_cast<std::int16_t>(470 + (state >> 26));
    }
    auto signal = [&trace](int centre, int peak, int slope) {
        for (int n = 0; n < kTracePoints; ++n) {
            const int skirt = peak - slope * std::abs(n - centre);
            auto& count = trace[static_cast<std::size_t>(n)];
            count = static_cast<std::int16_t>(std::max<int>(count, skirt));
        }
    };
    signal(251 + shift, 1000, 40);
    signal(120, 800, 60);
    signal(380, 880, 50);
    return trace;
}

MeasureWindow::Services benchServices() {
    MeasureWindow::Services services;
    services.markerMHz = [](int i) -> std::optional<double> { return i == 0 ? 79.5 : 80.5; };
    services.upperLimit = [] {
        return std::vector<LimitPoint> {{74.0, -50}, {79.0, -50}, {79.5, -25}, {80.5, -25}, {81.0, -50}, {86, -50}};
    };
    return services;
}

void BM_MeasureWindowSweep(benchmark::State& state) {
    const bool drawn = state.range(0) != 0;
    MeasureWindow window(benchServices());
    window.resize(460, 720);
    window.show();
    QCoreApplication::processEvents();
    const SweepSettings settings = SweepSettings::of(80, "1MHZ/DIV", 0, "30KHZ");
    const Trace traces[] = {benchTrace(0), benchTrace(3)};
    std::size_t k = 0;
    for (auto _ : state) {
        window.addSweep(traces[k++ % 2], settings);
        if (drawn) QCoreApplication::processEvents();
    }
    state.SetLabel(drawn ? "measured, laid out and painted" : "measured and texts set");
}
BENCHMARK(BM_MeasureWindowSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
