// rva236-convert: a trace record file (.spf) as text, on the command line.
//
//   rva236-convert [--levels dBm|dBu] IN.spf [OUT.txt]
//
// Without --levels it writes exactly what the program's "SPF Converter"
// writes: one line per record, 505 comma-separated fields, up to the first
// record not in use, where the records end (said on standard error). With --levels it
// writes a header line and, per record, the levels of points 0..498 in dBm
// or dBu and the frequencies in MHz (the formats of export_formats.h). OUT
// defaults to IN with its extension replaced by ".txt"; "-" is standard
// output.
// OUT is written as a temporary file beside it that takes its place when
// complete: a failure, an interruption (SIGINT, SIGTERM, SIGHUP) or a kill
// leaves an old OUT as it was, and no file of its own. (Where the file
// system has no unnamed files, a kill leaves the temporary file, which the
// next start in that folder removes.) OUT may not be IN itself (the same path, a hard link or
// a symbolic link to it), nor a folder, FIFO or device.
// Exit status: 0 done, 1 a file could not be read or written, IN is not a
// trace record file or OUT is refused, 2 wrong usage.
#include "record_converter.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kRecordsPerStep = 4096;

void usage(std::FILE* to) {
    std::fputs(
        "usage: rva236-convert [--levels dBm|dBu] IN.spf [OUT.txt]\n"
        "Writes the records of the trace record file IN.spf as text, one line each.\n"
        "  --levels dBm|dBu  a header line, then per record the levels of points\n"
        "                    0..498 in that unit and the frequencies in MHz\n"
        "OUT defaults to IN with the extension .txt; \"-\" writes to standard output.\n",
        to);
}

// The temporary file's name, where it has one, for the signal handler to
// remove: a conversion cut short by a signal leaves nothing behind.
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

enum OptionId : int { kHelp = 'h', kLevels = 0x100 };

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"levels", required_argument, nullptr, kLevels},
    {nullptr, 0, nullptr, 0},
};

// Options are only ever spelt out in full, alone in their argument, and
// --levels takes its unit as the next argument: getopt_long would also take
// an abbreviation ("--lev"), a cluster ("-hx") and "--levels=dBm", which all
// stay unknown options. `arg` is the argument getopt worked on, `id` the
// option it took it for.
bool spelledInFull(std::string_view arg, int id) {
    if (arg.rfind("--", 0) != 0) return arg.size() == 2 && static_cast<unsigned char>(arg[1]) == id && id == kHelp;
    for (const option& known : kLongOptions)
        if (known.name != nullptr && known.val == id) return arg.substr(2) == known.name;
    return false;
}

// Reads the options into `format` and the file names, in the order given,
// into `files`; options and file names may come in any order. Returns the
// exit code when the program ends here (help shown, wrong usage told), else
// -1.
int readCommandLine(int argc, char** argv, rva::panel::ExportFormat& format, std::vector<std::string>& files) {
    // "+": getopt stops at a file name, which is taken here before it goes on;
    // ":": getopt prints nothing and reports a missing value as ':'.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int at = optind == 0 ? 1 : optind;
        const int id = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (id == -1) {
            // "--" would end getopt's options; here it is an unknown one.
            if (at < argc && std::strcmp(argv[at], "--") == 0) {
                std::fprintf(stderr, "rva236-convert: unknown option %s\n", argv[at]);
                usage(stderr);
                return 2;
            }
            if (optind >= argc) return -1;
            files.emplace_back(argv[optind++]);
            continue;
        }
        const std::string_view arg = argv[at];
        const int matched = id == ':' ? optopt : id;
        if (id == '?' || !spelledInFull(arg, matched)) {
            std::fprintf(stderr, "rva236-convert: unknown option %s\n", argv[at]);
            usage(stderr);
            return 2;
        }
        if (id == ':') {
            usage(stderr);
            return 2;
        }
        if (id == kHelp) {
            usage(stdout);
            return 0;
        }
        const std::string unit = optarg;
        if (unit == "dBm") {
            format = rva::panel::levelsFormat(rva::panel::LevelUnit::Dbm);
        } else if (unit == "dBu") {
            format = rva::panel::levelsFormat(rva::panel::LevelUnit::Dbu);
        } else {
            std::fprintf(stderr, "rva236-convert: --levels takes dBm or dBu, not \"%s\"\n", unit.c_str());
            return 2;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    using rva::panel::ExportFormat;
    using rva::panel::RecordConversion;
    ExportFormat format = ExportFormat::Lines;
    std::vector<std::string> files;
    if (const int exitCode = readCommandLine(argc, argv, format, files); exitCode >= 0) return exitCode;
    if (files.empty() || files.size() > 2) {
        usage(stderr);
        return 2;
    }
    const std::string source = files[0];
    const std::string target = files.size() == 2 ? files[1] : defaultTarget(source);
    // What a conversion killed there before left behind, on a file system
    // without unnamed files.
    if (target != "-") rva::panel::removeStaleTemporariesOnce(rva::panel::folderOf(target));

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
    if (conversion.endedAtRecordNotInUse())
        std::fprintf(stderr, "rva236-convert: %s\n",
                     rva::panel::describeRecordsEnd(source, conversion.done(), conversion.total()).c_str());
    if (conversion.replacedTexts() != 0)
        std::fprintf(stderr, "rva236-convert: %s\n",
                     rva::panel::describeReplacedTexts(source, conversion.replacedTexts()).c_str());
    return 0;
}
