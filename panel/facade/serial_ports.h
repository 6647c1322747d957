// What the program asks the system about its serial devices: which device a
// port maps to, what stands at a path, why a port cannot be opened and
// whether another application holds it. The program answers from the
// system (SystemSerialPorts); tests answer from a table of their own.
#pragma once

#include "dispatcher.h"
#include "lookup_call.h"
#include "port_device.h"
#include "port_usage.h"
#include "task.h"

#include <functional>
#include <string>

namespace rva::panel {

// Whether serial port n is in use by another application. The answer comes
// as a task, so that the window goes on while the system is asked.
using PortInUseCheck = std::function<Task<bool>(int port)>;

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // The device of port 1..4, as the library maps it; "" for other numbers.
    virtual std::string deviceFor(int port) = 0;
    // What stands at `device` now.
    virtual DeviceMark mark(const std::string& device) = 0;
    // Why port `port` (device `device`) cannot be opened; "" when it opens.
    // Only while the library does not hold the device.
    virtual Task<std::string> problem(int port, std::string device) = 0;
};

class SystemSerialPorts : public SerialPorts {
public:
    // `gui` must outlive the object.
    explicit SystemSerialPorts(Dispatcher& gui) : lookups_(gui) {}

    std::string deviceFor(int port) override { return rva::link::devicePathForPort(port); }
    DeviceMark mark(const std::string& device) override { return markDevice(device); }
    // portProblem(), looked up off the GUI thread.
    Task<std::string> problem(int port, std::string device) override;
    // Whether another program holds the device of `port`
    // (serialDeviceInUseByAnother), looked up off the GUI thread.
    Task<bool> inUseByAnother(int port);

private:
    Lookups lookups_;
};

}  // namespace rva::panel
