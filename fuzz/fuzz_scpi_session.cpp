// Any bytes as a client's lines to one session over a fake instrument: the
// first byte chooses which of the instrument's calls fail, the rest is cut
// at "\n" as the server cuts it. Every answer ends with "\n", the queue
// never holds more than its length, each entry is a code and a quoted text
// without control characters, and the event status fits in a byte.
#include "fake_scpi_instrument.h"
#include "scpi_session.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// The setups the inputs store and load, in a folder of this run's own,
// removed at the end. The name lives on the heap so that it outlives the
// statics destroyed before the removal.
const std::string& setupsFolder() {
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-scpi-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        const auto* made = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(setupsFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

void checkEntry(std::string_view entry) {
    // <code>,"<text>"\n
    if (entry.size() < 5 || entry.size() > 257 || entry.back() != '\n') std::abort();
    entry.remove_suffix(1);
    const std::size_t comma = entry.find(',');
    if (comma == std::string_view::npos || comma == 0) std::abort();
    if (entry[comma + 1] != '"' || entry.back() != '"') std::abort();
    for (const char c : entry) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rva::remote;
    if (size == 0) return 0;
    rvatest::FakeScpiInstrument instrument;
    const char* const failing[] = {"centerHz",  "setSpanHz", "trace",    "waitForSweep",
                                   "limitName", "reset",     "markerHz", "setLimitName"};
    for (int bit = 0; bit < 8; ++bit) {
        if ((data[0] >> bit) & 1) instrument.failures[failing[bit]] = {-240 + bit, bit % 2 ? "" : "no \"answer\"\n"};
    }
    ScpiSession session(instrument, setupsFolder());

    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view {} : input.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineBytes) {
            session.lineTooLong();
            continue;
        }
        const std::string answer = session.execute(line);
        if (!answer.empty() && answer.back() != '\n') std::abort();
    }

    const std::string status = session.execute("*ESR?");
    int esr = -1;
    const auto read = std::from_chars(status.data(), status.data() + status.size(), esr);
    if (read.ec != std::errc {} || std::string_view(read.ptr) != "\n" || esr < 0 || esr > 255) std::abort();
    for (std::size_t read = 0;; ++read) {
        const std::string entry = session.execute(":SYST:ERR?");
        checkEntry(entry);
        if (entry == "0,\"No error\"\n") break;
        if (read == kErrorQueueLength) std::abort();
    }
    return 0;
}
