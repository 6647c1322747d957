// Figures of this process that benchmarks print: CPU time used and the
// kernel's memory counters.
#pragma once

#include <fstream>
#include <string>
#include <sys/resource.h>

namespace rva::bench {

inline double cpuSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A "VmRSS:"-style line of /proc/self/status in kB, or -1 where it is missing.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

}  // namespace rva::bench
