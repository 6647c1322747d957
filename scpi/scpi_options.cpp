/*
 * Turns the command line into a ScpiOptions through getopt_long and holds the help text.
 * parseScpiOptions starts from the struct's defaults, lets each option overwrite its own field,
 * and returns at the first error or at a help request. Numbers are range-checked here, while the
 * listen address and the setup path are passed on as text. The scan runs on getopt's global
 * variables, so two calls must not overlap.
 */
#include "scpi_options.h"

#include "text_rules.h"

#include <charconv>
#include <getopt.h>
#include <string_view>

namespace rva::remote {

namespace {

// Long-only options start at 1000, beyond any character code, so they cannot collide with 'h' or
// with the ':' and '?' that getopt_long returns itself.
enum Id { kHelp = 'h', kPort = 1000, kSim, kListen, kSetup };

// A null flag pointer makes getopt_long return the last field; the all-zero entry ends the table.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},         {"port", required_argument, nullptr, kPort},
    {"sim", no_argument, nullptr, kSim},           {"listen", required_argument, nullptr, kListen},
    {"setup", required_argument, nullptr, kSetup}, {nullptr, 0, nullptr, 0},
};

// Accepts text only if from_chars consumes all of it: "80x" stops at the x and gives nullopt, as
// do empty or overflowing text. "-1" passes, so callers check the range.
std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "ADDR:PORT": a dotted IPv4 address (checked when the server starts) and
// a port 0..65535.
bool readListen(std::string_view text, ScpiOptions& options) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::optional<int> port = wholeNumber(text.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) return false;
    // Written only after both parts pass, so a rejected value leaves the options untouched.
    options.address = std::string(text.substr(0, colon));
    options.tcpPort = *port;
    return true;
}

}  // namespace

// The defaults and ranges are typed in by hand; change them together with ScpiOptions and the
// checks in parseScpiOptions.
std::string scpiUsage() {
    return "Usage: rva236-scpi [options]\n"
           "Serves the RVA-236 analyzer over SCPI on a TCP socket, without the window.\n"
           "\n"
           "Options:\n"
           "  --port N           serial port 1..4 (1); the device of port N is\n"
           "                     $RVA236_COM<N>, else /dev/ttyUSB<N-1>, else /dev/ttyS<N-1>\n"
           "  --sim              serve the analyzer simulator (rva236-sim) on that port\n"
           "  --listen ADDR:PORT where clients connect (127.0.0.1:5025); 0.0.0.0 for\n"
           "                     every interface: anyone who reaches this machine can\n"
           "                     then set the analyzer\n"
           "  --setup FILE       run the commands of a setup file (.scpi) first\n"
           "  -h, --help         this text\n"
           "\n"
           "Prints \"Listening on ADDR:PORT\" once it takes connections, and ends on\n"
           "SIGINT or SIGTERM. Up to 8 clients at a time; a line of commands ends with\n"
           "a newline. The guide (rva236.hlp, Help in rvapanel) lists the commands.\n"
           "\n"
           "Exit codes:\n"
           "  0  ended by SIGINT or SIGTERM\n"
           "  1  failure: the library, the port, the analyzer, or the address to listen on\n"
           "  2  usage error: an unknown option or a bad value, or a setup file that\n"
           "     cannot be read or holds a line in error\n"
           "\n"
           "Examples:\n"
           "  rva236-scpi --sim\n"
           "  rva236-scpi --port 2 --listen 0.0.0.0:5025 --setup Setups/band.scpi\n";
}

ScpiOptionsResult parseScpiOptions(int argc, char** argv) {
    ScpiOptionsResult result;
    ScpiOptions options;
    // Zero makes glibc restart its scan, so the function can be called again.
    optind = 0;
    // Keeps getopt from printing; errors travel in result.error.
    opterr = 0;
    for (;;) {
        // Noted before getopt_long advances optind, so that messages can quote the argument: for
        // "--port 7", at stays 1 while optind becomes 3.
        const int at = optind == 0 ? 1 : optind;
        // '+' stops at the first non-option instead of reordering argv, which keeps at valid; ':'
        // makes a missing value return ':' rather than '?'.
        const int id = getopt_long(argc, argv, "+:h", kLongOptions, nullptr);
        if (id == -1) {
            if (optind < argc) {
                const std::string arg = argv[at];
                result.error = arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument '" + arg + "'";
                return result;
            }
            break;
        }
        const std::string arg = at < argc ? argv[at] : "";
        switch (id) {
        case kHelp:
            result.help = true;
            return result;
        case kPort: {
            const std::optional<int> port = wholeNumber(optarg);
            if (!port || *port < 1 || *port > 4) {
                result.error = "--port takes 1 to 4, not " + std::string(optarg);
                return result;
            }
            options.port = *port;
            break;
        }
        case kSim:
            options.startSimulator = true;
            break;
        case kListen:
            if (!readListen(optarg, options)) {
                result.error = "--listen takes ADDR:PORT (127.0.0.1:5025), not " + std::string(optarg);
                return result;
            }
            break;
        case kSetup:
            options.setup = optarg;
            break;
        case ':':
            result.error = arg + " takes a value";
            return result;
        default:
            result.error = "unknown option " + arg;
            return result;
        }
    }
    result.options = options;
    return result;
}

}  // namespace rva::remote
