#include "record_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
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
    // With no answer from sysconf the limit is the largest number there is, so loadRecordFile then
    // relies on its bad_alloc handler alone.
    if (pages <= 0 || pageBytes <= 0) return std::numeric_limits<std::uint64_t>::max();
    const auto physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
    // Divided by the size of a decoded record, not of a slot in the file, because the decoded form
    // is what fills the memory.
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
    // For example, with slots of 1060 bytes a file of 2650 bytes has 2 records and a tail of 530
    // bytes. Both numbers stay as they were at opening, even if the file changes later.
    records_ = size / kRecordSlotBytes;
    tailBytes_ = size % kRecordSlotBytes;
    // Set last, since ok() looks at nothing but fd_: a reader that is ok has valid counts too.
    fd_ = std::move(opened.fd);
}

std::optional<std::size_t> RecordFileReader::readSlots(std::uint64_t first, std::size_t count,
                                                       std::vector<std::uint8_t>& slots) {
    slots.clear();
    // Asking past the end is no error: it gives 0 and empty `slots`, whereas std::nullopt is kept
    // for a failed read.
    if (!ok() || first >= records_) return 0;
    // The check above keeps `first` below records_, so the subtraction cannot wrap. With 2500
    // records, first 2048 and count 1024 this wants 452.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, records_ - first));
    slots.resize(wanted * kRecordSlotBytes);
    const auto got = readAt(fd_.get(), slots.data(), slots.size(), static_cast<off_t>(first * kRecordSlotBytes));
    if (!got) {
        // Taken before anything else can change errno. fd_ stays open, so ok() remains true after
        // a read error and callers must go by the std::nullopt.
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
    // The raw slots go into the member buffer_, whose capacity serves again for the next block.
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
    // Checked before any record is read or memory reserved, as the count comes from the file's
    // length alone.
    if (reader.records() > maxRecords) {
        result.status = RecordLoadStatus::TooLarge;
        result.error =
            path + ": " + std::to_string(reader.records()) + " records are more than the memory of this machine holds";
        return result;
    }
    // The limit only estimates what fits; the reservation can still fail, and that is reported the
    // same way. Reserving the full count here also keeps the inserts below from reallocating.
    try {
        result.records.reserve(static_cast<std::size_t>(reader.records()));
    } catch (const std::bad_alloc&) {
        result.status = RecordLoadStatus::TooLarge;
        result.error =
            path + ": " + std::to_string(reader.records()) + " records are more than the memory of this machine holds";
        return result;
    }
    std::vector<TraceRecord> block;
    // 2500 records take three reads, of 1024, 1024 and 452.
    for (std::uint64_t first = 0; first < reader.records(); first += kRecordsPerRead) {
        const auto got = reader.read(first, kRecordsPerRead, block);
        if (!got) {
            // Blocks read before the error are dropped, so an Unreadable result never carries part
            // of a file.
            result.records.clear();
            result.status = RecordLoadStatus::Unreadable;
            result.error = reader.error();
            return result;
        }
        result.records.insert(result.records.end(), block.begin(), block.end());
        // A short block is either the last one or a sign that the file shrank. Both end the loop
        // as Loaded, so the result may hold fewer records than the reader counted.
        if (*got < kRecordsPerRead) break;
    }
    result.status = RecordLoadStatus::Loaded;
    result.tailBytes = reader.tailBytes();
    return result;
}

// Counts the leading run only: if records 0, 1 and 3 are in use but 2 is not, the result is 2.
std::size_t recordsInUse(std::span<const TraceRecord> records) {
    std::size_t n = 0;
    while (n < records.size() && records[n].inUse()) ++n;
    return n;
}

std::size_t slotsInUse(std::span<const std::uint8_t> slots) {
    const std::size_t whole = slots.size() / kRecordSlotBytes;
    std::size_t n = 0;
    // The centre alone decides: the slot's first 16 bytes (the time stamp
    // and the centre) are decoded, not its points.
    while (n < whole && decodeTraceRecord(slots.subspan(n * kRecordSlotBytes, 16)).inUse()) ++n;
    return n;
}

std::vector<std::uint8_t> encodeRecordsInUse(std::span<const TraceRecord> records) {
    const std::size_t n = recordsInUse(records);
    std::vector<std::uint8_t> contents;
    contents.reserve(n * kRecordSlotBytes);
    for (std::size_t k = 0; k < n; ++k) {
        const RecordSlot slot = encodeTraceRecord(records[k]);
        contents.insert(contents.end(), slot.begin(), slot.end());
    }
    return contents;
}

// The complete contents are built in memory before the file is replaced; copyRecordFile does the
// same job block by block for records that are in a file already.
std::string saveRecordFile(const std::string& path, std::span<const TraceRecord> records) {
    return replaceFile(path, encodeRecordsInUse(records), OldTail::Drop);
}

RecordingFile::RecordingFile(const std::string& path, Opening opening) : path_(path) {
    // O_NONBLOCK: a FIFO at the path is refused at once instead of holding
    // the writer until a reader comes; it changes nothing for a file.
    const int flags =
        opening == Opening::CreateNew ? O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW : O_RDWR | O_CREAT | O_TRUNC;
    Fd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd.get() < 0) {
        error_ = describeFileError(path, errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error_ = describeFileError(path, errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ = describeNotRegularFile(path);
        return;
    }
    fd_ = std::move(fd);
    created_ = opening == Opening::CreateNew;
}

RecordingFile::Appended RecordingFile::write(std::span<const std::uint8_t> slots, std::uint64_t first) {
    Appended result;
    if (!ok()) {
        // A default-constructed object has no file and no error text either, hence the EBADF.
        result.error = error_.empty() ? describeFileError(path_, EBADF) : error_;
        return result;
    }
    // The records go where the path leads only while it leads to this
    // file: a link or another file put there meanwhile gets nothing.
    struct stat named {};
    struct stat own {};
    if (::stat(path_.c_str(), &named) != 0) {
        result.error = describeFileError(path_, errno);
        return result;
    }
    if (::fstat(fd_.get(), &own) != 0) {
        result.error = describeFileError(path_, errno);
        return result;
    }
    // Device and inode number together identify a file. stat follows links, so a path that is a
    // link to this same file, as Replace permits, still matches.
    if (named.st_dev != own.st_dev || named.st_ino != own.st_ino) {
        result.error = path_ + ": another file took the recording's place";
        return result;
    }
    const std::size_t count = slots.size() / kRecordSlotBytes;
    int error = 0;
    std::size_t whole = 0;
    // One write per slot: a kill can cut the file only between records.
    for (; whole < count && error == 0; ++whole) {
        const auto offset = static_cast<off_t>((first + whole) * kRecordSlotBytes);
        const std::uint8_t* slot = slots.data() + whole * kRecordSlotBytes;
        std::size_t done = 0;
        // pwrite may take only part of the slot, so `done` moves on until all of it is out.
        while (done < kRecordSlotBytes) {
            const ssize_t n =
                ::pwrite(fd_.get(), slot + done, kRecordSlotBytes - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A return of 0 sets no errno, so it is reported as a full disk; without a code
                // here the loop would go on for ever.
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // Leaves before ++whole, so `whole` counts complete slots only. If the third slot of a
        // batch at first = 10 fails, `whole` is 2 and the file is cut to 12 records.
        if (error != 0) break;
    }
    if (error != 0) {
        // A slot that did not go out whole is taken back, so that the file
        // ends with the last whole record.
        [[maybe_unused]] const int ignored =
            ::ftruncate(fd_.get(), static_cast<off_t>((first + whole) * kRecordSlotBytes));
    }
    // Also done after a failed write, to make the slots before it durable. If the flush fails,
    // `records` stays 0, and an earlier write error is the one reported.
    if (!syncToDisk(fd_.get())) {
        result.error = describeFileError(path_, error != 0 ? error : errno);
        return result;
    }
    result.records = whole;
    if (error != 0) result.error = describeFileError(path_, error);
    return result;
}

// Close-on-exec belongs to the single descriptor and not to the open file, so the duplicate needs
// it set anew.
Fd RecordingFile::duplicate() const { return Fd(ok() ? ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0) : -1); }

bool RecordingFile::removeIfEmpty() {
    if (!ok() || !created_) return false;
    struct stat own {};
    struct stat named {};
    const bool ours = ::fstat(fd_.get(), &own) == 0 && own.st_size == 0 && ::lstat(path_.c_str(), &named) == 0 &&
                      named.st_dev == own.st_dev && named.st_ino == own.st_ino;
    fd_.reset();
    if (!ours || ::unlink(path_.c_str()) != 0) return false;
    syncFolderOf(path_);
    return true;
}

std::string RecordAppender::append(const TraceRecord& record, std::uint64_t index) {
    if (index == 0 || !file_.ok()) {
        // The first record starts the file afresh; later ones need the
        // file that the first one made.
        if (index != 0) return file_.error().empty() ? describeFileError(path_, EBADF) : file_.error();
        // Index 0 comes here even while a file is open, so one appender can begin a recording
        // again.
        file_ = RecordingFile(path_, RecordingFile::Opening::Replace);
        if (!file_.ok()) return file_.error();
    }
    const RecordSlot slot = encodeTraceRecord(record);
    // The slot goes to the place its index gives, whatever the file's length, so indexes must
    // follow one another: a skipped one would leave a hole of zero bytes.
    return file_.write(slot, index).error;
}

namespace {

// copyRecordFile, with `stillSame` asked once the records are in the new
// file and before it takes the name: "" lets the copy go on, anything else
// gives it up and is what it returns.
std::string copyRecords(int source, const std::string& path,
                        const std::function<bool(std::uint64_t, std::uint64_t)>& progress,
                        const std::function<std::string()>& stillSame) {
    struct stat info {};
    if (::fstat(source, &info) != 0) return describeFileError(path, errno);
    const std::uint64_t total = static_cast<std::uint64_t>(info.st_size) / kRecordSlotBytes;
    std::vector<std::uint8_t> block(kRecordsPerRead * kRecordSlotBytes);
    std::string givenUp;
    const std::string error = replaceFileWith(path, [&](int fd, int) {
        std::uint64_t copied = 0;
        while (copied < total) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerRead, total - copied));
            const auto got =
                readAt(source, block.data(), wanted * kRecordSlotBytes, static_cast<off_t>(copied * kRecordSlotBytes));
            if (!got) return errno;
            // Whole slots up to the first record not in use: a file that
            // shrank meanwhile, or a slot never filled, ends the records.
            const std::size_t whole = slotsInUse(std::span(block).first(*got));
            if (!writeAll(fd, block.data(), whole * kRecordSlotBytes)) return errno;
            copied += whole;
            if (progress && !progress(copied, total)) return ECANCELED;
            if (whole < wanted) break;
        }
        if (stillSame) givenUp = stillSame();
        return givenUp.empty() ? 0 : ESTALE;
    });
    return givenUp.empty() ? error : givenUp;
}

}  // namespace

std::string copyRecordFile(int source, const std::string& path,
                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    return copyRecords(source, path, progress, {});
}

std::string heldFileChange(const HeldRecordFile& held, std::uint64_t* recordsNow) {
    struct stat own {};
    if (::fstat(held.fd, &own) != 0) return describeFileError(held.path, errno);
    const auto records = static_cast<std::uint64_t>(own.st_size) / kRecordSlotBytes;
    if (recordsNow != nullptr) *recordsNow = records;
    const std::string changed = held.path + " changed on disk";
    if (records < held.records) return changed;
    // The name given to another file: written anew beside it and renamed,
    // or removed and made again.
    struct stat named {};
    if (::stat(held.path.c_str(), &named) == 0 && (named.st_dev != own.st_dev || named.st_ino != own.st_ino))
        return changed;
    return {};
}

HeldRecordRead readHeldRecord(const HeldRecordFile& held, std::uint64_t index) {
    HeldRecordRead result;
    result.problem = heldFileChange(held, &result.records);
    if (!result.problem.empty() || index >= result.records) return result;
    RecordSlot slot {};
    const auto got = readAt(held.fd, slot.data(), slot.size(), static_cast<off_t>(index * kRecordSlotBytes));
    if (!got) {
        result.problem = describeFileError(held.path, errno);
        return result;
    }
    // Cut short since it was asked: the next read finds the file shrunk.
    if (*got == slot.size()) result.record = decodeTraceRecord(slot);
    return result;
}

std::string copyRecordFile(const HeldRecordFile& source, const std::string& path,
                           const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
    if (std::string change = heldFileChange(source); !change.empty()) return change;
    return copyRecords(source.fd, path, progress, [&source] { return heldFileChange(source); });
}

namespace {

// The generation of the records a store holds, one counter for all
// stores: two stores never hold the same generation.
std::atomic<std::uint64_t> lastGeneration {0};

// The records kept of a file: the one playback shows and the next.
constexpr std::size_t kKeptRecords = 2;

}  // namespace

void RecordStore::takeNewGeneration() {
    generation_ = ++lastGeneration;
    kept_.clear();
    known_ = 0;
}

RecordStore& RecordStore::operator=(std::vector<TraceRecord> records) {
    memory_ = std::move(records);
    file_.reset();
    path_.clear();
    takeNewGeneration();
    return *this;
}

void RecordStore::assign(std::size_t count) { *this = std::vector<TraceRecord>(count); }

void RecordStore::useFile(Fd fd, std::string path) {
    memory_.clear();
    memory_.shrink_to_fit();
    file_ = std::move(fd);
    path_ = std::move(path);
    takeNewGeneration();
    struct stat info {};
    if (::fstat(file_.get(), &info) == 0) known_ = static_cast<std::uint64_t>(info.st_size) / kRecordSlotBytes;
}

std::size_t RecordStore::size() const {
    if (!inFile()) return memory_.size();
    struct stat info {};
    // A file that cannot be asked counts as empty.
    if (::fstat(file_.get(), &info) != 0) return 0;
    return static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size) / kRecordSlotBytes);
}

const TraceRecord RecordStore::operator[](std::size_t i) const {
    if (!inFile()) return i < memory_.size() ? memory_[i] : TraceRecord {};
    // Read each time it is asked for: the file may have grown or shrunk
    // meanwhile, and a record is one read from the page cache.
    RecordSlot slot {};
    const auto got = readAt(file_.get(), slot.data(), slot.size(), static_cast<off_t>(i * kRecordSlotBytes));
    // A slot the file no longer holds whole reads as a record not in use.
    return got && *got == slot.size() ? decodeTraceRecord(slot) : TraceRecord {};
}

// at() throws std::out_of_range for a bad index, and for every index in file mode, where memory_
// is empty. The reference lasts until the records are replaced.
TraceRecord& RecordStore::slot(std::size_t i) { return memory_.at(i); }

void RecordStore::keep(std::size_t i, const TraceRecord& record) {
    std::erase_if(kept_, [i](const auto& kept) { return kept.first == i; });
    kept_.emplace_back(i, record);
    if (kept_.size() > kKeptRecords) kept_.erase(kept_.begin());
}

std::optional<TraceRecord> RecordStore::atHand(std::size_t i) const {
    if (!inFile()) return i < memory_.size() ? std::optional(memory_[i]) : std::nullopt;
    for (const auto& [index, record] : kept_)
        if (index == i) return record;
    return std::nullopt;
}

RecordOpenResult openRecordFile(const std::string& path) {
    RecordOpenResult result;
    OpenedFile opened = openRegularFile(path);
    if (opened.fd.get() < 0) {
        result.status = opened.missing ? RecordLoadStatus::NotFound : RecordLoadStatus::Unreadable;
        result.error = opened.error;
        return result;
    }
    struct stat info {};
    if (::fstat(opened.fd.get(), &info) != 0) {
        result.status = RecordLoadStatus::Unreadable;
        result.error = describeFileError(path, errno);
        return result;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    result.status = RecordLoadStatus::Loaded;
    // The descriptor passes to the caller, who can hand it to RecordStore::useFile.
    result.fd = std::move(opened.fd);
    result.records = size / kRecordSlotBytes;
    result.tailBytes = size % kRecordSlotBytes;
    return result;
}

}  // namespace rva::panel
