#include "record_file.h"

#include <cerrno>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rva::panel {

namespace {

// Records read per system call when a file is read through.
constexpr std::size_t kRecordsPerRead = 1024;

}  // namespace

std::uint64_t recordsThatFitInMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageBytes <= 0) return std::numeric_limits<std::uint64_t>::max();
    const auto physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
    return physical / 2 / sizeof(TraceRecord);
}

RecordFileReader::RecordFileReader(const std::string& path) : path_(path) {
    OpenedFile opened = openRegularFile(path);
    if (opened.fd.get() < 0) {
        missing_ = opened.missing;
        error_ = opened.error;
        return;
    }
    struct stat info {};
    if (::fstat(opened.fd.get(), &info) != 0) {
        error_ = describeFileError(path, errno);
        return;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    records_ = size / kRecordSlotBytes;
    tailBytes_ = size % kRecordSlotBytes;
    fd_ = std::move(opened.fd);
}

std::optional<std::size_t> RecordFileReader::readSlots(std::uint64_t first, std::size_t count,
                                                       std::vector<std::uint8_t>& slots) {
    slots.clear();
    if (!ok() || first >= records_) return 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, records_ - first));
    slots.resize(wanted * kRecordSlotBytes);
    const auto got = readAt(fd_.get(), slots.data(), slots.size(), static_cast<off_t>(first * kRecordSlotBytes));
    if (!got) {
        error_ = describeFileError(path_, errno);
        slots.clear();
        return std::nullopt;
    }
    // A file that shrank meanwhile gives fewer whole slots.
    const std::size_t whole = *got / kRecordSlotBytes;
    slots.resize(whole * kRecordSlotBytes);
    return whole;
}

std::optional<std::size_t> RecordFileReader::read(std::uint64_t first, std::size_t count,
                                                  std::vector<TraceRecord>& out) {
    out.clear();
    const auto whole = readSlots(first, count, buffer_);
    if (!whole) return std::nullopt;
    out.reserve(*whole);
    for (std::size_t k = 0; k < *whole; ++k)
        out.push_back(decodeTraceRecord(std::span(buffer_).subspan(k * kRecordSlotBytes, kRecordSlotBytes)));
    return whole;
}

RecordLoadResult loadRecordFile(const std::string& path, std::uint64_t maxRecords) {
    RecordLoadResult result;
    RecordFileReader reader(path);
    if (!reader.ok()) {
        result.status = reader.missing() ? RecordLoadStatus::NotFound : RecordLoadStatus::Unreadable;
        result.error = reader.error();
        return result;
    }
    if (reader.records() > maxRecords) {
        result.status = RecordLoadStatus::TooLarge;
        result.error = path + ": " + std::to_string(reader.records()) +
                       " records are more than the memory of this machine holds";
        return result;
    }
    try {
        result.records.reserve(static_cast<std::size_t>(reader.records()));
    } catch (const std::bad_alloc&) {
        result.status = RecordLoadStatus::TooLarge;
        result.error = path + ": " + std::to_string(reader.records()) +
                       " records are more than the memory of this machine holds";
        return result;
    }
    std::vector<TraceRecord> block;
    for (std::uint64_t first = 0; first < reader.records(); first += kRecordsPerRead) {
        const auto got = reader.read(first, kRecordsPerRead, block);
        if (!got) {
            result.records.clear();
            result.status = RecordLoadStatus::Unreadable;
            result.error = reader.error();
            return result;
        }
        result.records.insert(result.records.end(), block.begin(), block.end());
        if (*got < kRecordsPerRead) break;
    }
    result.status = RecordLoadStatus::Loaded;
    result.tailBytes = reader.tailBytes();
    return result;
}

std::size_t recordsInUse(std::span<const TraceRecord> records) {
    std::size_t n = 0;
    while (n < records.size() && records[n].inUse()) ++n;
    return n;
}

std::string saveRecordFile(const std::string& path, std::span<const TraceRecord> records) {
    const std::size_t n = recordsInUse(records);
    std::vector<std::uint8_t> contents;
    contents.reserve(n * kRecordSlotBytes);
    for (std::size_t k = 0; k < n; ++k) {
        const RecordSlot slot = encodeTraceRecord(records[k]);
        contents.insert(contents.end(), slot.begin(), slot.end());
    }
    return replaceFile(path, contents, OldTail::Drop);
}

std::string RecordAppender::append(const TraceRecord& record, std::uint64_t index) {
    // The first record starts the file afresh; later ones need it to be
    // there still, or the recording would go on into a file that nobody
    // can see.
    // O_NONBLOCK: a FIFO at the path is refused at once instead of holding
    // the window until a reader comes; it changes nothing for a file.
    const int flags = (index == 0 ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
    Fd fd(::open(path_.c_str(), flags, 0666));
    if (fd.get() < 0) return describeFileError(path_, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return describeFileError(path_, errno);
    if (!S_ISREG(info.st_mode)) return describeNotRegularFile(path_);
    const RecordSlot slot = encodeTraceRecord(record);
    const auto offset = static_cast<off_t>(index * kRecordSlotBytes);
    std::size_t done = 0;
    while (done < slot.size()) {
        const ssize_t n = ::pwrite(fd.get(), slot.data() + done, slot.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A slot that did not go out whole is taken back, so that the
            // file ends with the last whole record.
            [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), offset);
            return describeFileError(path_, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd.get()) != 0) return describeFileError(path_, errno);
    if (!fd.close()) return describeFileError(path_, errno);
    return {};
}

}  // namespace rva::panel
