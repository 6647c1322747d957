// The simulator started as a child process: rva236-sim on a pseudo-terminal
// linked as <fresh temporary folder>/ttyRVA. Used by rva236-sweep --sim and
// by the tests; the simulator itself does not link it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace rvasim {

class SimulatorChild {
public:
    struct Options {
        // After --link: for example {"--no-pacing"} or {"--silent"}.
        std::vector<std::string> extraArgs;
        // A process group of its own, so that a Ctrl-C on the terminal
        // reaches the parent only.
        bool ownProcessGroup = false;
    };

    SimulatorChild() = default;
    // Stops the simulator if it still runs and removes its folder.
    ~SimulatorChild();
    SimulatorChild(const SimulatorChild&) = delete;
    SimulatorChild& operator=(const SimulatorChild&) = delete;

    // Starts `program` with --link <folder>/ttyRVA and the extra arguments,
    // with default signal handling and an empty mask whatever the parent has
    // set up, and waits up to 5 s for its ready line and its link. "" on
    // success, else why it did not start (its output and how it ended).
    std::string start(const std::string& program, const Options& options);

    // The link to the simulator's pseudo-terminal.
    const std::string& devicePath() const { return link_; }
    pid_t pid() const { return pid_; }
    // True while the child has not exited.
    bool running();
    // SIGTERM, then SIGKILL after 2 s; returns its status as waitpid
    // reports it. The folder stays until the object goes.
    int stop();

private:
    void removeFolder();

    std::string folder_;
    std::string link_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace rvasim
