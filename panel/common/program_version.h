// The program's version, for the About box, *IDN? and the tools.
#pragma once

#include <string>

namespace rva::panel {

// Major 2, minor 1, revision 0.
inline constexpr int kVersionMajor = 2, kVersionMinor = 1, kVersionRevision = 0;

// "2.1.0".
inline std::string programVersion() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

}  // namespace rva::panel
