#include "options.h"

#include <charconv>
#include <getopt.h>
#include <limits>
#include <string_view>

namespace rvasim {
namespace {

// Decimal digits and nothing else, read without the locale, up to maxValue.
bool parseWhole(std::string_view text, std::uint64_t maxValue, std::uint64_t& value) {
    std::uint64_t parsed = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || problem != std::errc() || stop != end || parsed > maxValue) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseCount(const std::string& text, long long maxValue, long long& value) {
    std::uint64_t parsed = 0;
    if (!parseWhole(text, static_cast<std::uint64_t>(maxValue), parsed)) {
        return false;
    }
    value = static_cast<long long>(parsed);
    return true;
}

}  // namespace

std::string usageText(const char* programName) {
    std::string usage = "usage: ";
    usage += programName;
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

namespace {

// The long options; `val` is what getopt_long returns for each, and what it
// leaves in optopt when the option is used wrongly.
enum OptionId : int {
    kHelpOption = 'h',
    kLink = 0x100,
    kNoPacing,
    kSilent,
    kSettleMs,
    kByteGapMs,
    kBadChecksumEvery,
    kBadPointsEvery,
    kShortFramesEvery,
    kUnplugAfter,
    kReplugAfter,
    kSerial,
    kSeed,
};

// --help ignores a value given with '=' ("--help=x" shows the help).
constexpr option kLongOptions[] = {
    {"help", optional_argument, nullptr, kHelpOption},
    {"link", required_argument, nullptr, kLink},
    {"no-pacing", no_argument, nullptr, kNoPacing},
    {"silent", no_argument, nullptr, kSilent},
    {"settle-ms", required_argument, nullptr, kSettleMs},
    {"byte-gap-ms", required_argument, nullptr, kByteGapMs},
    {"bad-checksum-every", required_argument, nullptr, kBadChecksumEvery},
    {"bad-points-every", required_argument, nullptr, kBadPointsEvery},
    {"short-frames-every", required_argument, nullptr, kShortFramesEvery},
    {"unplug-after", required_argument, nullptr, kUnplugAfter},
    {"replug-after", required_argument, nullptr, kReplugAfter},
    {"serial", required_argument, nullptr, kSerial},
    {"seed", required_argument, nullptr, kSeed},
    {nullptr, 0, nullptr, 0},
};

// Options are only ever spelt out in full and one to an argument: getopt_long
// would also take a unique abbreviation ("--li") and a cluster of short
// options ("-hx"), which stay unknown options. `arg` is the argument getopt
// worked on, `id` the option it took it for.
bool spelledInFull(std::string_view arg, int id) {
    if (arg.rfind("--", 0) != 0) {
        return arg.size() == 2 && static_cast<unsigned char>(arg[1]) == id && id == kHelpOption;
    }
    const std::string_view name = arg.substr(2, arg.find('=') - 2);
    for (const option& known : kLongOptions) {
        if (known.name != nullptr && known.val == id) {
            return name == known.name;
        }
    }
    return false;
}

}  // namespace

ParseStatus parseOptions(int argc, char** argv, SimOptions& options, std::string& error) {
    constexpr long long kMaxMs = 3600LL * 1000;
    constexpr long long kMaxCount = std::numeric_limits<int>::max();

    // "+": the first argument that is no option ends the options (and is
    // refused below); ":": getopt prints nothing and reports a missing value
    // as ':'. optind 0 starts a fresh scan, for a second call too.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int at = optind == 0 ? 1 : optind;
        const int id = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (id == -1) {
            // "--" would end getopt's options; here it is an unknown one, as
            // is every argument that is no option.
            if (optind < argc || (at < argc && std::string_view(argv[at]) == "--")) {
                error = "unknown option '" + std::string(argv[at]) + "'";
                return ParseStatus::kError;
            }
            break;
        }
        const std::string arg = argv[at];
        const std::string name = arg.substr(0, arg.find('='));
        // On a misused option getopt names it in optopt (0: none it knows).
        const int matched = id == ':' || id == '?' ? optopt : id;
        if (matched == 0 || !spelledInFull(arg, matched)) {
            error = "unknown option '" + arg + "'";
            return ParseStatus::kError;
        }
        if (id == ':') {
            error = "option " + name + " needs a value";
            return ParseStatus::kError;
        }
        if (id == '?') {
            // A value after '=' for an option that takes none.
            error = "option " + name + " takes no value";
            return ParseStatus::kError;
        }
        const std::string value = optarg != nullptr ? optarg : "";
        auto takeCount = [&](long long maxValue, int& target) -> bool {
            long long parsed = 0;
            if (!parseCount(value, maxValue, parsed)) {
                error = "bad value for " + name + ": '" + value + "'";
                return false;
            }
            target = static_cast<int>(parsed);
            return true;
        };
        bool ok = true;
        switch (id) {
        case kHelpOption:
            return ParseStatus::kHelp;
        case kLink:
            if (value.empty()) {
                error = "empty --link path";
                return ParseStatus::kError;
            }
            options.linkPath = value;
            break;
        case kNoPacing:
            options.pacing = false;
            break;
        case kSilent:
            options.silent = true;
            break;
        case kSettleMs:
            ok = takeCount(kMaxMs, options.settleMs);
            break;
        case kByteGapMs:
            ok = takeCount(kMaxMs, options.byteGapMs);
            break;
        case kBadChecksumEvery:
            ok = takeCount(kMaxCount, options.badChecksumEvery);
            break;
        case kBadPointsEvery:
            ok = takeCount(kMaxCount, options.badPointsEvery);
            break;
        case kShortFramesEvery:
            ok = takeCount(kMaxCount, options.shortFramesEvery);
            break;
        case kUnplugAfter:
            ok = takeCount(kMaxCount, options.unplugAfter);
            break;
        case kReplugAfter:
            ok = takeCount(kMaxMs, options.replugAfterMs);
            break;
        case kSerial: {
            const bool fiveDigits = value.size() == 5 && value.find_first_not_of("0123456789") == std::string::npos;
            if (!fiveDigits) {
                error = "--serial needs exactly five digits, got '" + value + "'";
                return ParseStatus::kError;
            }
            options.serial = value;
            break;
        }
        case kSeed: {
            // A plus sign is allowed, a minus sign is not.
            std::string_view digits = value;
            if (!digits.empty() && digits[0] == '+') {
                digits.remove_prefix(1);
            }
            std::uint64_t seed = 0;
            if (!parseWhole(digits, std::numeric_limits<std::uint64_t>::max(), seed)) {
                error = "bad value for --seed: '" + value + "'";
                return ParseStatus::kError;
            }
            options.seed = seed;
            break;
        }
        default:
            break;
        }
        if (!ok) {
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
