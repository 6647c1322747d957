// Any bytes as an operation state file: the reader must never crash, and a
// record it reads must write back to the same settings.
#include "state_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rva::panel;
    const SettingsRecord settings = decodeSettingsRecord(data, size);
    const StateRecord written = encodeSettingsRecord(settings);
    const SettingsRecord again = decodeSettingsRecord(written.data(), written.size());
    // Floats are taken bit for bit, so a NaN does not compare equal to
    // itself: compare the bytes instead.
    if (encodeSettingsRecord(again) != written) std::abort();
    return 0;
}
