// What the program asks the system about its serial devices: which device a
// port maps to, what stands at a path, and why a port cannot be opened. The
// program answers from the system (SystemSerialPorts); tests answer from a
// table of their own.
#pragma once

#include "port_usage.h"

#include <string>

namespace rva::panel {

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // The device of port 1..4, as the library maps it; "" for other numbers.
    virtual std::string deviceFor(int port) = 0;
    // What stands at `device` now.
    virtual DeviceMark mark(const std::string& device) = 0;
    // Why port `port` (device `device`) cannot be opened; "" when it opens.
    // Only while the library does not hold the device.
    virtual std::string problem(int port, const std::string& device) = 0;
};

class SystemSerialPorts : public SerialPorts {
public:
    std::string deviceFor(int port) override { return serialDeviceForPort(port); }
    DeviceMark mark(const std::string& device) override { return markDevice(device); }
    std::string problem(int port, const std::string& device) override { return portProblem(port, device); }
};

}  // namespace rva::panel
