// The serial port as the panel knows it: which device the library opened
// for the configured port, whether that device is still the one standing at
// its path, and, when a port could not be opened, why.
//
// A USB adapter pulled out during acquisition leaves the library holding a
// dead line. The port watch notices that the device is gone, lets go of the
// dead line (so that the adapter comes back under its old name) and tells
// when the same adapter stands at the path again.
#pragma once

#include "instrument_facade.h"
#include "serial_ports.h"
#include "task.h"

#include <string>

namespace rva::panel {

class PortWatch {
public:
    // `facade` and `ports` must outlive the watch. Without `ports` the
    // watch knows nothing of devices: it only moves the library, takes
    // every port it holds as working and never finds a device gone.
    PortWatch(InstrumentFacade& facade, SerialPorts* ports) : facade_(facade), ports_(ports) {}
    bool knowsPorts() const { return ports_ != nullptr; }

    // Moves the library to `port` (CHANGECOMPORT). When the port opens, the
    // device it opened is noted; otherwise problemOf() says why.
    Task<bool> select(int port);
    // Lets go of the device (CHANGECOMPORT 0): the port is closed.
    Task<> release();

    // The library holds `port` open on the device that stands at its path
    // now, and that path is still the one the port maps to.
    bool holdsWorkingPort(int port);
    // The device the library opened is gone, or another one stands at its
    // path (the adapter was pulled out, or pulled and put back).
    bool deviceGone();

    enum class Return { Away, Another, Back };
    // After release(): whether the adapter that was opened stands at its
    // path again (Back), another adapter stands there (Another), or nothing.
    Return deviceReturn();

    // The device noted at the last successful select() (also after it was
    // released or lost).
    const std::string& device() const { return device_; }
    bool open() const { return open_; }
    // Why `port` cannot be opened now, in words a user can act on; the
    // system is asked off the GUI thread.
    Task<std::string> problemOf(int port);
    // Another adapter stands where the opened one stood: what the status
    // line says while waiting for the right one.
    std::string anotherAdapterText();

private:
    InstrumentFacade& facade_;
    SerialPorts* ports_;
    bool open_ = false;
    std::string device_;
    DeviceMark mark_;
};

}  // namespace rva::panel
