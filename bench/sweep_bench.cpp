// Sweep rate of rva236-sweep against the simulator at the real line rate:
// 100 sweeps into a trace record file, as a share of what the line allows.
// Three repetitions; the median is the figure to quote.
// At 57600 baud with 10 bits a byte, a sweep costs the request byte and the
// 1018-byte frame, 10190 bits = 176.9 ms, so the line carries at most 5.653
// sweeps per second.
//
//   build/bench/sweep_bench [--benchmark_repetitions=N]
#include "sim_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLineLimit = 57600.0 / ((1 + 1018) * 10);  // sweeps per second

struct Figures {
    double wholeRun = 0;   // sweeps / (start to exit)
    double recording = 0;  // (sweeps - 1) / (first record to last record)
    bool ok = false;
};

Figures runOnce(int sweeps) {
    rvatest::SimProcess sim;  // paced: the real line rate
    char folderPattern[] = "/tmp/rva236-sweep-bench-XXXXXX";
    if (::mkdtemp(folderPattern) == nullptr) return {};
    const std::string folder = folderPattern;
    const std::string out = folder + "/bench.spf";
    const std::string count = std::to_string(sweeps);
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    std::vector<std::string> args = {RVA236_SWEEP_PATH, "--count", count, "--out", out};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    Clock::time_point first {};
    Clock::time_point last {};
    std::uintmax_t seen = 0;
    int status = 0;
    for (;;) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(out, error);
        if (!error && size != seen) {
            if (seen == 0 && size >= 1060) first = Clock::now();
            seen = size;
            last = Clock::now();
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto end = Clock::now();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(out, error);
    std::filesystem::remove_all(folder, error);
    Figures figures;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && size == static_cast<std::uintmax_t>(sweeps) * 1060;
    figures.wholeRun = sweeps / std::chrono::duration<double>(end - start).count();
    if (sweeps > 1 && last > first)
        figures.recording = (sweeps - 1) / std::chrono::duration<double>(last - first).count();
    return figures;
}

// One iteration is one run of rva236-sweep --count 100 against a fresh
// paced simulator, timed by hand from the first record on disk to the
// last. Counters: sweeps per second while recording and from start to
// exit, each also as a share of the line limit.
void BM_SweepToFile(benchmark::State& state) {
    const int sweeps = static_cast<int>(state.range(0));
    double recording = 0;
    double wholeRun = 0;
    for (auto _ : state) {
        const Figures f = runOnce(sweeps);
        if (!f.ok || f.recording <= 0) {
            state.SkipWithError("rva236-sweep failed or wrote an incomplete file");
            return;
        }
        state.SetIterationTime((sweeps - 1) / f.recording);
        recording = f.recording;
        wholeRun = f.wholeRun;
    }
    state.counters["sweeps_per_s"] = recording;
    state.counters["line_limit_%"] = 100 * recording / kLineLimit;
    state.counters["start_to_exit_per_s"] = wholeRun;
    state.counters["start_to_exit_%"] = 100 * wholeRun / kLineLimit;
}
BENCHMARK(BM_SweepToFile)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
