// Which device a port number stands for: the one rule shared by the
// library (CHANGECOMPORT opens it) and the program (it names the device in
// its messages and looks for who holds it). Plain C++, no state.
#pragma once

#include <string>

namespace rva::link {

// The device of port 1..4: $RVA236_COM<n> when set and not empty, else
// <devRoot>/ttyUSB<n-1> when it exists, else <devRoot>/ttyS<n-1>. Empty for
// any other number. `devRoot` is "/dev" except in tests.
std::string devicePathForPort(int port, const std::string& devRoot = "/dev");

}  // namespace rva::link
