// The analyzer simulator started as a child process for --sim: rva236-sim
// on a pseudo-terminal linked into a fresh temporary folder.
#pragma once

#include <string>
#include <sys/types.h>

namespace rva::sweep {

class SimulatorLaunch {
public:
    SimulatorLaunch() = default;
    // Stops the simulator if it still runs and removes its folder.
    ~SimulatorLaunch();
    SimulatorLaunch(const SimulatorLaunch&) = delete;
    SimulatorLaunch& operator=(const SimulatorLaunch&) = delete;

    // Starts `program` with --link <temp folder>/ttyRVA in a process group
    // of its own (a Ctrl-C on the terminal reaches this program only), and
    // waits up to 5 s for its ready line and its link. "" on success, else
    // the reason.
    std::string start(const std::string& program);
    // The link to the simulator's pseudo-terminal.
    const std::string& devicePath() const { return link_; }
    // SIGTERM, then SIGKILL after 2 s; waits for it to end.
    void stop();

private:
    std::string folder_;
    std::string link_;
    pid_t pid_ = -1;
};

}  // namespace rva::sweep
