// Any bytes as a trace record file: a slot of any size decodes without
// reading outside it and writes back to the same slot; the file reader
// counts the whole slots and the tail the length gives, and reads every
// slot as its bytes are.
#include "fuzz_memory_file.h"
#include "record_file.h"
#include "trace_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

using namespace rva::panel;

// A decoded record written and read again gives the same slot (compared as
// bytes: a NaN in a record is not equal to itself).
RecordSlot roundTrip(std::span<const std::uint8_t> bytes) {
    const RecordSlot slot = encodeTraceRecord(decodeTraceRecord(bytes));
    if (encodeTraceRecord(decodeTraceRecord(slot)) != slot) std::abort();
    return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    // The whole input as one slot, however long or short.
    roundTrip(input);

    const std::size_t whole = size / kRecordSlotBytes;
    std::vector<RecordSlot> slots;
    for (std::size_t k = 0; k < whole; ++k)
        slots.push_back(roundTrip(input.subspan(k * kRecordSlotBytes, kRecordSlotBytes)));

    static rva::fuzz::MemoryFile file("fuzz.spf");
    file.fill(data, size);
    RecordFileReader reader(file.path());
    if (!reader.ok() || reader.records() != whole || reader.tailBytes() != size % kRecordSlotBytes) std::abort();
    std::vector<std::uint8_t> raw;
    const auto got = reader.readSlots(0, whole + 1, raw);
    if (!got || *got != whole || raw.size() != whole * kRecordSlotBytes) std::abort();
    if (whole != 0 && std::memcmp(raw.data(), data, raw.size()) != 0) std::abort();
    std::vector<TraceRecord> records;
    for (std::uint64_t first = 0; first < whole; first += 2) {
        const auto two = reader.read(first, 2, records);
        if (!two || *two != std::min<std::uint64_t>(2, whole - first)) std::abort();
        for (std::size_t k = 0; k < *two; ++k)
            if (encodeTraceRecord(records[k]) != slots[first + k]) std::abort();
    }

    const RecordLoadResult loaded = loadRecordFile(file.path());
    if (loaded.status != RecordLoadStatus::Loaded || loaded.records.size() != whole ||
        loaded.tailBytes != size % kRecordSlotBytes)
        std::abort();
    for (std::size_t k = 0; k < whole; ++k)
        if (encodeTraceRecord(loaded.records[k]) != slots[k]) std::abort();
    return 0;
}
