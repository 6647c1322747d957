// Trace fetch against the simulator paced at the real line rate: how close
// one GETANALYZERTRACEDATA comes to the time the bytes need on the line,
// and how much CPU it costs while it waits.
#include "rva236.h"
#include "sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double cpuMs() {
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int fetches = argc > 1 ? std::atoi(argv[1]) : 60;
    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    if (CHANGECOMPORT(1) != 1) {
        std::fprintf(stderr, "cannot open %s\n", sim.devicePath().c_str());
        return 1;
    }
    RvaByteArray* array = nullptr;
    for (int i = 0; i < 3; ++i) GETANALYZERTRACEDATA(&array);

    std::vector<double> wallMs;
    int good = 0;
    const double cpuStart = cpuMs();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < fetches; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        good += GETANALYZERTRACEDATA(&array);
        wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double totalWallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    const double totalCpuMs = cpuMs() - cpuStart;
    std::free(array);

    // 1 request byte + 1018 reply bytes, 10 bits a byte at 57600 baud.
    const double lineMs = 1019.0 * 10.0 / 57600.0 * 1000.0;
    const double median = percentile(wallMs, 0.5);
    std::printf("trace fetches:            %d (%d passed the checksum)\n", fetches, good);
    std::printf("line time of 1019 bytes:  %.2f ms\n", lineMs);
    std::printf("fetch time median:        %.2f ms (p10 %.2f, p90 %.2f, max %.2f)\n", median,
                percentile(wallMs, 0.1), percentile(wallMs, 0.9), percentile(wallMs, 1.0));
    std::printf("median over line time:    %+.2f %% (target within 3 %%)\n", (median / lineMs - 1.0) * 100.0);
    std::printf("CPU per fetch:            %.3f ms = %.3f %% of wall time (target under 2 %%)\n",
                totalCpuMs / fetches, totalCpuMs / totalWallMs * 100.0);
    return good == fetches ? 0 : 1;
}
