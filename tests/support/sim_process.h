// Runs the analyzer simulator (rva236-sim) as a child process for a test.
#pragma once

#include "sim_launch.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace rvatest {

// Starts the simulator with `--link <fresh temp dir>/ttyRVA` plus extraArgs
// (for example {"--no-pacing"} or {"--silent"}), and waits until the link
// exists and the simulator has printed its ready line (up to 5 s).
// Throws std::runtime_error when the simulator cannot be started.
// The destructor stops it (SIGTERM, then SIGKILL after 2 s) and removes the
// temp dir.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extraArgs = {});
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The symbolic link to the simulator's pseudo-terminal device.
    const std::string& devicePath() const { return child_.devicePath(); }
    pid_t pid() const { return child_.pid(); }
    // True while the child has not exited.
    bool running() { return child_.running(); }
    // Stops the simulator now; returns its exit status as waitpid reports it.
    int stop() { return child_.stop(); }

private:
    rvasim::SimulatorChild child_;
};

}  // namespace rvatest
