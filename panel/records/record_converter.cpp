#include "record_converter.h"

#include "screen_conversions.h"
#include "sweep.h"
#include "text_rules.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rva::panel {

namespace {

// Output gathers to this size before it is written.
constexpr std::size_t kWriteChunk = 1 << 20;
// The longest line of a record: the date (19), the centre (up to 24), the
// RBW (8), the reference level (6), the span (12), 500 points of up to 6
// characters, the commas and CR LF.
constexpr std::size_t kMaxLineBytes = 19 + 24 + 8 + 6 + 12 + 500 * 6 + 505 + 2;

void appendInt(std::string& out, long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendShortest(std::string& out, double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The four digits of 0..9999, for writing ten million points quickly.
struct DigitTable {
    char digits[10000][4];
    DigitTable() {
        for (int n = 0; n < 10000; ++n) {
            digits[n][0] = static_cast<char>('0' + n / 1000);
            digits[n][1] = static_cast<char>('0' + n / 100 % 10);
            digits[n][2] = static_cast<char>('0' + n / 10 % 10);
            digits[n][3] = static_cast<char>('0' + n % 10);
        }
    }
};
const DigitTable kDigitTable;

// A 16-bit integer in decimal at p; returns the end.
char* putInt16(char* p, int value) {
    if (value < 0) {
        *p++ = '-';
        value = -value;  // 32768 at most
    }
    if (value >= 10000) {
        *p++ = static_cast<char>('0' + value / 10000);
        std::memcpy(p, kDigitTable.digits[value % 10000], 4);
        return p + 4;
    }
    const char* d = kDigitTable.digits[value];
    const int skip = value >= 1000 ? 0 : value >= 100 ? 1 : value >= 10 ? 2 : 3;
    const int length = 4 - skip;
    std::memcpy(p, d + skip, static_cast<std::size_t>(length));
    return p + length;
}

char* putText(char* p, std::string_view text) {
    // An empty text may have no storage at all.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Characters that would add a field or a line, or open a quoted field.
bool breaksLine(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ',' || c == '"';
}
// First characters with which a spreadsheet takes a field for a formula
// (a leading tab or CR breaks the line anyway).
bool startsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@'; }

// A span or RBW text (trimmed) at p as a field of a line, with what would
// change the line's meaning replaced; `replaced` is set when something was.
char* putFieldText(char* p, std::string_view text, bool& replaced) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (breaksLine(c) || (k == 0 && startsFormula(c))) {
            *p++ = kTextReplacement;
            replaced = true;
        } else {
            *p++ = c;
        }
    }
    return p;
}

bool appendFieldText(std::string& out, std::string_view text) {
    bool replaced = false;
    const std::size_t at = out.size();
    out.resize(at + text.size());
    putFieldText(out.data() + at, text, replaced);
    return replaced;
}

// The record's line at p (room for kMaxLineBytes); returns the end.
char* putRecordLine(char* p, const TraceRecord& record, bool& replaced) {
    p = putText(p, formatRecordDate(record.TimeStamp));
    *p++ = ',';
    p = putText(p, formatGeneral(record.CenterFreq));
    *p++ = ',';
    p = putFieldText(p, trimBlanks(record.RBW.padded()), replaced);
    *p++ = ',';
    p = putInt16(p, record.RefLevel);
    *p++ = ',';
    p = putFieldText(p, trimBlanks(record.Span.padded()), replaced);
    for (const std::int16_t point : record.Points) {
        *p++ = ',';
        p = putInt16(p, point);
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

void appendRecordHead(std::string& out, const TraceRecord& record) {
    out += formatRecordDate(record.TimeStamp);
    out += ',';
    out += formatGeneral(record.CenterFreq);
}

}  // namespace

bool appendRecordLine(std::string& out, const TraceRecord& record) {
    char line[kMaxLineBytes];
    bool replaced = false;
    const char* end = putRecordLine(line, record, replaced);
    out.append(line, static_cast<std::size_t>(end - line));
    return replaced;
}

void appendLevelsHeader(std::string& out, LevelUnit unit) {
    const char* name = unit == LevelUnit::Dbm ? ",dBm_" : ",dBu_";
    out += "time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span";
    for (int n = 0; n <= kLastShownPoint; ++n) {
        out += name;
        appendInt(out, n);
    }
    out += "\r\n";
}

bool appendLevelsLine(std::string& out, const TraceRecord& record, LevelUnit unit) {
    appendRecordHead(out, record);
    const ScreenTexts texts {formatGeneral(record.CenterFreq), record.Span.trimmed(), record.RBW.trimmed(),
                             std::to_string(record.RefLevel)};
    out += ',';
    appendShortest(out, ConvertNthPointToMHz(0, texts));
    out += ',';
    appendShortest(out, mhzPerPoint(texts));
    out += ',';
    bool replaced = appendFieldText(out, texts.rbw);
    out += ',';
    appendInt(out, record.RefLevel);
    out += ',';
    replaced |= appendFieldText(out, texts.span);
    const double offset = unit == LevelUnit::Dbm ? 0 : kDbuOffset;
    for (int n = 0; n <= kLastShownPoint; ++n) {
        out += ',';
        appendShortest(out, countToDbm(record.Points[static_cast<std::size_t>(n)], record.RefLevel) + offset);
    }
    out += "\r\n";
    return replaced;
}

std::string describeReplacedTexts(const std::string& source, std::uint64_t records) {
    return source + ": " + std::to_string(records) + (records == 1 ? " record had" : " records had") +
           " span or RBW texts that would break a text line; those characters were replaced by \"" +
           kTextReplacement + "\".";
}

namespace {

// The file at `path`, by device and inode: the same file whatever path,
// hard link or symbolic link leads to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

}  // namespace

RecordConversion::RecordConversion(const std::string& source, const std::string& target, Format format)
    : reader_(source), source_(source), target_(target), format_(format) {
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
        file_ = Fd(createTemporary(target, mode, tempPath_));
        if (file_.get() < 0) {
            error_ = describeFileError(target, errno);
            tempPath_.clear();
            return;
        }
        // open() applied the umask; a replaced file keeps its own bits.
        if (replacing && ::fchmod(file_.get(), mode) != 0) {
            error_ = describeFileError(target, errno);
            discardTemporary();
            return;
        }
        fd_ = file_.get();
    }
    out_.resize(kWriteChunk + kMaxLineBytes);
    std::string header;
    if (format_ == Format::LevelsDbm) appendLevelsHeader(header, LevelUnit::Dbm);
    if (format_ == Format::LevelsDbu) appendLevelsHeader(header, LevelUnit::Dbu);
    used_ = static_cast<std::size_t>(putText(out_.data(), header) - out_.data());
}

RecordConversion::~RecordConversion() { discardTemporary(); }

void RecordConversion::discardTemporary() {
    file_.reset();
    if (tempPath_.empty()) return;
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool RecordConversion::flush() {
    if (!writeAll(fd_, reinterpret_cast<const std::uint8_t*>(out_.data()), used_)) {
        error_ = describeFileError(target_ == "-" ? "standard output" : target_, errno);
        return false;
    }
    used_ = 0;
    return true;
}

bool RecordConversion::step(std::size_t records) {
    if (!ok() || finished_ || done_ >= total()) return false;
    const auto got = reader_.readSlots(done_, records, slots_);
    if (!got) {
        error_ = reader_.error();
        return false;
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(records, total() - done_);
    if (*got < wanted) {
        error_ = source_ + ": the file became shorter while it was converted: " + std::to_string(done_ + *got) +
                 " of " + std::to_string(total()) + " records were read";
        return false;
    }
    TraceRecord record;
    std::string levels;
    for (std::size_t k = 0; k < *got; ++k) {
        record = decodeTraceRecord(std::span(slots_).subspan(k * kRecordSlotBytes, kRecordSlotBytes));
        bool replaced = false;
        if (format_ == Format::Lines) {
            used_ = static_cast<std::size_t>(putRecordLine(out_.data() + used_, record, replaced) - out_.data());
        } else {
            levels.clear();
            replaced = appendLevelsLine(levels, record,
                                        format_ == Format::LevelsDbm ? LevelUnit::Dbm : LevelUnit::Dbu);
            if (out_.size() - used_ < levels.size()) out_.resize(used_ + levels.size());
            used_ = static_cast<std::size_t>(putText(out_.data() + used_, levels) - out_.data());
        }
        replacedTexts_ += replaced;
        // Past a chunk, the text goes out; the room kept behind a chunk
        // holds the longest line (a line of levels grows the buffer itself).
        if (used_ >= kWriteChunk && !flush()) return false;
    }
    done_ += *got;
    return done_ < total();
}

std::string RecordConversion::finish() {
    if (finished_) return error_;
    finished_ = true;
    if (ok() && done_ < total()) {
        error_ = source_ + ": the conversion stopped after " + std::to_string(done_) + " of " +
                 std::to_string(total()) + " records";
    }
    if (ok() && used_ != 0) flush();
    if (ok() && file_.get() >= 0) {
        // On disk before it takes the old file's place, so that a crash
        // leaves the one or the other, never a torn text.
        if (!syncToDisk(file_.get()) || !file_.close() || ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
            error_ = describeFileError(target_, errno);
        } else {
            tempPath_.clear();
            syncFolderOf(target_);
        }
    }
    discardTemporary();
    return error_;
}

}  // namespace rva::panel
