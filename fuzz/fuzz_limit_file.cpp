// Any bytes as a limit file: one point per whole 16-byte record, each taken
// bit for bit, the tail dropped; the file reader gives the same points.
#include "fuzz_memory_file.h"
#include "limit_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rva::panel;
    const std::size_t whole = size / kLimitRecordBytes;
    const std::vector<LimitPoint> points = decodeLimitFile(std::span(data, size));
    if (points.size() != whole) std::abort();
    // Written again, the points are the input's whole records byte for byte.
    const std::vector<std::uint8_t> written = encodeLimitFile(points);
    if (written.size() != whole * kLimitRecordBytes) std::abort();
    if (whole != 0 && std::memcmp(written.data(), data, written.size()) != 0) std::abort();

    static rva::fuzz::MemoryFile file("fuzz.lim");
    file.fill(data, size);
    const LimitReadResult read = readLimitFile(file.path());
    if (read.status != LimitReadStatus::Read || !read.error.empty()) std::abort();
    if (encodeLimitFile(read.points) != written) std::abort();
    return 0;
}
