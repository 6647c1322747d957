// The analyzer as a command-line tool opens it (rva236-sweep, rva236-scpi):
// with --sim the simulator beside the tool started as port N first, then
// the library loaded from the tool's folder and port N opened with the
// analyzer answering on it. The simulator stops when the object goes.
#pragma once

#include "instrument_session.h"
#include "library_binding.h"
#include "sim_launch.h"

#include <memory>
#include <string>

namespace rva::panel {

class ToolAnalyzer {
public:
    ToolAnalyzer();
    ~ToolAnalyzer();
    ToolAnalyzer(const ToolAnalyzer&) = delete;
    ToolAnalyzer& operator=(const ToolAnalyzer&) = delete;

    // "" once the analyzer answers on `port`, else the one line to report:
    // the simulator that did not start, the library that did not load, the
    // port that cannot be opened or the analyzer that does not answer.
    std::string open(int port, bool startSimulator);

    // After a successful open().
    InstrumentSession& session() { return *session_; }
    // The device of the port ("/dev/ttyUSB0").
    const std::string& device() const { return device_; }

private:
    rvasim::SimulatorChild simulator_;
    std::string loadError_;
    LibraryBinding library_;
    std::unique_ptr<InstrumentSession> session_;
    std::string device_;
};

}  // namespace rva::panel
