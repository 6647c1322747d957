#include "serial_ports.h"

namespace rva::panel {

Task<std::string> SystemSerialPorts::problem(int port, std::string device) {
    LookupCall<std::string> lookup(lookups_, [port, device] { return portProblem(port, device); });
    co_return co_await lookup;
}

Task<bool> SystemSerialPorts::inUseByAnother(int port) {
    // The device is named here, on the GUI thread, where the environment
    // it may come from is read.
    const std::string device = rva::link::devicePathForPort(port);
    LookupCall<bool> lookup(lookups_, [device] { return serialDeviceInUseByAnother(device); });
    co_return co_await lookup;
}

}  // namespace rva::panel
