// rva236-convert: a trace record file (.spf) as text, on the command line.
//
//   rva236-convert [--levels dBm|dBu] IN.spf [OUT.txt]
//
// Without --levels it writes exactly what the program's "SPF Converter"
// writes: one line per record, 505 comma-separated fields. With --levels it
// writes a header line and, per record, the levels of points 0..498 in dBm
// or dBu and the frequencies in MHz (the formats of export_formats.h). OUT
// defaults to IN with its extension replaced by ".txt"; "-" is standard
// output.
// OUT is written as a temporary file beside it that takes its place when
// complete: a failure or an interruption (SIGINT, SIGTERM, SIGHUP) leaves an
// old OUT as it was. OUT may not be IN itself (the same path, a hard link or
// a symbolic link to it), nor a folder, FIFO or device.
// Exit status: 0 done, 1 a file could not be read or written, IN is not a
// trace record file or OUT is refused, 2 wrong usage.
#include "record_converter.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::size_t kRecordsPerStep = 4096;

void usage(std::FILE* to) {
    std::fputs("usage: rva236-convert [--levels dBm|dBu] IN.spf [OUT.txt]\n"
               "Writes the records of the trace record file IN.spf as text, one line each.\n"
               "  --levels dBm|dBu  a header line, then per record the levels of points\n"
               "                    0..498 in that unit and the frequencies in MHz\n"
               "OUT defaults to IN with the extension .txt; \"-\" writes to standard output.\n",
               to);
}

// The temporary file, for the signal handler to remove: a conversion cut
// short by a signal leaves nothing behind.
char gTemporary[4096];
volatile std::sig_atomic_t gHaveTemporary = 0;

void removeTemporaryAndDie(int signal) {
    if (gHaveTemporary) ::unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string defaultTarget(const std::string& source) {
    const std::size_t slash = source.rfind('/');
    const std::size_t dot = source.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return source + ".txt";
    return source.substr(0, dot) + ".txt";
}

}  // namespace

int main(int argc, char** argv) {
    using rva::panel::ExportFormat;
    using rva::panel::LevelUnit;
    using rva::panel::RecordConversion;
    ExportFormat format = ExportFormat::Lines;
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--levels") {
            if (k + 1 >= argc) {
                usage(stderr);
                return 2;
            }
            const std::string unit = argv[++k];
            if (unit == "dBm") {
                format = rva::panel::levelsFormat(LevelUnit::Dbm);
            } else if (unit == "dBu") {
                format = rva::panel::levelsFormat(LevelUnit::Dbu);
            } else {
                std::fprintf(stderr, "rva236-convert: --levels takes dBm or dBu, not \"%s\"\n", unit.c_str());
                return 2;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "rva236-convert: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
        files.push_back(arg);
    }
    if (files.empty() || files.size() > 2) {
        usage(stderr);
        return 2;
    }
    const std::string source = files[0];
    const std::string target = files.size() == 2 ? files[1] : defaultTarget(source);

    // The ending signals wait until the handler knows the temporary file.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &before);
    RecordConversion conversion(source, target, format);
    if (conversion.temporaryPath().size() < sizeof gTemporary) {
        std::strcpy(gTemporary, conversion.temporaryPath().c_str());
        gHaveTemporary = !conversion.temporaryPath().empty();
    }
    for (const int signal : kEndingSignals) std::signal(signal, removeTemporaryAndDie);
    sigprocmask(SIG_SETMASK, &before, nullptr);

    if (!conversion.ok()) {
        std::fprintf(stderr, "rva236-convert: %s\n", conversion.error().c_str());
        return 1;
    }
    // A file whose length is not a whole number of records is not a trace
    // record file (or not a whole one): refused before anything is written.
    if (conversion.tailBytes() != 0) {
        std::fprintf(stderr,
                     "rva236-convert: %s: %llu bytes are not a whole number of 1060-byte records; "
                     "not a trace record file?\n",
                     source.c_str(),
                     static_cast<unsigned long long>(conversion.total() * 1060 + conversion.tailBytes()));
        return 1;
    }
    while (conversion.step(kRecordsPerStep)) {
    }
    const std::string error = conversion.finish();
    gHaveTemporary = 0;
    if (!error.empty()) {
        std::fprintf(stderr, "rva236-convert: %s\n", error.c_str());
        return 1;
    }
    if (conversion.replacedTexts() != 0)
        std::fprintf(stderr, "rva236-convert: %s\n",
                     rva::panel::describeReplacedTexts(source, conversion.replacedTexts()).c_str());
    return 0;
}
