/*
 * Turns the command line into a SimOptions and supplies the usage text. parseOptions() goes
 * through the arguments once, splits off an inline value, and uses small lambdas to fetch, convert
 * or refuse values before storing them in options. The first bad argument ends the pass with a
 * message in error, and options then keeps whatever was stored before it. Whether a link path was
 * given is checked after the loop, so --link may stand anywhere.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace rvasim {
namespace {

// Accepts a decimal number from 0 to maxValue and leaves value untouched on failure.
bool parseCount(const std::string& text, long long maxValue, long long& value) {
    // strtoll would take a sign itself, so "+5" and "-0" have to be refused beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // The text must be used up to its end: "12x" stops at the 'x' and is refused.
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < 0 || parsed > maxValue) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

std::string usageText(const char* programName) {
    std::string usage = "usage: ";
    usage += programName;
    // The defaults in parentheses are plain text, not read from SimOptions, so a changed default
    // has to be changed here as well.
    usage +=
        " --link PATH [options]\n"
        "Simulates an RVA-236 analyzer on a pseudo-terminal reachable through the\n"
        "symbolic link PATH. Runs until SIGINT or SIGTERM.\n"
        "  --no-pacing               send replies at once instead of at 57600 baud\n"
        "  --settle-ms N             delay before a U setting takes effect (300)\n"
        "  --serial NNNNN            serial number, five digits (23610)\n"
        "  --seed N                  seed of the noise generator (1)\n"
        "  --silent                  never answer (no echo, no reply)\n"
        "  --bad-checksum-every K    every K-th frame carries a wrong checksum\n"
        "  --bad-points-every K      every K-th frame holds a point above 1023\n"
        "  --short-frames-every K    every K-th frame stops after 600 bytes\n"
        "  --byte-gap-ms N           pause of N ms between the bytes of a reply\n"
        "  --unplug-after N          vanish like a pulled adapter after N frames\n"
        "  --replug-after MS         come back MS ms after an unplug (0 = stay away)\n"
        "  --help                    show this text\n"
        "K or N of 0 turns a fault off. SIGUSR1 switches the analyzer silent and\n"
        "back, cutting off a reply on its way.\n";
    return usage;
}

// Arguments take effect from left to right: --help ends the parse at once, even without --link,
// but an error standing before it is reported instead. A repeated option overwrites the earlier
// value.
ParseStatus parseOptions(int argc, char** argv, SimOptions& options, std::string& error) {
    // One hour, 3,600,000 ms, which fits an int and leaves ample room when main.cpp multiplies by
    // 1,000,000 in 64 bits.
    constexpr long long kMaxMs = 3600LL * 1000;
    constexpr long long kMaxCount = std::numeric_limits<int>::max();

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string name = arg;
        std::string value;
        bool hasInlineValue = false;
        // Splits at the first '=' only, so "--link=/tmp/a=b" gives the path "/tmp/a=b". The flag
        // tells an empty inline value, as in "--link=", from no inline value at all.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasInlineValue = true;
        }

        // Without an inline value this consumes the next argument by advancing the loop's own i.
        // That argument is taken whatever it looks like: "--link --silent" makes "--silent" the
        // path.
        auto takeValue = [&]() -> bool {
            if (hasInlineValue) {
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Writes target only after the check. The cast loses nothing, because both limits passed
        // in fit an int.
        auto takeCount = [&](long long maxValue, int& target) -> bool {
            if (!takeValue()) {
                return false;
            }
            long long parsed = 0;
            if (!parseCount(value, maxValue, parsed)) {
                error = "bad value for " + name + ": '" + value + "'";
                return false;
            }
            target = static_cast<int>(parsed);
            return true;
        };
        // For plain switches: "--silent=0" becomes an error instead of switching silence on.
        auto rejectInlineValue = [&]() -> bool {
            if (hasInlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            return true;
        };

        if (name == "--help" || name == "-h") {
            return ParseStatus::kHelp;
        } else if (name == "--link") {
            if (!takeValue()) {
                return ParseStatus::kError;
            }
            // An empty path also stands for "not given" in the check after the loop, so it is
            // caught here with a message of its own.
            if (value.empty()) {
                error = "empty --link path";
                return ParseStatus::kError;
            }
            options.linkPath = value;
        } else if (name == "--no-pacing") {
            if (!rejectInlineValue()) {
                return ParseStatus::kError;
            }
            options.pacing = false;
        } else if (name == "--silent") {
            if (!rejectInlineValue()) {
                return ParseStatus::kError;
            }
            options.silent = true;
        } else if (name == "--settle-ms") {
            if (!takeCount(kMaxMs, options.settleMs)) {
                return ParseStatus::kError;
            }
        } else if (name == "--byte-gap-ms") {
            if (!takeCount(kMaxMs, options.byteGapMs)) {
                return ParseStatus::kError;
            }
        } else if (name == "--bad-checksum-every") {
            if (!takeCount(kMaxCount, options.badChecksumEvery)) {
                return ParseStatus::kError;
            }
        } else if (name == "--bad-points-every") {
            if (!takeCount(kMaxCount, options.badPointsEvery)) {
                return ParseStatus::kError;
            }
        } else if (name == "--short-frames-every") {
            if (!takeCount(kMaxCount, options.shortFramesEvery)) {
                return ParseStatus::kError;
            }
        } else if (name == "--unplug-after") {
            if (!takeCount(kMaxCount, options.unplugAfter)) {
                return ParseStatus::kError;
            }
        } else if (name == "--replug-after") {
            // 0 is accepted and means no return: main.cpp makes a new link only for a value above
            // 0.
            if (!takeCount(kMaxMs, options.replugAfterMs)) {
                return ParseStatus::kError;
            }
        } else if (name == "--serial") {
            if (!takeValue()) {
                return ParseStatus::kError;
            }
            // The serial stays text, so leading zeros survive: "00042" is kept as it is.
            bool fiveDigits = value.size() == 5 &&
                              value.find_first_not_of("0123456789") == std::string::npos;
            if (!fiveDigits) {
                error = "--serial needs exactly five digits, got '" + value + "'";
                return ParseStatus::kError;
            }
            options.serial = value;
        } else if (name == "--seed") {
            if (!takeValue()) {
                return ParseStatus::kError;
            }
            errno = 0;
            char* end = nullptr;
            // Parsed apart from parseCount() because a seed may use the full unsigned range,
            // beyond what a long long holds.
            unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
            // strtoull accepts "-1" and wraps it to the largest value, hence the check for the
            // minus sign. Text without digits, such as "abc", leaves end at its first character
            // and fails the last test.
            if (value.empty() || value[0] == '-' || errno != 0 || *end != '\0') {
                error = "bad value for --seed: '" + value + "'";
                return ParseStatus::kError;
            }
            options.seed = seed;
        } else {
            // Shows arg rather than name, so the user sees the argument as typed, inline value
            // included. Stray words without dashes end up here too.
            error = "unknown option '" + arg + "'";
            return ParseStatus::kError;
        }
    }
    if (options.linkPath.empty()) {
        error = "--link PATH is required";
        return ParseStatus::kError;
    }
    return ParseStatus::kOk;
}

}  // namespace rvasim
