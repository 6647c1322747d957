// Any bytes as trace records, converted: every record gives one line of
// exactly 505 fields (7 + 499 with --levels) ended by one CR LF, whatever
// its texts and numbers, and no text field begins a spreadsheet formula.
// The line functions see every whole slot and the input as one slot; the
// whole conversion reads an input of a record or more as a file and writes
// to standard output, which is a memory file here.
#include "fuzz_memory_file.h"
#include "record_converter.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace rva::panel;

// Field `index` (0-based) of a line without its CR LF.
std::string_view field(std::string_view line, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < index; ++k) start = line.find(',', start) + 1;
    return line.substr(start, line.find(',', start) - start);
}

// One CR LF ended line with `fields` fields, its text fields (the RBW at
// `rbw`, the span at `span`) harmless.
void checkLine(std::string_view line, std::size_t fields, std::size_t rbw, std::size_t span) {
    if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") std::abort();
    line.remove_suffix(2);
    std::size_t commas = 0;
    for (const char c : line) {
        if (c == '\r' || c == '\n') std::abort();
        commas += c == ',';
    }
    if (commas + 1 != fields) std::abort();
    for (const std::size_t index : {rbw, span}) {
        const std::string_view text = field(line, index);
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"') std::abort();
        if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) std::abort();
    }
}

void checkRecord(std::span<const std::uint8_t> slot) {
    const TraceRecord record = decodeTraceRecord(slot);
    for (const ExportFormatInfo& format : exportFormats()) {
        const bool levels = format.levelUnit.has_value();
        std::string line;
        format.appendRecord(line, record);
        checkLine(line, levels ? 7 + 499 : 505, levels ? 4 : 2, levels ? 6 : 4);
    }
}

// The lines a whole conversion of `size` bytes wrote to `out`: one per
// whole slot up to the first record not in use, which ends the records,
// and the header first for levels.
void checkConversion(const rva::fuzz::MemoryFile& source, const rva::fuzz::MemoryFile& out, const std::uint8_t* data,
                     std::size_t size, ExportFormat format) {
    if (::ftruncate(STDOUT_FILENO, 0) != 0 || ::lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) std::abort();
    const std::size_t records = slotsInUse(std::span(data, size / kRecordSlotBytes * kRecordSlotBytes));
    {
        RecordConversion conversion(source.path(), "-", format);
        if (!conversion.ok()) std::abort();
        while (conversion.step(3)) {
        }
        if (!conversion.finish().empty() || conversion.done() != records) std::abort();
    }
    const off_t length = ::lseek(STDOUT_FILENO, 0, SEEK_END);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (::pread(out.fd(), text.data(), text.size(), 0) != length) std::abort();
    const bool levels = exportFormat(format).levelUnit.has_value();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) std::abort();
        const std::string_view line = std::string_view(text).substr(start, end + 2 - start);
        if (levels && lines == 0) {
            if (line.rfind("time,center_MHz,", 0) != 0) std::abort();
        } else {
            checkLine(line, levels ? 7 + 499 : 505, levels ? 4 : 2, levels ? 6 : 4);
        }
        start = end + 2;
    }
    if (lines != records + (levels ? 1 : 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    checkRecord(input);
    for (std::size_t at = 0; at + kRecordSlotBytes <= size; at += kRecordSlotBytes)
        checkRecord(input.subspan(at, kRecordSlotBytes));

    static rva::fuzz::MemoryFile source("fuzz.spf");
    // Standard output goes to a memory file for good: libFuzzer writes to
    // standard error only.
    static rva::fuzz::MemoryFile out("fuzz.txt");
    static const bool redirected = ::dup2(out.fd(), STDOUT_FILENO) == STDOUT_FILENO;
    if (!redirected) std::abort();
    // The whole conversion costs a fresh megabyte of buffer: only for an
    // input with a record in it, in one of the two formats (the last byte
    // chooses).
    if (size < kRecordSlotBytes) return 0;
    source.fill(data, size);
    checkConversion(source, out, data, size, data[size - 1] & 1 ? ExportFormat::LevelsDbu : ExportFormat::Lines);
    return 0;
}
