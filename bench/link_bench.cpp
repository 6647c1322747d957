// Trace fetch against the simulator paced at the real line rate: how close
// one GETANALYZERTRACEDATA comes to the time the bytes need on the line,
// and how much CPU it costs while it waits.
//
// Each iteration is one fetch, timed by hand (the wall time the caller
// waits). Counters: the line time of the 1019 bytes, the median over it
// (target within 3 %), the CPU share of the wall time (target under 2 %),
// and the fetches that passed the checksum.
#include "rva236.h"
#include "sim_process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// 1 request byte + 1018 reply bytes, 10 bits a byte at 57600 baud.
constexpr double kLineMs = 1019.0 * 10.0 / 57600.0 * 1000.0;

double cpuMs() {
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_TraceFetch(benchmark::State& state) {
    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    if (CHANGECOMPORT(1) != 1) {
        state.SkipWithError("cannot open the simulator's port");
        return;
    }
    RvaByteArray* array = nullptr;
    for (int i = 0; i < 3; ++i) GETANALYZERTRACEDATA(&array);

    std::vector<double> wallMs;
    int good = 0;
    double cpuTotalMs = 0;
    double wallTotalMs = 0;
    for (auto _ : state) {
        const double cpu0 = cpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        good += GETANALYZERTRACEDATA(&array);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpuTotalMs += cpuMs() - cpu0;
        wallTotalMs += ms;
        wallMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::free(array);

    std::sort(wallMs.begin(), wallMs.end());
    const double median = wallMs[wallMs.size() / 2];
    state.counters["line_ms"] = kLineMs;
    state.counters["median_ms"] = median;
    state.counters["median_over_line_%"] = (median / kLineMs - 1.0) * 100.0;
    state.counters["max_ms"] = wallMs.back();
    state.counters["cpu_%"] = cpuTotalMs / wallTotalMs * 100.0;
    state.counters["checksum_ok"] = good;
    if (good != static_cast<int>(wallMs.size())) state.SkipWithError("a fetch failed its checksum");
}
BENCHMARK(BM_TraceFetch)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
