/*
 * Brings up an analyzer session in order, the simulator if asked for, the library, then the port,
 * and returns the message of the first step that fails.
 */
#include "tool_analyzer.h"

#include <cstdlib>

namespace rva::panel {

// loadError_ is declared before library_, so the callback has a live string to write to.
ToolAnalyzer::ToolAnalyzer()
    : library_(programFolder(), [this](const std::string& message) { loadError_ = message; }) {}

// Members go in reverse order of declaration: the session before its library, the simulator last.
ToolAnalyzer::~ToolAnalyzer() = default;

std::string ToolAnalyzer::open(int port, bool startSimulator) {
    const std::string portText = std::to_string(port);
    // For port 2 the simulator's device path replaces any RVA236_COM2 before the library loads.
    if (startSimulator) {
        rvasim::SimulatorChild::Options launch;
        // A Ctrl-C on the terminal reaches the tool, which stops it.
        launch.ownProcessGroup = true;
        const std::string error = simulator_.start(programFolder() + "/rva236-sim", launch);
        if (!error.empty()) return "--sim: " + error;
        ::setenv(("RVA236_COM" + portText).c_str(), simulator_.devicePath().c_str(), 1);
    }
    if (!library_.load()) return loadError_.empty() ? "cannot load " + library_.libraryPath() : loadError_;
    session_ = std::make_unique<InstrumentSession>(library_);
    const InstrumentSession::PortOpening opening = session_->openPort(port);
    // Stored ahead of the status checks, so device() is set even when they fail.
    device_ = opening.device;
    if (opening.status == InstrumentSession::PortStatus::CannotOpen)
        return "port " + portText + " (" + opening.device + ") cannot be opened";
    if (opening.status == InstrumentSession::PortStatus::NoAnswer)
        return "no answer from the analyzer on port " + portText + " (" + opening.device +
               "): is it connected and switched on?";
    return {};
}

}  // namespace rva::panel
