#include "record_converter.h"

#include "screen_conversions.h"
#include "sweep.h"
#include "text_rules.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

// The record's line at p (room for kMaxLineBytes); returns the end.
char* putRecordLine(char* p, const TraceRecord& record) {
    p = putText(p, formatRecordDate(record.TimeStamp));
    *p++ = ',';
    p = putText(p, formatGeneral(record.CenterFreq));
    *p++ = ',';
    p = putText(p, trimBlanks(record.RBW.padded()));
    *p++ = ',';
    p = putInt16(p, record.RefLevel);
    *p++ = ',';
    p = putText(p, trimBlanks(record.Span.padded()));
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

void appendRecordLine(std::string& out, const TraceRecord& record) {
    char line[kMaxLineBytes];
    const char* end = putRecordLine(line, record);
    out.append(line, static_cast<std::size_t>(end - line));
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

void appendLevelsLine(std::string& out, const TraceRecord& record, LevelUnit unit) {
    appendRecordHead(out, record);
    const ScreenTexts texts {formatGeneral(record.CenterFreq), record.Span.trimmed(), record.RBW.trimmed(),
                             std::to_string(record.RefLevel)};
    out += ',';
    appendShortest(out, ConvertNthPointToMHz(0, texts));
    out += ',';
    appendShortest(out, mhzPerPoint(texts));
    out += ',';
    out += texts.rbw;
    out += ',';
    appendInt(out, record.RefLevel);
    out += ',';
    out += texts.span;
    const double offset = unit == LevelUnit::Dbm ? 0 : kDbuOffset;
    for (int n = 0; n <= kLastShownPoint; ++n) {
        out += ',';
        appendShortest(out, countToDbm(record.Points[static_cast<std::size_t>(n)], record.RefLevel) + offset);
    }
    out += "\r\n";
}

RecordConversion::RecordConversion(const std::string& source, const std::string& target, Format format)
    : reader_(source), target_(target), format_(format) {
    if (!reader_.ok()) {
        error_ = reader_.error();
        return;
    }
    if (target == "-") {
        fd_ = STDOUT_FILENO;
    } else {
        file_ = Fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file_.get() < 0) {
            error_ = describeFileError(target, errno);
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

bool RecordConversion::flush() {
    if (!writeAll(fd_, reinterpret_cast<const std::uint8_t*>(out_.data()), used_)) {
        error_ = describeFileError(target_ == "-" ? "standard output" : target_, errno);
        return false;
    }
    used_ = 0;
    return true;
}

bool RecordConversion::step(std::size_t records) {
    if (!ok() || done_ >= total()) return false;
    const auto got = reader_.readSlots(done_, records, slots_);
    if (!got) {
        error_ = reader_.error();
        return false;
    }
    if (*got == 0) return false;
    TraceRecord record;
    std::string levels;
    for (std::size_t k = 0; k < *got; ++k) {
        record = decodeTraceRecord(std::span(slots_).subspan(k * kRecordSlotBytes, kRecordSlotBytes));
        if (format_ == Format::Lines) {
            used_ = static_cast<std::size_t>(putRecordLine(out_.data() + used_, record) - out_.data());
        } else {
            levels.clear();
            appendLevelsLine(levels, record, format_ == Format::LevelsDbm ? LevelUnit::Dbm : LevelUnit::Dbu);
            if (out_.size() - used_ < levels.size()) out_.resize(used_ + levels.size());
            used_ = static_cast<std::size_t>(putText(out_.data() + used_, levels) - out_.data());
        }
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
    if (!ok()) return error_;
    if (used_ != 0 && !flush()) return error_;
    if (file_.get() >= 0 && !file_.close()) error_ = describeFileError(target_, errno);
    return error_;
}

}  // namespace rva::panel
