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
//
// A long range is worth a first picture before its reduction, which takes
// as long as reading every record: a sample (RecordSampler), each row
// shown by its first record alone, one slot read per row, whatever the
// size of the range. The reduction then replaces the sampled rows from the
// oldest end as it passes them (refinedPicture), and its end result is the
// reduction alone.
#pragma once

#include "level_code.h"
#include "record_file.h"
#include "sweep_settings.h"
#include "trace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

// The reduction of records [first, last) to rows, one block of records a
// step, for a caller that shows it as it gets on (reduceRecords runs it to
// the end). It holds `store` by reference.
class RecordReducer {
public:
    RecordReducer(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows);
    ~RecordReducer();
    RecordReducer(const RecordReducer&) = delete;
    RecordReducer& operator=(const RecordReducer&) = delete;

    // Reduces the next block; false once there is nothing more to do (every
    // record done, the records ended, or a read error in `error`).
    bool step();
    bool finished() const { return finished_; }
    // Records asked for (last - first, cut to the store).
    std::uint64_t total() const { return total_; }
    // The reduction so far. Rows [0, rowsComplete()) hold all their records
    // and stay as they are.
    const RecordReduction& reduction() const { return out_; }
    RecordReduction& reduction() { return out_; }
    std::size_t rowsComplete() const;

private:
    class Reader;
    RecordReduction out_;
    std::unique_ptr<Reader> reader_;
    std::uint64_t first_ = 0;
    std::uint64_t last_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t next_ = 0;
    std::size_t row_ = 0;
    bool finished_ = false;
};

// A first picture of records [first, last) over `rows` rows, made before
// their reduction: each row shows its first record (at rowStart[i]) alone,
// read by its offset, one slot a row. Its rows, rowStart and rowTimes are
// those of the reduction; its codes are the first record's levels (a
// burst in another record of the row is not in it), and its settings
// changes are those between the rows' first records (at the row's first
// record). recordsDone stays 0.
//
// The rows are read coarse to fine: every 16th row of the range first,
// then the rows between, halving the step, so that a sample cut short on a
// slow disk already covers the whole range: a row not yet read shows the
// nearest row below it (older) that is. A record not in use ends the
// records there, as for the reduction: that row and the rows after it
// stay empty.
class RecordSampler {
public:
    RecordSampler(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows);

    // Reads the next row; false once every row is read (or the records
    // ended, or a read error in `error`).
    bool step();
    bool finished() const { return finished_; }
    // The rows whose first record was read (in use or not).
    std::size_t rowsRead() const { return slotsRead_; }
    // The picture as far as it is read.
    RecordReduction picture() const;
    const std::string& error() const { return error_; }

private:
    const RecordStore& store_;
    std::size_t rows_ = 0;
    std::vector<std::uint64_t> rowStart_;
    // Rows in the order they are read.
    std::vector<std::size_t> order_;
    // Rows of order_ done with.
    std::size_t read_ = 0;
    std::size_t slotsRead_ = 0;
    // Rows from this one on hold no record in use.
    std::size_t end_ = 0;
    std::vector<std::uint8_t> done_;
    std::vector<LevelCode> codes_;
    std::vector<double> times_;
    std::vector<SweepSettings> settings_;
    std::vector<std::uint8_t> slot_;
    LevelEncoder encoder_;
    std::string error_;
    bool finished_ = false;
};

// The picture while a reduction passes over a sample of the same range:
// rows [0, complete) of `reduced` (its rows complete), the rest of
// `sample`; the settings changes of the reduction up to there, then the
// sample's (a change at row `complete` where the sample's row differs from
// the last settings the reduction saw).
RecordReduction refinedPicture(const RecordReduction& reduced, std::size_t complete, const RecordReduction& sample);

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
