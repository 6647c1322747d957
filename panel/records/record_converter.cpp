#include "record_converter.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rva::panel {

namespace {

// Output gathers to this size before it is written; the room kept behind
// a chunk holds the line that crosses it without growing the buffer.
constexpr std::size_t kWriteChunk = 1 << 20;
constexpr std::size_t kLineRoom = 16 << 10;

// The file at `path`, by device and inode: the same file whatever path,
// hard link or symbolic link leads to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

}  // namespace

RecordConversion::RecordConversion(const std::string& source, const std::string& target, ExportFormat format)
    : reader_(source),
      source_(source),
      target_(target),
      format_(exportFormat(format)) {
    if (!reader_.ok()) {
        error_ = reader_.error();
        return;
    }
    // The source as opened: the file that must not be overwritten, however
    // the target names it.
    FileIdentity sourceId;
    {
        const OpenedFile opened = openRegularFile(source);
        struct stat info {};
        if (opened.fd.get() < 0) {
            error_ = opened.error;
            return;
        }
        if (::fstat(opened.fd.get(), &info) != 0) {
            error_ = describeFileError(source, errno);
            return;
        }
        sourceId = identityOf(info);
    }
    const auto sameAsSource = [&](const std::string& name) {
        return name + ": the same file as the source " + source + "; choose another target";
    };

    if (target == "-") {
        // Standard output redirected into the source (">> run.spf") would
        // write into the file being read.
        struct stat info {};
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) && identityOf(info) == sourceId) {
            error_ = sameAsSource("standard output");
            return;
        }
        fd_ = STDOUT_FILENO;
    } else {
        // What stands at the target is looked at by name only (stat never
        // blocks, where opening a FIFO for writing waits for a reader). A
        // symbolic link counts as the file it leads to; the rename replaces
        // the link itself.
        mode_t mode = 0666;
        bool replacing = false;
        struct stat info {};
        if (::stat(target.c_str(), &info) == 0) {
            if (identityOf(info) == sourceId) {
                error_ = sameAsSource(target);
                return;
            }
            if (S_ISDIR(info.st_mode)) {
                error_ = describeFileError(target, EISDIR);
                return;
            }
            if (!S_ISREG(info.st_mode)) {
                error_ = describeNotRegularFile(target);
                return;
            }
            mode = info.st_mode & 07777;
            replacing = true;
        } else if (errno != ENOENT) {
            error_ = describeFileError(target, errno);
            return;
        }
        if (!temp_.create(target, mode)) {
            error_ = describeFileError(target, errno);
            return;
        }
        // open() applied the umask; a replaced file keeps its own bits.
        if (replacing && ::fchmod(temp_.fd(), mode) != 0) {
            error_ = describeFileError(target, errno);
            temp_.discard();
            return;
        }
        fd_ = temp_.fd();
    }
    out_.reserve(kWriteChunk + kLineRoom);
    format_.appendHeader(out_);
}

RecordConversion::~RecordConversion() = default;

bool RecordConversion::flush() {
    if (!writeAll(fd_, reinterpret_cast<const std::uint8_t*>(out_.data()), out_.size())) {
        error_ = describeFileError(target_ == "-" ? "standard output" : target_, errno);
        return false;
    }
    out_.clear();
    return true;
}

bool RecordConversion::step(std::size_t records) {
    if (!ok() || finished_ || endedAtNotInUse_ || done_ >= total()) return false;
    const auto got = reader_.readSlots(done_, records, slots_);
    if (!got) {
        error_ = reader_.error();
        return false;
    }
    // The first record not in use ends the records, before a file that
    // became shorter meanwhile is one.
    const std::size_t inUse = slotsInUse(slots_);
    const std::uint64_t wanted = std::min<std::uint64_t>(records, total() - done_);
    if (inUse == *got && *got < wanted) {
        error_ = source_ + ": the file became shorter while it was converted: " + std::to_string(done_ + *got) +
                 " of " + std::to_string(total()) + " records were read";
        return false;
    }
    if (inUse < *got) endedAtNotInUse_ = true;
    for (std::size_t k = 0; k < inUse; ++k) {
        const TraceRecord record = decodeTraceRecord(std::span(slots_).subspan(k * kRecordSlotBytes, kRecordSlotBytes));
        replacedTexts_ += format_.appendRecord(out_, record);
        // Past a chunk, the text goes out.
        if (out_.size() >= kWriteChunk && !flush()) return false;
    }
    done_ += inUse;
    return !endedAtNotInUse_ && done_ < total();
}

std::string RecordConversion::finish() {
    if (finished_) return error_;
    finished_ = true;
    if (ok() && done_ < total() && !endedAtNotInUse_) {
        error_ = source_ + ": the conversion stopped after " + std::to_string(done_) + " of " +
                 std::to_string(total()) + " records";
    }
    if (ok() && !out_.empty()) flush();
    // On disk before it takes the old file's place, so that a crash leaves
    // the one or the other, never a torn text.
    if (ok() && temp_.fd() >= 0 && !temp_.place(TemporaryFile::Placing::Replace))
        error_ = describeFileError(target_, errno);
    temp_.discard();
    return error_;
}

std::string describeRecordsEnd(const std::string& source, std::uint64_t converted, std::uint64_t total) {
    const std::string first = std::to_string(converted + 1);
    std::string text =
        source + ": record " + first + " is empty (its centre frequency is not above 0), where the records end; ";
    if (converted + 1 >= total) return text + "record " + first + " was not converted.";
    return text + "records " + first + " to " + std::to_string(total) + " were not converted.";
}

}  // namespace rva::panel
