// rva236-scpi: the RVA-236 analyzer served over SCPI on a TCP socket,
// without the window, for scripts (PyVISA, LabVIEW, MATLAB, lxi).
#include "file_io.h"
#include "headless_instrument.h"
#include "instrument_session.h"
#include "library_binding.h"
#include "program_version.h"
#include "scpi_options.h"
#include "scpi_server.h"
#include "scpi_session.h"
#include "text_rules.h"
#include "tool_analyzer.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <string>

namespace {

using namespace rva::panel;
using rva::remote::HeadlessInstrument;
using rva::remote::ScpiOptions;
using rva::remote::ScpiServer;
using rva::remote::ScpiSession;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A setup is a few hundred bytes of commands.
constexpr std::size_t kMaxSetupBytes = 1024 * 1024;

void report(const std::string& text) {
    const std::string line = "rva236-scpi: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

int serve(const ScpiOptions& options, const sigset_t& ending) {
    ToolAnalyzer analyzer;
    if (const std::string error = analyzer.open(options.port, options.startSimulator); !error.empty()) {
        report(error);
        return kExitFailure;
    }
    InstrumentSession& session = analyzer.session();

    const std::string setups = programFolder() + "/Setups";
    HeadlessInstrument instrument(session, {analyzer.device(), programFolder() + "/Working", programVersion()});
    if (options.setup) {
        const SmallFile file = readSmallFile(*options.setup, kMaxSetupBytes);
        if (!file.error.empty()) {
            report(file.error);
            return kExitUsage;
        }
        if (const std::string error = rva::remote::runSetup(instrument, file.text, setups); !error.empty()) {
            report(*options.setup + ": " + error);
            return kExitUsage;
        }
    }

    ScpiServer::Options serving;
    serving.address = options.address;
    serving.port = options.tcpPort;
    serving.newClient = [&] { return std::make_unique<ScpiSession>(instrument, setups); };
    ScpiServer server(std::move(serving));
    if (const std::string error = server.start(); !error.empty()) {
        report(error);
        return kExitFailure;
    }
    const std::string listening = "Listening on " + server.listening() + "\n";
    std::fputs(listening.c_str(), stdout);
    std::fflush(stdout);

    // Until SIGINT or SIGTERM: then the clients are let go and the port closed.
    int signal = 0;
    sigwait(&ending, &signal);
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const rva::remote::ScpiOptionsResult parsed = rva::remote::parseScpiOptions(argc, argv);
    if (!parsed.error.empty()) {
        report(parsed.error);
        std::fputs("Try 'rva236-scpi --help'.\n", stderr);
        return kExitUsage;
    }
    if (parsed.help) {
        std::fputs(rva::remote::scpiUsage().c_str(), stdout);
        return 0;
    }
    // Every thread started from here on leaves SIGINT and SIGTERM to main's
    // sigwait; a closed client socket raises no SIGPIPE either.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return serve(*parsed.options, ending);
}
