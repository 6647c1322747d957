#include "record_reduction.h"

#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace rva::panel {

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

// Reads block after block of records: straight from memory, or decoded
// from slots read with one pread a block.
class BlockReader {
public:
    explicit BlockReader(const RecordStore& store) : store_(store) {}

    // Records [from, from + count); empty with error() set on a read error.
    std::span<const TraceRecord> read(std::uint64_t from, std::size_t count) {
        if (!store_.inFile()) return store_.inMemory().subspan(static_cast<std::size_t>(from), count);
        slots_.resize(count * kRecordSlotBytes);
        const auto got = readAt(store_.fd(), slots_.data(), slots_.size(), static_cast<off_t>(from * kRecordSlotBytes));
        if (!got) {
            error_ = describeFileError(store_.path(), errno);
            return {};
        }
        const std::size_t whole = *got / kRecordSlotBytes;
        records_.resize(whole);
        for (std::size_t k = 0; k < whole; ++k)
            records_[k] = decodeTraceRecord(std::span(slots_).subspan(k * kRecordSlotBytes, kRecordSlotBytes));
        return records_;
    }
    const std::string& error() const { return error_; }

private:
    const RecordStore& store_;
    std::vector<std::uint8_t> slots_;
    std::vector<TraceRecord> records_;
    std::string error_;
};

}  // namespace

RecordReduction reduceRecords(const RecordStore& store, std::uint64_t first, std::uint64_t last, std::size_t rows,
                              const ReductionProgress& progress, const std::atomic<bool>* cancel) {
    RecordReduction out;
    last = std::min<std::uint64_t>(last, store.size());
    if (first >= last || rows == 0) return out;
    const std::uint64_t total = last - first;
    out.rows = static_cast<std::size_t>(std::min<std::uint64_t>(rows, total));
    out.codes.assign(out.rows * kReducedPoints, 0);
    out.rowTimes.assign(out.rows, 0);
    out.rowStart.resize(out.rows + 1);
    for (std::size_t i = 0; i <= out.rows; ++i) out.rowStart[i] = first + i * total / out.rows;

    BlockReader reader(store);
    LevelEncoder encoder;
    std::size_t row = 0;
    std::uint64_t next = first;
    std::optional<SlotSettings> lastSettings;
    while (next < last) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            out.cancelled = true;
            break;
        }
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReductionBlockRecords, last - next));
        const std::span<const TraceRecord> block = reader.read(next, wanted);
        if (!reader.error().empty()) {
            out.error = reader.error();
            break;
        }
        // A file that shrank meanwhile, or the first record not in use,
        // ends the records.
        const std::size_t inUse = recordsInUse(block);
        const bool ended = block.size() < wanted || inUse < block.size();
        for (const TraceRecord& record : block.first(inUse)) {
            while (next >= out.rowStart[row + 1]) ++row;
            // Two slots that differ only in their texts' blanks hold the
            // same settings.
            if (const SlotSettings slot(record); !lastSettings || !(*lastSettings == slot)) {
                lastSettings = slot;
                SweepSettings settings = settingsOf(record);
                if (out.changes.empty() || !(out.changes.back().settings == settings))
                    out.changes.push_back({next, row, std::move(settings)});
            }
            LevelCode* codes = out.codes.data() + row * kReducedPoints;
            if (next == out.rowStart[row]) out.rowTimes[row] = record.TimeStamp;
            for (std::size_t n = 0; n < kReducedPoints; ++n)
                codes[n] = std::max(codes[n], encoder.code(record.Points[n], record.RefLevel));
            ++next;
        }
        out.recordsDone = next - first;
        if (progress) progress(out.recordsDone, total);
        if (ended) break;
    }
    return out;
}

}  // namespace rva::panel
