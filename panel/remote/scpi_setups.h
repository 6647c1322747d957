// Setups as files of commands: :MMEMory:STORe:STATe and :MMEMory:LOAD:STATe
// of a session, and the lines of a setup run one by one.
#pragma once

#include "scpi_commands.h"

#include <optional>
#include <string>
#include <string_view>

namespace rva::remote {

// A setup may load another; one nested deeper than this is refused, so
// that a setup that loads itself ends.
inline constexpr int kMaxSetupDepth = 8;
// The largest setup file loaded: a setup is a few hundred bytes.
inline constexpr std::size_t kMaxSetupFileBytes = 1024 * 1024;

// Writes setupText() to "<setups folder>/<name>.scpi" (the folder made
// when missing), never leaving a torn file. -224 for a name that is no
// plain file name, -250 with "<path>: <reason>" when the write fails.
ScpiError storeSetup(ScpiSessionCore& session, const std::string& name);
// Runs the setup "<setups folder>/<name>.scpi": -224 for a name that is no
// plain file name, -256 when there is no such setup, -250 when it cannot be
// read, else the error of the first line that failed with "line <n>" in
// front of its detail.
ScpiError loadSetup(ScpiSessionCore& session, const std::string& name);

// The first error of a setup's lines and the number of its line (from 1).
struct SetupFailure {
    int line = 0;
    ScpiError error;
};
// runSetup, for a session `depth` setups deep.
std::optional<SetupFailure> runSetupLines(ScpiInstrument& instrument, std::string_view text,
                                          const std::string& setupsFolder, int depth);

}  // namespace rva::remote
