// record_child FILE: a continuous recording that never ends, for the kill
// test. Appends record i (TimeStamp 40000 + i, CenterFreq 80 + i, Span
// "1MHZ/DIV", RefLevel -20, RBW "30KHZ", every point i % 1024) to FILE with
// RecordAppender, and after each append that returned prints "i\n" and
// flushes. A failed append ends it with status 1.
#include "record_file.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: record_child FILE\n", stderr);
        return 2;
    }
    rva::panel::RecordAppender appender(argv[1]);
    for (std::uint64_t i = 0;; ++i) {
        rva::panel::TraceRecord record;
        record.TimeStamp = 40000.0 + static_cast<double>(i);
        record.CenterFreq = 80.0 + static_cast<double>(i);
        record.Span = "1MHZ/DIV";
        record.RefLevel = -20;
        record.RBW = "30KHZ";
        record.Points.fill(static_cast<std::int16_t>(i % 1024));
        const std::string error = appender.append(record, i);
        if (!error.empty()) {
            std::fprintf(stderr, "record_child: %s\n", error.c_str());
            return 1;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(i));
        std::fflush(stdout);
    }
}
