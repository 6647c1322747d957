// Command-line options of rva236-sweep: what to set on the analyzer, how
// many sweeps to take, and where to write them.
#pragma once

#include "export_formats.h"

#include <cstddef>
#include <optional>
#include <string>

namespace rva::sweep {

// The figure --measure writes for each sweep instead of its levels.
enum class Measure { ChannelPower, OccupiedBandwidth, NdbBandwidth, Peaks };

struct SweepOptions {
    int port = 1;                                   // --port 1..4
    std::optional<double> centerMHz;                // --center, 0 < MHz <= 1150
    std::optional<int> spanCode;                    // --span, code 0..15
    std::optional<int> refLevelCode;                // --ref, code 0..5
    std::optional<int> rbwCode;                     // --rbw, code 0..3
    std::optional<long long> count;                 // --count N >= 1; none: until interrupted
    double intervalSeconds = 0;                     // --interval, >= 0
    std::string outPath;                            // --out (required)
    panel::LevelUnit unit = panel::LevelUnit::Dbm;  // --unit, CSV only
    bool startSimulator = false;                    // --sim
    std::string setupPath;                          // --setup FILE; "" for none

    std::optional<Measure> measure;          // --measure channel-power|obw|ndb|peaks
    std::optional<double> channelCenterMHz;  // --channel-center, 0 < MHz <= 1150; none: the sweep's centre
    std::optional<double> channelWidthMHz;   // --channel-width, MHz above 0; none: one division
    double percent = 99;                     // --percent, 0 < P <= 100 (obw)
    double ndbDb = 3;                        // --ndb, 0 < dB <= 80 (ndb)
    double thresholdDbm = -200;              // --threshold (peaks)
    double excursionDb = 6;                  // --excursion, >= 0 (peaks)
    std::size_t maxPeaks = 10;               // --max-peaks, 1..499 (peaks)
    bool peaksByFrequency = false;           // --sort level|frequency (peaks)
};

enum class ParseStatus { Ok, Help, Error };

// Parses argv. Options take their value as the next argument or after '='
// ("--port 2", "--port=2"). On Error `error` holds one line naming the
// option and what is wrong with it.
// Reads argv with getopt_long, restarting its scan, so it may be called
// again; not from two threads at once. The options start as `base` (what
// a setup file set) and those given override it.
ParseStatus parseSweepOptions(int argc, char** argv, SweepOptions& options, std::string& error,
                              const SweepOptions& base = {});

// How the sweeps are written: for an --out name ending in ".csv" (any case)
// as text in the levels format of --unit, for any other name none: as a
// trace record file. With --measure neither: the file holds the
// measurement's CSV whatever its name (sweep_measure.h).
std::optional<panel::ExportFormat> exportFormatOf(const SweepOptions& options);

// The text of --help, several lines ending in a newline.
std::string sweepUsageText(const char* programName);

// Process exit codes, as --help lists them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace rva::sweep
