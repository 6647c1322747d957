#include "limit_file.h"

#include "file_io.h"
#include "fixed_slot_codec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace rva::panel {

namespace {

// The record table, walked once to write and once to read.
template <class Io, class Point>
void transfer(Io& io, Point& p) {
    io.field(p.Freq);
    io.field(p.Level);
}

constexpr std::size_t kMaxLimitBytes = kMaxLimitPoints * kLimitRecordBytes;

// The file grows in steps, so a small file costs no more than its size
// while the bound still limits a large one.
constexpr std::size_t kReadChunkBytes = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> encodeLimitFile(std::span<const LimitPoint> points) {
    std::vector<std::uint8_t> bytes(points.size() * kLimitRecordBytes, 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        SlotWriter writer {std::span(bytes).subspan(k * kLimitRecordBytes, kLimitRecordBytes)};
        transfer(writer, points[k]);
    }
    return bytes;
}

std::vector<LimitPoint> decodeLimitFile(std::span<const std::uint8_t> bytes) {
    std::vector<LimitPoint> points(bytes.size() / kLimitRecordBytes);
    for (std::size_t k = 0; k < points.size(); ++k) {
        SlotReader reader(bytes.subspan(k * kLimitRecordBytes, kLimitRecordBytes));
        transfer(reader, points[k]);
    }
    return points;
}

LimitReadResult readLimitFile(const std::string& path) {
    LimitReadResult result;
    const OpenedFile file = openRegularFile(path);
    if (file.fd.get() < 0) {
        result.status = file.missing ? LimitReadStatus::NotFound : LimitReadStatus::Unreadable;
        result.error = file.error;
        return result;
    }
    const auto unreadable = [&](int error) {
        result.status = LimitReadStatus::Unreadable;
        result.error = describeFileError(path, error);
        return result;
    };

    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        const std::size_t wanted = std::min(kReadChunkBytes, kMaxLimitBytes - at);
        if (wanted == 0) break;
        bytes.resize(at + wanted);
        const auto n = readAt(file.fd.get(), bytes.data() + at, wanted, static_cast<off_t>(at));
        if (!n) return unreadable(errno);
        bytes.resize(at + *n);
        if (*n < wanted) break;  // the end of the file
    }
    result.status = LimitReadStatus::Read;
    if (bytes.size() == kMaxLimitBytes) {
        // Only a whole record beyond the bound is a point left out.
        std::array<std::uint8_t, kLimitRecordBytes> next {};
        const auto n = readAt(file.fd.get(), next.data(), next.size(), static_cast<off_t>(kMaxLimitBytes));
        if (!n) return unreadable(errno);
        if (*n == next.size()) result.status = LimitReadStatus::Cut;
    }
    result.points = decodeLimitFile(bytes);
    return result;
}

std::vector<std::string> listLimitNames(const std::string& workingFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entry(workingFolder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        if (file.size() <= kLimitFileExtension.size() || file.front() == '.' || !file.ends_with(kLimitFileExtension))
            continue;
        // Follows a link, so a link to a limit file counts as one.
        std::error_code statError;
        if (!entry->is_regular_file(statError)) continue;
        names.push_back(file.substr(0, file.size() - kLimitFileExtension.size()));
    }
    // std::string compares its characters as unsigned bytes.
    std::sort(names.begin(), names.end());
    return names;
}

LimitWriteResult writeLimitFile(const std::string& path, std::span<const LimitPoint> points) {
    LimitWriteResult result;
    result.error = replaceFile(path, encodeLimitFile(points), OldTail::Drop);
    result.ok = result.error.empty();
    return result;
}

}  // namespace rva::panel
