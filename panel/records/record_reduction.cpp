/*
 * Reduces a range of trace records to a fixed number of rows of level codes, keeping the largest
 * code at each point of a row. One path reads every record block by block; the other reads just
 * the first record of each row, coarse to fine, for a quick picture. Both divide the range into
 * rows by the same formula, so a partly finished reduction can be laid over a sample of the same
 * range, row for row. Both end at the first record not in use, and both hand on a file's read
 * error as text in the result.
 */
#include "record_reduction.h"

#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace rva::panel {

// The texts are trimmed so that slots differing only in blank padding give equal settings.
SweepSettings settingsOf(const TraceRecord& record) {
    return SweepSettings::of(record.CenterFreq, record.Span.trimmed(), record.RefLevel, record.RBW.trimmed());
}

namespace {

// A record's settings as its slot holds them: compared for every record,
// read into values only where they change.
struct SlotSettings {
    double centerMHz = 0;
    FixedText<12> span;
    std::int16_t refLevelDbm = 0;
    FixedText<8> rbw;
    explicit SlotSettings(const TraceRecord& r)
        : centerMHz(r.CenterFreq),
          span(r.Span),
          refLevelDbm(r.RefLevel),
          rbw(r.RBW) {}
    bool operator==(const SlotSettings&) const = default;
};

// Every 16th row is read first in a sample.
constexpr std::size_t kFirstSampleStride = 16;

}  // namespace

// Reads block after block of records: straight from memory, or decoded
// from slots read with one pread a block. Also keeps the settings of the
// last record seen.
class RecordReducer::Reader {
public:
    // Keeps a reference, so the store must outlive the reducer and must not change while it runs.
    explicit Reader(const RecordStore& store) : store_(store) {}

    // Records [from, from + count); empty with error() set on a read error.
    std::span<const TraceRecord> read(std::uint64_t from, std::size_t count) {
        // The span returned points into the store here, and into this reader's own buffer for a
        // file, where the next read overwrites it.
        if (!store_.inFile()) return store_.inMemory().subspan(static_cast<std::size_t>(from), count);
        slots_.resize(count * kRecordSlotBytes);
        const auto got = readAt(store_.fd(), slots_.data(), slots_.size(), static_cast<off_t>(from * kRecordSlotBytes));
        if (!got) {
            error_ = describeFileError(store_.path(), errno);
            return {};
        }
        // The division drops a slot cut short: 2500 bytes give 2 slots of 1060, and the other 380
        // bytes are ignored.
        const std::size_t whole = *got / kRecordSlotBytes;
        records_.resize(whole);
        for (std::size_t k = 0; k < whole; ++k)
            records_[k] = decodeTraceRecord(std::span(slots_).subspan(k * kRecordSlotBytes, kRecordSlotBytes));
        return records_;
    }
    const std::string& error() const { return error_; }

    // Kept between blocks, so that a block's first record is compared with the last one of the
    // block before.
    std::optional<SlotSettings> lastSettings;
    LevelEncoder encoder;

private:
    const RecordStore& store_;
    std::vector<std::uint8_t> slots_;
    std::vector<TraceRecord> records_;
    std::string error_;
};

RecordReducer::RecordReducer(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows)
    : reader_(std::make_unique<Reader>(store)),
      first_(first),
      last_(std::min<std::uint64_t>(last, store.size())),
      next_(first) {
    // An empty range starts out finished with no rows, so the row arithmetic below never divides
    // by zero.
    if (first_ >= last_ || rows == 0) {
        last_ = first_;
        finished_ = true;
        return;
    }
    total_ = last_ - first_;
    // Never more rows than records, so each row gets at least one.
    out_.rows = static_cast<std::size_t>(std::min<std::uint64_t>(rows, total_));
    out_.codes.assign(out_.rows * kReducedPoints, 0);
    out_.rowTimes.assign(out_.rows, 0);
    out_.rowStart.resize(out_.rows + 1);
    // One entry more than there are rows: the last is the end of the range. 10 records from 0 in 4
    // rows start at 0, 2, 5 and 7, and end at 10.
    for (std::size_t i = 0; i <= out_.rows; ++i) out_.rowStart[i] = first_ + i * total_ / out_.rows;
}

// Defined here, where Reader is a complete type, as the unique_ptr needs to delete it.
RecordReducer::~RecordReducer() = default;

// Takes one block and returns whether more remain. A row may span several blocks, since its codes
// and the position stay in the members.
bool RecordReducer::step() {
    if (finished_) return false;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReductionBlockRecords, last_ - next_));
    const std::span<const TraceRecord> block = reader_->read(next_, wanted);
    // The error text is what tells a failed read from the end of the file, as both may give an
    // empty block. Rows filled by earlier blocks stay in the result.
    if (!reader_->error().empty()) {
        out_.error = reader_->error();
        finished_ = true;
        return false;
    }
    // A file that shrank meanwhile, or the first record not in use, ends
    // the records.
    const std::size_t inUse = recordsInUse(block);
    const bool ended = block.size() < wanted || inUse < block.size();
    LevelEncoder& encoder = reader_->encoder;
    // Moving on to the next row cannot pass the last one, because each record's index is below the
    // final row start.
    for (const TraceRecord& record : block.first(inUse)) {
        while (next_ >= out_.rowStart[row_ + 1]) ++row_;
        // Two slots that differ only in their texts' blanks hold the same
        // settings.
        if (const SlotSettings slot(record); !reader_->lastSettings || !(*reader_->lastSettings == slot)) {
            reader_->lastSettings = slot;
            SweepSettings settings = settingsOf(record);
            if (out_.changes.empty() || !(out_.changes.back().settings == settings))
                out_.changes.push_back({next_, row_, std::move(settings)});
        }
        LevelCode* codes = out_.codes.data() + row_ * kReducedPoints;
        // A row carries the time of its first record, while its codes are the maximum over all its
        // records.
        if (next_ == out_.rowStart[row_]) out_.rowTimes[row_] = record.TimeStamp;
        for (std::size_t n = 0; n < kReducedPoints; ++n)
            codes[n] = std::max(codes[n], encoder.code(record.Points[n], record.RefLevel));
        ++next_;
    }
    out_.recordsDone = next_ - first_;
    if (ended || next_ >= last_) finished_ = true;
    return !finished_;
}

// Rows that no further record can change. With row starts 0, 2, 5, 7, 10 and record 6 next, row 2
// is open, so 2 rows are complete.
std::size_t RecordReducer::rowsComplete() const {
    if (next_ >= last_) return out_.rows;
    // The row the next record falls in is the first still open.
    const auto open = std::upper_bound(out_.rowStart.begin(), out_.rowStart.end(), next_) - out_.rowStart.begin() - 1;
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(open, 0));
}

RecordReduction reduceRecords(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows,
                              const ReductionProgress& progress, const std::atomic<bool>* cancel) {
    RecordReducer reducer(store, first, last, rows);
    while (!reducer.finished()) {
        // Looked at between blocks, so a cancel takes effect after the block being read; the rows
        // reduced so far are still returned.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            reducer.reduction().cancelled = true;
            break;
        }
        reducer.step();
        if (progress && reducer.reduction().error.empty()) progress(reducer.reduction().recordsDone, reducer.total());
    }
    // The reduction is a member of the reducer, not a local variable, so without the move it would
    // be copied.
    return std::move(reducer.reduction());
}

RecordSampler::RecordSampler(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows)
    : store_(store) {
    last = std::min<std::uint64_t>(last, store.size());
    if (first >= last || rows == 0) {
        finished_ = true;
        return;
    }
    const std::uint64_t total = last - first;
    rows_ = static_cast<std::size_t>(std::min<std::uint64_t>(rows, total));
    rowStart_.resize(rows_ + 1);
    for (std::size_t i = 0; i <= rows_; ++i) rowStart_[i] = first + i * total / rows_;
    // The first row known to lie past the records; it only ever moves down.
    end_ = rows_;
    // Coarse to fine: the rows at multiples of the first stride, then at
    // the odd multiples of each half of it.
    order_.reserve(rows_);
    // 20 rows are read in the order 0, 16, then 8, then 4, 12, then 2, 6, 10, 14, 18, then the odd
    // ones: each row once.
    for (std::size_t i = 0; i < rows_; i += kFirstSampleStride) order_.push_back(i);
    for (std::size_t stride = kFirstSampleStride / 2; stride > 0; stride /= 2)
        for (std::size_t i = stride; i < rows_; i += 2 * stride) order_.push_back(i);
    done_.assign(rows_, 0);
    codes_.assign(rows_ * kReducedPoints, 0);
    times_.assign(rows_, 0);
    settings_.resize(rows_);
    slot_.resize(kRecordSlotBytes);
}

// Samples one more row and returns true, or returns false once nothing is left or a read failed.
// Rows found to be past the records are passed over within the same call.
bool RecordSampler::step() {
    while (!finished_) {
        while (read_ < order_.size() && order_[read_] >= end_) ++read_;
        if (read_ >= order_.size()) {
            finished_ = true;
            break;
        }
        const std::size_t row = order_[read_++];
        ++slotsRead_;
        TraceRecord record;
        if (store_.inFile()) {
            const auto got =
                readAt(store_.fd(), slot_.data(), slot_.size(), static_cast<off_t>(rowStart_[row] * kRecordSlotBytes));
            if (!got) {
                error_ = describeFileError(store_.path(), errno);
                finished_ = true;
                break;
            }
            // A slot cut short: the file shrank, and its records end there.
            if (*got == kRecordSlotBytes) record = decodeTraceRecord(slot_);
        } else {
            record = store_.inMemory()[static_cast<std::size_t>(rowStart_[row])];
        }
        // Written as a negation so that a NaN frequency also counts as not in use. If row 16 and
        // then row 8 fail here, the end drops to 16 and then to 8, and row 12 is never read.
        if (!(record.CenterFreq > 0)) {
            end_ = row;
            continue;
        }
        // The codes come from a single record, so a peak elsewhere in the row shows only once the
        // full reduction reaches it.
        LevelCode* codes = codes_.data() + row * kReducedPoints;
        for (std::size_t n = 0; n < kReducedPoints; ++n) codes[n] = encoder_.code(record.Points[n], record.RefLevel);
        times_[row] = record.TimeStamp;
        settings_[row] = settingsOf(record);
        done_[row] = 1;
        return true;
    }
    return false;
}

RecordReduction RecordSampler::picture() const {
    RecordReduction out;
    out.rows = rows_;
    out.rowStart = rowStart_;
    out.codes.assign(rows_ * kReducedPoints, 0);
    out.rowTimes.assign(rows_, 0);
    out.error = error_;
    // Row 0 is read first; a row not yet read shows the one below it.
    std::size_t shown = SIZE_MAX;
    // With rows 0, 8 and 16 sampled, rows 1 to 7 repeat row 0 and rows 9 to 15 repeat row 8. Rows
    // from the end on keep code 0 and time 0, even if sampled before the end was found.
    for (std::size_t i = 0; i < end_; ++i) {
        if (done_[i]) shown = i;
        if (shown == SIZE_MAX) continue;
        std::copy_n(codes_.begin() + static_cast<std::ptrdiff_t>(shown * kReducedPoints), kReducedPoints,
                    out.codes.begin() + static_cast<std::ptrdiff_t>(i * kReducedPoints));
        out.rowTimes[i] = times_[shown];
        if (out.changes.empty() || !(out.changes.back().settings == settings_[shown]))
            out.changes.push_back({rowStart_[i], i, settings_[shown]});
    }
    return out;
}

// Takes the first `complete` rows from the reduction and the rest from the sample. With nothing
// left to fill in, or a different number of rows, the reduction is returned as it is.
RecordReduction refinedPicture(const RecordReduction& reduced, std::size_t complete, const RecordReduction& sample) {
    if (complete >= reduced.rows || sample.rows != reduced.rows) return reduced;
    RecordReduction out = sample;
    const auto completeCodes = static_cast<std::ptrdiff_t>(complete * kReducedPoints);
    std::copy(reduced.codes.begin(), reduced.codes.begin() + completeCodes, out.codes.begin());
    std::copy_n(reduced.rowTimes.begin(), complete, out.rowTimes.begin());
    out.recordsDone = reduced.recordsDone;
    out.changes.clear();
    // The reduction may already hold a change in its open row; that row is still shown from the
    // sample, so the change is left out.
    for (const SettingsChange& change : reduced.changes)
        if (change.row < complete) out.changes.push_back(change);
    // The sample's settings at the first row still sampled, and its changes
    // above it.
    const auto after = std::upper_bound(sample.changes.begin(), sample.changes.end(), complete,
                                        [](std::size_t row, const SettingsChange& c) { return row < c.row; });
    // With sample changes at rows 0, 8 and 20 and 10 rows complete, row 8's settings are in force
    // at row 10. They are entered there unless the reduction ended on the same ones, and row 20's
    // change follows.
    if (after != sample.changes.begin()) {
        const SweepSettings& there = std::prev(after)->settings;
        if (out.changes.empty() || !(out.changes.back().settings == there))
            out.changes.push_back({sample.rowStart[complete], complete, there});
    }
    out.changes.insert(out.changes.end(), after, sample.changes.end());
    return out;
}

}  // namespace rva::panel
