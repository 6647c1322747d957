// The work done on every shown sweep besides drawing: one averaging update
// with a full history, for growing averaging counts (the figures should stay
// flat, since an update is one pass over the 500 points whatever the
// count), and one hold update in each hold mode.
#include "running_average.h"
#include "trace_hold.h"

#include <benchmark/benchmark.h>

using rva::panel::HoldMode;
using rva::panel::RunningAverage;
using rva::panel::SweepSettings;
using rva::panel::Trace;
using rva::panel::TraceHold;

namespace {

void BM_AddToFullHistory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RunningAverage average;
    average.restart(count);
    RunningAverage::Sweep sweep {};
    RunningAverage::Sweep display {};
    for (int i = 0; i < RunningAverage::kPoints; ++i) sweep[i] = static_cast<std::int16_t>((i * 37) % 1024);
    for (int k = 0; k < count; ++k) average.add(sweep, display);

    for (auto _ : state) {
        average.add(sweep, display);
        benchmark::DoNotOptimize(display.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RunningAverage::kPoints);
}
BENCHMARK(BM_AddToFullHistory)->Arg(2)->Arg(16)->Arg(255);

// One sweep folded into a hold under way (the setting compared, then the
// 500 points), for the modes Off, Max, Min, Max and min.
void BM_HoldUpdate(benchmark::State& state) {
    TraceHold hold;
    hold.setMode(static_cast<HoldMode>(state.range(0)));
    const SweepSettings setting = SweepSettings::of(80.0, "1MHZ/DIV", 0, "220KHZ");
    Trace a {}, b {};
    for (int i = 0; i < rva::panel::kTracePoints; ++i) {
        a[i] = static_cast<std::int16_t>((i * 37) % 1024);
        b[i] = static_cast<std::int16_t>((i * 53) % 1024);
    }
    hold.add(a, setting);
    bool flip = false;
    for (auto _ : state) {
        hold.add(flip ? a : b, setting);
        flip = !flip;
        benchmark::DoNotOptimize(hold.max().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rva::panel::kTracePoints);
}
BENCHMARK(BM_HoldUpdate)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
