// A range of records reduced to rows of a picture, for the waterfall of a
// whole record file: the records [first, last) shared out over R rows in
// order, row i holding records [first + i n / R, first + (i + 1) n / R)
// (n = last - first), each row per point the strongest level of its
// records as a level code (level_code.h), every record's counts taken
// under its own reference level. The strongest, so that a burst in one
// record of many still shows in its row.
//
// It reads the records a block at a time and holds only one block, so a
// file of millions of records takes a few megabytes. Synchronous: run it on
// a thread of its own for a long file, with a progress callback and a
// cancel flag checked between blocks.
#pragma once

#include "level_code.h"
#include "record_file.h"
#include "sweep_settings.h"
#include "trace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rva::panel {

// Records read and reduced per block.
inline constexpr std::size_t kReductionBlockRecords = 1024;
inline constexpr std::size_t kReducedPoints = kLastShownPoint + 1;

// The settings a record was taken under, its texts trimmed.
SweepSettings settingsOf(const TraceRecord& record);

// Where the settings differ from the record before.
struct SettingsChange {
    std::uint64_t record = 0;  // index of the first record under the new settings
    std::size_t row = 0;       // the row that record falls in
    SweepSettings settings;    // the new settings
    bool operator==(const SettingsChange&) const = default;
};

struct RecordReduction {
    // Rows, oldest first: min(R, n).
    std::size_t rows = 0;
    // rows x 499 codes, row after row; rows never reached stay 0.
    std::vector<LevelCode> codes;
    // Record index at which row i begins, i = 0..rows (the last is `last`).
    std::vector<std::uint64_t> rowStart;
    // Time stamp of each row's first record; 0 for rows never reached.
    std::vector<double> rowTimes;
    // The settings of the first record (at `first`, row 0), then each
    // change between two consecutive records.
    std::vector<SettingsChange> changes;
    // Records reduced: last - first unless cancelled, ended by a read error,
    // or by a record not in use (which ends the records, as for every
    // reader of record files).
    std::uint64_t recordsDone = 0;
    bool cancelled = false;
    std::string error;  // a read error: "<path>: <reason>"

    std::span<const LevelCode> row(std::size_t i) const {
        return std::span<const LevelCode>(codes).subspan(i * kReducedPoints, kReducedPoints);
    }
};

// Called after each block with the records done so far and the records
// asked for, from the calling thread.
using ReductionProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reduces records [first, last) of `store` (in memory or in its file) to
// `rows` rows. `last` beyond the store's records is cut to them. When
// `cancel` is set, the reduction stops before the next block and returns
// what it has, `cancelled` true.
RecordReduction reduceRecords(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows,
                              const ReductionProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

}  // namespace rva::panel
