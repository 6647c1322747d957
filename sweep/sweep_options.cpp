/*
 * Reads a command line into a SweepOptions, or into one message saying why it cannot be used;
 * printing is left to the caller. The scan starts from a base set of values, checks single values
 * as it meets them, and leaves rules that join several options until the end, because options may
 * come in any order. It works through getopt's global state, so two scans must not run at once. A
 * new option needs an id, a row in the getopt table, a branch in the scan and a line in the usage
 * text, and a measurement's option also a row in the measure table.
 */
#include "sweep_options.h"

#include "sweep.h"
#include "text_rules.h"
#include "value_tables.h"

#include <charconv>
#include <cmath>
#include <getopt.h>
#include <string_view>
#include <vector>

namespace rva::sweep {

namespace {

// Top of the analyzer's range in MHz, used for the centre, the channel and the edges of the sweep.
// The error messages and the usage text spell out 1150 themselves, so a change here has to be made
// there too.
constexpr double kHighestMHz = 1150;

// A number with a point as decimal separator, whatever the locale, and an
// optional sign; nothing may follow it.
bool parseWholeDouble(const std::string& text, double& value) {
    std::string_view digits = text;
    const bool plus = !digits.empty() && digits[0] == '+';
    if (plus) digits.remove_prefix(1);
    // from_chars takes a leading '-' but no '+', which is why one '+' is removed by hand. What
    // follows it must then be unsigned: "+5" is read as 5, while "++5" and "+-5" are refused. The
    // empty test comes first, since digits[0] needs a character.
    if (digits.empty() || digits[0] == '+' || (plus && digits[0] == '-')) return false;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // The stop == end test refuses trailing text: "80MHz" stops at 'M'. from_chars also reads
    // "inf" and "nan", which isfinite turns away, and reports "1e999" as out of range. `value` may
    // already have been changed when the result is false, so callers must not use it then.
    return error == std::errc() && stop == end && std::isfinite(value);
}

// A whole decimal number with an optional sign; nothing may follow it.
bool parseWholeInteger(const std::string& text, long long& value) {
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    // A shorter `digits` than `text` means that a '+' was removed, so "+-5" is refused here and
    // plain "-5" passes.
    if (digits.empty() || digits[0] == '+' || (digits.size() < text.size() && digits[0] == '-')) return false;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // "1.5" stops at the point and is refused; a number too large for long long comes back as an
    // error and not as a wrapped value.
    return error == std::errc() && stop == end;
}

// Any case counts, so "RUN.Csv" is CSV. The length test must come first: for a shorter path,
// size() - 4 would wrap around and substr would throw.
bool endsWithCsv(std::string_view path) {
    return path.size() >= 4 && panel::upperAscii(path.substr(path.size() - 4)) == ".CSV";
}

// The span names joined by ", ", for the error message of --span and for the usage text, so that
// both follow the table.
std::string spanList() {
    std::string list;
    for (const std::string_view name : panel::kSpanNames) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

// What getopt_long returns for each option, and leaves in optopt when the
// option is used wrongly.
enum OptionId : int {
    kHelp = 'h',
    // Ids without a short form start above any character value, so they cannot be mistaken for 'h'
    // or for the '?' and ':' that getopt_long returns on misuse.
    kSim = 0x100,
    kPort,
    kCenter,
    kSpan,
    kRef,
    kRbw,
    kCount,
    kInterval,
    kOut,
    kUnit,
    kMeasure,
    kChannelCenter,
    kChannelWidth,
    kPercent,
    kNdb,
    kThreshold,
    kExcursion,
    kMaxPeaks,
    kSort,
    kSetup,
};

// The null flag pointer makes getopt_long return the id in the last column. The all-zero row marks
// the end of the table for getopt_long and has to stay last.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"sim", no_argument, nullptr, kSim},
    {"port", required_argument, nullptr, kPort},
    {"center", required_argument, nullptr, kCenter},
    {"span", required_argument, nullptr, kSpan},
    {"ref", required_argument, nullptr, kRef},
    {"rbw", required_argument, nullptr, kRbw},
    {"count", required_argument, nullptr, kCount},
    {"interval", required_argument, nullptr, kInterval},
    {"out", required_argument, nullptr, kOut},
    {"unit", required_argument, nullptr, kUnit},
    {"measure", required_argument, nullptr, kMeasure},
    {"channel-center", required_argument, nullptr, kChannelCenter},
    {"channel-width", required_argument, nullptr, kChannelWidth},
    {"percent", required_argument, nullptr, kPercent},
    {"ndb", required_argument, nullptr, kNdb},
    {"threshold", required_argument, nullptr, kThreshold},
    {"excursion", required_argument, nullptr, kExcursion},
    {"max-peaks", required_argument, nullptr, kMaxPeaks},
    {"sort", required_argument, nullptr, kSort},
    {"setup", required_argument, nullptr, kSetup},
    {nullptr, 0, nullptr, 0},
};

// Options are only ever spelt out in full and one to an argument: getopt_long
// would also take a unique abbreviation ("--cou") and a cluster of short
// options ("-hx"); both stay unknown options. `arg` is the argument getopt
// worked on, `id` the option it took it for.
bool spelledInFull(std::string_view arg, int id) {
    // The one short form accepted is exactly "-h". In "-hx" getopt also reports 'h' first, but the
    // argument is three characters long and so fails.
    if (arg.rfind("--", 0) != 0) return arg.size() == 2 && static_cast<unsigned char>(arg[1]) == id && id == kHelp;
    // For "--out=x.csv" the '=' is at 5, which gives the 3 characters "out". Without '=' find
    // returns npos, and substr cuts the huge length down to the rest of the argument.
    const std::string_view name = arg.substr(2, arg.find('=') - 2);
    for (const option& known : kLongOptions)
        if (known.name != nullptr && known.val == id) return name == known.name;
    // No row has this id, as when getopt leaves 0 in optopt for an option it does not know.
    return false;
}

// The options that belong to measurements, each with the ones it goes with
// and how the message names those.
struct MeasureOption {
    // Same id as in kLongOptions; the scan uses it to notice that the option was given, and the
    // check after the scan to find this row again.
    int id;
    const char* name;
    // One flag for each Measure, read by goesWith; a new measurement needs a flag here and a case
    // there.
    bool forChannelPower, forObw, forNdb, forPeaks;
    const char* measures;
};

constexpr MeasureOption kMeasureOptions[] = {
    {kChannelCenter, "--channel-center", true, true, false, false, "channel-power or obw"},
    {kChannelWidth, "--channel-width", true, true, false, false, "channel-power or obw"},
    {kPercent, "--percent", false, true, false, false, "obw"},
    {kNdb, "--ndb", false, false, true, false, "ndb"},
    {kThreshold, "--threshold", false, false, false, true, "peaks"},
    {kExcursion, "--excursion", false, false, false, true, "peaks"},
    {kMaxPeaks, "--max-peaks", false, false, false, true, "peaks"},
    {kSort, "--sort", false, false, false, true, "peaks"},
};

bool goesWith(const MeasureOption& option, Measure measure) {
    switch (measure) {
    case Measure::ChannelPower:
        return option.forChannelPower;
    case Measure::OccupiedBandwidth:
        return option.forObw;
    case Measure::NdbBandwidth:
        return option.forNdb;
    case Measure::Peaks:
        return option.forPeaks;
    }
    // Reached only with a value that is none of the enumerators; no option goes with it.
    return false;
}

// Compares in upper case, so "OBW" and "obw" name the same measurement; nullopt for an unknown
// name.
std::optional<Measure> measureNamed(const std::string& text) {
    const std::string name = panel::upperAscii(text);
    if (name == "CHANNEL-POWER") return Measure::ChannelPower;
    if (name == "OBW") return Measure::OccupiedBandwidth;
    if (name == "NDB") return Measure::NdbBandwidth;
    if (name == "PEAKS") return Measure::Peaks;
    return std::nullopt;
}

}  // namespace

// On Ok, `options` holds `base` with the given options laid over it, and the last one wins when an
// option is repeated. On Error, `options` may be half filled and `error` says why. Help is
// returned as soon as it is met, so a mistake after --help goes unnoticed while one before it is
// reported. For a setup file the caller scans the same arguments a second time, with the file's
// values as `base`.
ParseStatus parseSweepOptions(int argc, char** argv, SweepOptions& options, std::string& error,
                              const SweepOptions& base) {
    options = base;
    // "+": the first argument that is no option ends the options (and is
    // refused below); ":": getopt prints nothing and reports a missing value
    // as ':'. optind 0 starts a fresh scan, for a second call too.
    optind = 0;
    opterr = 0;
    // Needed because options.unit holds a unit whether or not --unit was given.
    bool unitGiven = false;
    // Ids of the measurement options met in this scan. Values that came in through `base` are not
    // listed, so they are never refused for lacking a matching --measure.
    std::vector<int> measureOptionsGiven;
    for (;;) {
        // The index of the argument about to be read has to be taken before the call, which moves
        // optind on: for "--count 5" at index 2, optind is 4 afterwards. optind 0 stands for a
        // scan not yet begun, whose first argument is at 1.
        const int at = optind == 0 ? 1 : optind;
        const int id = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (id == -1) {
            // "--" would end getopt's options; here it is an unknown one.
            const bool endMark = at < argc && std::string_view(argv[at]) == "--";
            // getopt steps over "--", so when it is the last argument optind equals argc and only
            // endMark shows that it was there. A lone "-" is no option to getopt and stops the
            // scan too; it starts with '-', so it is reported as an unknown option.
            if (optind < argc || endMark) {
                const std::string arg = argv[at];
                error = arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument '" + arg + "'";
                return ParseStatus::Error;
            }
            break;
        }
        const std::string arg = argv[at];
        // On a misused option getopt names it in optopt (0: none it knows);
        // a value after '=' for --help or --sim makes it unknown as well.
        const int matched = id == ':' ? optopt : id;
        // This test must precede the one for a missing value: "--cou" as the last argument comes
        // back as ':' with optopt set to kCount, and it should be called unknown, not an option
        // that needs a value.
        if (id == '?' || !spelledInFull(arg, matched)) {
            error = "unknown option " + arg;
            return ParseStatus::Error;
        }
        // The option without its value, for messages: "--port=9" gives "--port". Without '=' the
        // whole argument is taken.
        const std::string name = arg.substr(0, arg.find('='));
        if (id == ':') {
            error = name + " needs a value";
            return ParseStatus::Error;
        }
        if (id == kHelp) return ParseStatus::Help;
        if (id == kSim) {
            options.startSimulator = true;
            continue;
        }
        // --help and --sim have been dealt with above because they leave optarg null, from which
        // no string can be made. A required value is the next argument whatever it looks like, so
        // "--ref -20" works, and "--out --sim" names a file "--sim".
        const std::string text = optarg;
        // Sets `error` and gives back the status, so that a branch can end the scan with one
        // return. "--port 9" yields "--port '9': the port is 1, 2, 3 or 4".
        auto fail = [&](const std::string& why) {
            error = name + " '" + text + "': " + why;
            return ParseStatus::Error;
        };
        if (id == kPort) {
            long long port = 0;
            // The range is tested on the long long, before the cast to int below can lose digits.
            if (!parseWholeInteger(text, port) || port < 1 || port > 4) return fail("the port is 1, 2, 3 or 4");
            options.port = static_cast<int>(port);
        } else if (id == kCenter) {
            double mhz = 0;
            if (!parseWholeDouble(text, mhz) || !(mhz > 0 && mhz <= kHighestMHz))
                return fail("the centre frequency is a number of MHz above 0 and up to 1150");
            options.centerMHz = mhz;
        } else if (id == kSpan) {
            // The code is also the index into kSpanNames used by the sweep range check below.
            const auto code = panel::spanCode(text);
            if (!code) return fail("the span is one of " + spanList());
            options.spanCode = *code;
        } else if (id == kRef) {
            long long dbm = 0;
            // The range test comes before the cast: 4294967296 would otherwise turn into 0 in a
            // 32-bit int and pass as a valid level. Which levels within -30..20 exist is left to
            // refLevelCode.
            const auto code = parseWholeInteger(text, dbm) && dbm >= -30 && dbm <= 20
                                  ? panel::refLevelCode(static_cast<int>(dbm))
                                  : std::nullopt;
            if (!code) return fail("the reference level is -30, -20, -10, 0, 10 or 20 dBm");
            options.refLevelCode = *code;
        } else if (id == kRbw) {
            const auto code = panel::rbwCode(text);
            if (!code) return fail("the RBW is 3KHZ, 30KHZ, 220KHZ or 4MHZ");
            options.rbwCode = *code;
        } else if (id == kCount) {
            long long count = 0;
            // No upper limit beyond that of long long. Without --count the value stays unset
            // unless `base` has one, and recording then goes on until it is stopped.
            if (!parseWholeInteger(text, count) || count < 1) return fail("the count is a whole number from 1");
            options.count = count;
        } else if (id == kInterval) {
            double seconds = 0;
            if (!parseWholeDouble(text, seconds) || seconds < 0 || seconds > 86400)
                return fail("the interval is a number of seconds from 0 to 86400");
            options.intervalSeconds = seconds;
        } else if (id == kOut) {
            if (text.empty()) return fail("the file name is empty");
            options.outPath = text;
        } else if (id == kSetup) {
            // An empty path is how the caller recognises that there is no setup file, so
            // "--setup=" would be ignored silently if it were let through.
            if (text.empty()) return fail("the file name is empty");
            options.setupPath = text;
        } else if (id == kUnit) {
            const std::string unit = panel::upperAscii(text);
            if (unit == "DBM") {
                options.unit = panel::LevelUnit::Dbm;
            } else if (unit == "DBU") {
                options.unit = panel::LevelUnit::Dbu;
            } else {
                return fail("the unit is dBm or dBu");
            }
            unitGiven = true;
        } else if (id == kMeasure) {
            const auto measure = measureNamed(text);
            if (!measure) return fail("the measurement is channel-power, obw, ndb or peaks");
            options.measure = *measure;
        } else if (id == kChannelCenter) {
            double mhz = 0;
            if (!parseWholeDouble(text, mhz) || !(mhz > 0 && mhz <= kHighestMHz))
                return fail("the channel centre is a number of MHz above 0 and up to 1150");
            options.channelCenterMHz = mhz;
        } else if (id == kChannelWidth) {
            double mhz = 0;
            if (!parseWholeDouble(text, mhz) || !(mhz > 0 && mhz <= kHighestMHz))
                return fail("the channel width is a number of MHz above 0 and up to 1150");
            options.channelWidthMHz = mhz;
        } else if (id == kPercent) {
            double percent = 0;
            if (!parseWholeDouble(text, percent) || !(percent > 0 && percent <= 100))
                return fail("the percentage is a number above 0 and up to 100");
            options.percent = percent;
        } else if (id == kNdb) {
            double db = 0;
            if (!parseWholeDouble(text, db) || !(db > 0 && db <= 80))
                return fail("the drop is a number of dB above 0 and up to 80");
            options.ndbDb = db;
        } else if (id == kThreshold) {
            double dbm = 0;
            if (!parseWholeDouble(text, dbm) || dbm < -200 || dbm > 100)
                return fail("the threshold is a number of dBm from -200 to 100");
            options.thresholdDbm = dbm;
        } else if (id == kExcursion) {
            double db = 0;
            if (!parseWholeDouble(text, db) || db < 0 || db > 80)
                return fail("the excursion is a number of dB from 0 to 80");
            options.excursionDb = db;
        } else if (id == kMaxPeaks) {
            long long peaks = 0;
            // 499 is the number of points that are measured, 0..498. The value also fixes the
            // number of column pairs in the CSV, as pairs without a peak are written empty.
            if (!parseWholeInteger(text, peaks) || peaks < 1 || peaks > 499)
                return fail("the number of peaks is a whole number from 1 to 499");
            options.maxPeaks = static_cast<std::size_t>(peaks);
        } else if (id == kSort) {
            const std::string order = panel::upperAscii(text);
            if (order == "LEVEL") {
                options.peaksByFrequency = false;
            } else if (order == "FREQUENCY") {
                options.peaksByFrequency = true;
            } else {
                return fail("the order is level or frequency");
            }
        }
        // Reached once the value has been accepted. The branches above have no final else: an
        // option that is in the getopt table but has no branch would pass through here without
        // effect or message.
        for (const MeasureOption& known : kMeasureOptions)
            if (known.id == id) measureOptionsGiven.push_back(id);
    }
    // Checked for a setup run as well, whose first scan happens before the setup file is read; so
    // --out has to be on the command line.
    if (options.outPath.empty()) {
        error = "--out FILE is required";
        return ParseStatus::Error;
    }
    // Waits until the scan is over because --measure may come after the options that depend on it.
    // The first misplaced option in command-line order is the one reported.
    for (const int given : measureOptionsGiven) {
        for (const MeasureOption& known : kMeasureOptions) {
            // Skips the rows of other options, and the option's own row when it suits the chosen
            // measurement. With "--ndb 3 --measure obw" the row of --ndb is not skipped, and the
            // message reads "--ndb goes with --measure ndb". Without --measure every option listed
            // is refused.
            if (known.id != given || (options.measure && goesWith(known, *options.measure))) continue;
            error = std::string(known.name) + " goes with --measure " + known.measures;
            return ParseStatus::Error;
        }
    }
    if (options.measure && unitGiven) {
        error = "--unit is for the levels in CSV; --measure writes its figures in dBm and MHz";
        return ParseStatus::Error;
    }
    // With only one of the two known, the other stays as the analyzer has it, so the edges cannot
    // be worked out here. Values from `base` count too: a centre from a setup file is checked
    // against a --span from the command line.
    if (options.centerMHz && options.spanCode) {
        // A sweep is ten divisions wide, 500 points at 50 per division, so it reaches five to
        // either side of the centre. At 1MHZ/DIV a centre of 80 sweeps 75..85 MHz and passes,
        // while a centre of 3 would sweep -2..8 and is refused. Edges exactly at 0 or 1150 are
        // allowed.
        const double halfSweep =
            5 * static_cast<double>(panel::SpanPerDiv(panel::kSpanNames[static_cast<std::size_t>(*options.spanCode)]));
        if (*options.centerMHz - halfSweep < 0 || *options.centerMHz + halfSweep > kHighestMHz) {
            error = "--center " + panel::formatGeneral(*options.centerMHz) + " with --span " +
                    std::string(panel::kSpanNames[static_cast<std::size_t>(*options.spanCode)]) + " sweeps " +
                    panel::formatGeneral(*options.centerMHz - halfSweep) + ".." +
                    panel::formatGeneral(*options.centerMHz + halfSweep) + " MHz, beyond 0..1150 MHz";
            return ParseStatus::Error;
        }
    }
    return ParseStatus::Ok;
}

// nullopt stands for a trace record file, where the unit plays no part; --unit is accepted with
// such a name but changes nothing. SweepOutput writes text under --measure even when this gives
// nullopt.
std::optional<panel::ExportFormat> exportFormatOf(const SweepOptions& options) {
    if (!endsWithCsv(options.outPath)) return std::nullopt;
    return panel::levelsFormat(options.unit);
}

// The span names come from the table, but the limits and the defaults in parentheses are plain
// text and must be kept in step with the checks above by hand.
std::string sweepUsageText(const char* programName) {
    // A std::string, because two character literals or pointers cannot be joined with '+';
    // starting from it makes the whole chain below string concatenation.
    const std::string p = programName;
    return "Usage: " + p +
           " --out FILE [options]\n"
           "Sets the RVA-236 analyzer and records its sweeps without the window.\n"
           "\n"
           "Options:\n"
           "  --out FILE         where the sweeps go (required): a trace record file\n"
           "                     (.spf, as rvapanel plays it back), or CSV for a\n"
           "                     name ending in .csv: a header line, then per sweep the\n"
           "                     time (yyyy/mm/dd hh:mm:ss.mmm, to the millisecond),\n"
           "                     centre, frequency of point 0 and step in MHz,\n"
           "                     RBW, reference level, span and the levels of points\n"
           "                     0..498. Every sweep is on disk once it is taken.\n"
           "  --unit dBm|dBu     unit of the levels in CSV (dBm)\n"
           "  --measure WHAT     instead of the levels, one line of figures per sweep,\n"
           "                     as CSV whatever the --out name (and no --unit):\n"
           "                       channel-power  power_dBm, density_dBm_per_Hz\n"
           "                       obw            lower_MHz, upper_MHz, width_MHz\n"
           "                       ndb            reference_MHz, reference_dBm,\n"
           "                                      lower_MHz, upper_MHz, width_MHz,\n"
           "                                      ndb_center_MHz, q around the peak\n"
           "                       peaks          peaks (the count), then\n"
           "                                      peakK_MHz, peakK_dBm for K = 1..N\n"
           "                     Each line starts with time and center_MHz and ends\n"
           "                     with note: why a figure could not be taken (its\n"
           "                     fields then empty), else empty\n"
           "  --channel-center MHZ  channel of channel-power and obw (the sweep's\n"
           "  --channel-width MHZ   centre, one division wide: the span per division)\n"
           "  --percent P        share of the channel's power obw finds (99)\n"
           "  --ndb N            drop below the peak for ndb, above 0 up to 80 dB (3)\n"
           "  --threshold DBM    peaks: the lowest level of a peak (-200)\n"
           "  --excursion DB     peaks: how far a peak stands out (6)\n"
           "  --max-peaks N      peaks: at most N, 1..499 (10), the N highest\n"
           "  --sort level|frequency  peaks: highest first, or lowest frequency first\n"
           "                     (level)\n"
           "  --port N           serial port 1..4 (1); the device of port N is\n"
           "                     $RVA236_COM<N>, else /dev/ttyUSB<N-1>, else /dev/ttyS<N-1>\n"
           "  --center MHZ       centre frequency, above 0 and up to 1150 MHz\n"
           "  --span TEXT        span per division: " +
           spanList() +
           "\n"
           "                     (any case; 0HZ/DIV is zero span)\n"
           "  --ref DBM          reference level: -30, -20, -10, 0, 10 or 20\n"
           "  --rbw TEXT         resolution bandwidth: 3KHZ, 30KHZ, 220KHZ or 4MHZ.\n"
           "                     The analyzer uses it in zero span only; in any other\n"
           "                     span it chooses the RBW itself\n"
           "  --count N          number of sweeps to record (default: until Ctrl-C,\n"
           "                     SIGINT or SIGTERM, which end the run cleanly with every\n"
           "                     sweep taken so far written)\n"
           "  --interval SECONDS pause between sweeps (0: back to back)\n"
           "  --sim              start the analyzer simulator (rva236-sim beside this\n"
           "                     program) on a pseudo-terminal as port N, run against\n"
           "                     it and stop it at the end\n"
           "  --setup FILE       the settings of a setup file (.scpi, as rvapanel's\n"
           "                     File > Save setup and rva236-scpi save it): centre,\n"
           "                     span, reference level, RBW and the measurement's\n"
           "                     channel, percent and N dB. The options given beside\n"
           "                     it win. Averaging and the tracking generator are not\n"
           "                     applied (a note says so); markers and limit lines\n"
           "                     change nothing recorded\n"
           "  --help             show this text\n"
           "\n"
           "Settings not given stay as the analyzer has them. After sending settings\n"
           "the program waits until the analyzer reports them before recording.\n"
           "Progress is shown on a terminal only.\n"
           "\n"
           "Exit codes:\n"
           "  0  done: the sweeps asked for, or all sweeps until interrupted, are written\n"
           "  1  failure: the library, the port, the analyzer (no answer, or frames that\n"
           "     fail their checksum, hold bad points or report settings it cannot have)\n"
           "     or the file; the sweeps taken before it are kept in the file\n"
           "  2  usage error: an unknown option or a bad value, or a setup file that\n"
           "     cannot be read or holds a line in error\n"
           "\n"
           "Examples:\n"
           "  " +
           p +
           " --sim --center 80 --span 1MHZ/DIV --count 10 --out run.spf\n"
           "  " +
           p +
           " --port 2 --center 433.92 --span 100KHZ/DIV --ref -20 --out band.spf\n"
           "  " +
           p +
           " --span 0HZ/DIV --rbw 30KHZ --interval 60 --out day.csv --unit dBu\n"
           "  " +
           p +
           " --sim --center 80 --span 1MHZ/DIV --measure ndb --count 5 --out q.csv\n"
           "  " +
           p + " --setup Setups/band.scpi --count 100 --out band.csv\n";
}

}  // namespace rva::sweep
