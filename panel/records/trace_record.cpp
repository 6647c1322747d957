/*
 * Converts trace records to and from their fixed file slots, and turns a record's reported
 * settings into values. Encoding and decoding run through the same field list, so both follow one
 * layout.
 */
#include "trace_record.h"

#include "fixed_slot_codec.h"
#include "text_rules.h"

#include <string>

namespace rva::panel {

namespace {

// The fields before it take 8 + 8 + 12 + 2 + 8 + 1000 = 1038 bytes; these 22 complete the
// 1060-byte slot.
constexpr std::size_t kFillerBytes = 22;

// The order of the calls is the file format: moving one makes existing files unreadable.
template <class Io, class Record>
void transfer(Io& io, Record& r) {
    io.field(r.TimeStamp);
    io.field(r.CenterFreq);
    io.field(r.Span);
    io.field(r.RefLevel);
    io.field(r.RBW);
    io.field(r.Points);
    io.skip(kFillerBytes);
}

}  // namespace

RecordSlot encodeTraceRecord(const TraceRecord& record) {
    RecordSlot slot {};
    SlotWriter writer(slot);
    transfer(writer, record);
    return slot;
}

TraceRecord decodeTraceRecord(std::span<const std::uint8_t> bytes) {
    TraceRecord record;
    SlotReader reader(bytes);
    transfer(reader, record);
    return record;
}

MeasureSetting measureOf(const TraceRecord& record) {
    return {CenterSetting::general(record.CenterFreq), SpanSetting::fromText(record.Span.trimmed()),
            RefLevelSetting::fromText(std::to_string(record.RefLevel)), RbwSetting::fromText(record.RBW.trimmed())};
}

}  // namespace rva::panel
