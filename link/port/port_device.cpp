/*
 * Resolves a port number to a device path from the environment first, then the file system, afresh
 * on each call.
 */
#include "port_device.h"

#include <cstdlib>
#include <sys/stat.h>

namespace rva::link {

std::string devicePathForPort(int port, const std::string& devRoot) {
    if (port < 1 || port > 4) return {};
    const std::string variable = "RVA236_COM" + std::to_string(port);
    // Taken as it stands, without devRoot or an existence check.
    if (const char* named = std::getenv(variable.c_str()); named != nullptr && *named != '\0') return named;
    const std::string usb = devRoot + "/ttyUSB" + std::to_string(port - 1);
    struct stat st {};
    if (::stat(usb.c_str(), &st) == 0) return usb;
    // Not checked either: port 2 gives /dev/ttyS1 whenever stat fails on /dev/ttyUSB1.
    return devRoot + "/ttyS" + std::to_string(port - 1);
}

}  // namespace rva::link
