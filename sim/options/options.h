// Command-line options of rva236-sim.
#pragma once

#include <cstdint>
#include <string>

namespace rvasim {

struct SimOptions {
    std::string linkPath;          // --link PATH (required)
    bool pacing = true;            // false with --no-pacing
    bool silent = false;           // --silent: answer nothing at all
    int settleMs = 300;            // --settle-ms N: delay before a U setting takes effect
    std::string serial = "23610";  // --serial NNNNN: five ASCII digits
    std::uint64_t seed = 1;        // --seed N: noise generator seed
    int badChecksumEvery = 0;      // --bad-checksum-every K (0 = never)
    int badPointsEvery = 0;        // --bad-points-every K (0 = never)
    int shortFramesEvery = 0;      // --short-frames-every K (0 = never)
    int byteGapMs = 0;             // --byte-gap-ms N: pause between the bytes of a reply
    int unplugAfter = 0;           // --unplug-after N: vanish after N frames (0 = never)
    int replugAfterMs = 0;         // --replug-after MS: come back after an unplug (0 = never)
};

enum class ParseStatus { kOk, kHelp, kError };

// Parses argv. On kError, `error` holds a one-line reason; on kHelp the caller
// prints usageText() to stdout. Options take their value as the next argument
// or after '=' ("--seed 7" or "--seed=7").
// Reads argv with getopt_long, restarting its scan, so it may be called
// again; not from two threads at once.
ParseStatus parseOptions(int argc, char** argv, SimOptions& options, std::string& error);

// The usage message, several lines, ending in a newline.
std::string usageText(const char* programName);

}  // namespace rvasim
