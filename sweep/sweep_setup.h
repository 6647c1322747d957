// A setup file (.scpi, as the window and rva236-scpi save it) read into
// rva236-sweep's options: the sweep's settings and the measurement's
// parameters. What rva236-sweep does not do (averaging, the tracking
// generator) is left out with a note; markers and limit lines, which
// change nothing recorded, are left out quietly.
#pragma once

#include "sweep_options.h"

#include <string>
#include <string_view>
#include <vector>

namespace rva::sweep {

struct SetupReading {
    // "" when every line ran, else "line <n>: <code>,\"<text>\"".
    std::string error;
    // One line each, for example "averaging is not applied: ...".
    std::vector<std::string> notes;
};

// Runs the lines of `text` through the SCPI interpreter into `options`
// (the fields a setup names; the others stay). `setupsFolder` holds the
// setups a line may load by name.
SetupReading readSetup(std::string_view text, const std::string& setupsFolder, SweepOptions& options);

}  // namespace rva::sweep
