/*
 * Starts the simulator during construction and turns a non-empty error text from the launcher into
 * a std::runtime_error.
 */
#include "sim_process.h"

#include <stdexcept>
#include <utility>

namespace rvatest {

SimProcess::SimProcess(std::vector<std::string> extraArgs) {
    rvasim::SimulatorChild::Options options;
    options.extraArgs = std::move(extraArgs);
    const std::string error = child_.start(RVA236_SIM_PATH, options);
    if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace rvatest
