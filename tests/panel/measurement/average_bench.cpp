// One averaging update with a full history, for growing averaging counts:
// the figures should stay flat, since an update is one pass over the 500
// points whatever the count.
#include "running_average.h"

#include <benchmark/benchmark.h>

using rva::panel::RunningAverage;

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

}  // namespace

BENCHMARK_MAIN();
