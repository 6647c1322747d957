// Whether a serial port is in use by another application.
#pragma once

#include <string>

namespace rva::panel {

// The device of port 1..4, mapped as the library maps it: the environment
// variable RVA236_COM<n> when set and not empty, else /dev/ttyUSB<n-1> when
// it exists, else /dev/ttyS<n-1>. Empty for any other number.
std::string serialDeviceForPort(int port);

// True when another program holds the device: an exclusive lock (flock) of
// another process, a UUCP lock file (/var/lock or /run/lock "LCK..name")
// naming a live process other than this one, or a device opened for
// exclusive use (the open is refused as busy). A lock held by this process
// (the library's own port) does not count. A device that does not exist is
// not in use: opening it fails later, where the failure is reported.
bool serialDeviceInUseByAnother(const std::string& device);

}  // namespace rva::panel
