// The menu's SPF Converter without a window: what it refuses before it
// converts, what it tells the user, and what a conversion that does not
// complete leaves on disk.
#include "menu_converter.h"

#include "file_size_limit.h"
#include "instrument_facade.h"
#include "library_binding.h"
#include "link_executor.h"
#include "manual_dispatcher.h"
#include "recording_presenter.h"
#include "temp_folder.h"
#include "trace_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace rva::panel;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// What the progress window was told, in order.
struct ProgressLog : ConversionProgress {
    // The converter owns this object through a unique_ptr, so the calls go into the caller's
    // vector, where a test can still read them once the log itself is gone.
    explicit ProgressLog(std::vector<std::string>& calls) : calls_(calls) {}
    void start(const std::string& source, const std::string& target, std::uint64_t count) override {
        calls_.push_back("start " + source + " " + target + " " + std::to_string(count));
    }
    void progress(std::uint64_t record, std::uint64_t count) override {
        calls_.push_back("Record " + std::to_string(record) + " of " + std::to_string(count));
    }
    void finished() override { calls_.push_back("finished"); }
    std::vector<std::string>& calls_;
};

// A slot laid out by hand: TimeStamp 40000 + day (2009/07/06 + day),
// CenterFreq 80, the 12 span and 8 RBW characters as given, RefLevel 0,
// every point 5.
Bytes slot(int day, std::string_view span12, std::string_view rbw8) {
    // All 1060 bytes start at zero, so RefLevel at 28 and the filler from 1038 on need no write of
    // their own.
    Bytes bytes(1060, 0);
    // Stores the low `size` bytes of `value`, lowest first, whatever the host's byte order:
    // put(38, 5, 2) gives 05 00.
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t size) {
        for (std::size_t k = 0; k < size; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    };
    put(0, std::bit_cast<std::uint64_t>(40000.0 + day), 8);
    put(8, std::bit_cast<std::uint64_t>(80.0), 8);
    // The texts are indexed without a length check, so callers must pad them with blanks to 12 and
    // 8 characters.
    for (std::size_t k = 0; k < 12; ++k) bytes[16 + k] = static_cast<std::uint8_t>(span12[k]);
    for (std::size_t k = 0; k < 8; ++k) bytes[30 + k] = static_cast<std::uint8_t>(rbw8[k]);
    for (std::size_t n = 0; n < 500; ++n) put(38 + 2 * n, 5, 2);
    return bytes;
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also catches a
// missing file.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Replaces what the file held. The stream is a temporary and closes at the end of the statement,
// so the bytes can be read back at once.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The GUI thread's queue, with a gate for the converter's thread: while it
// is held, a post from any other thread waits at it, so that the
// conversion stops at its next progress report, half done, until the gate
// opens.
class GatedDispatcher : public ManualDispatcher {
public:
    void post(std::function<void()> fn) override {
        if (std::this_thread::get_id() != gui_) {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.wait(lock, [this] { return open_; });
            --waiting_;
        }
        ManualDispatcher::post(std::move(fn));
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // A post waits at the gate.
    bool held() {
        const std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    const std::thread::id gui_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

class MenuConversion : public testing::Test {
protected:
    std::string path(const char* name) const { return folder_.path() + "/" + name; }
    // Lists names only, without following links or entering folders. Compared with an expected
    // set, it reveals a temporary file left behind or an entry that has vanished.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) names.insert(entry.path().filename());
        return names;
    }
    // Chooses `source` and `target` in the dialogs and converts. Should the
    // conversion block on a FIFO, a reader comes after 10 s, drains it and
    // sets it free, and the test fails instead of hanging.
    void convert(const std::string& source, const std::string& target) {
        presenter_.paths = {source, target};
        // The click and the dispatcher loop run on a second thread, since a blocking open in
        // either would otherwise hold the test thread and the 10 s limit could not be noticed.
        auto run = std::async(std::launch::async, [&] {
            converter_.mnuConverter_Click();
            return gui_.runUntil([&] { return converter_.pending() == 0; }, std::chrono::seconds(60));
        });
        if (run.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the converter blocked on " << target;
            // O_NONBLOCK lets this open return even when no writer has the FIFO open, and having a
            // reader releases a writer stuck in its own open. The flag is then cleared so that
            // read() waits for data instead of failing at once.
            const int reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
            if (reader >= 0) {
                ::fcntl(reader, F_SETFL, 0);
                char sink[4096];
                // Ends when read() returns 0, that is, when the last writer has closed the FIFO.
                while (::read(reader, sink, sizeof sink) > 0) {
                }
                ::close(reader);
            }
        }
        // get() also waits for the second thread, so the checks after convert() don't race with it
        // over the messages or the progress log.
        EXPECT_TRUE(run.get()) << "the conversion did not end";
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : presenter_.messages) texts.push_back(m.text);
        return texts;
    }

    rvatest::TempFolder folder_;
    GatedDispatcher gui_;
    LibraryBinding binding_ {"/nonexistent", [](const std::string&) {}};
    InlineLink link_ {binding_, gui_};
    MeasurementState state_;
    InstrumentFacade facade_ {link_, state_.TraceData, gui_, [this] { return gui_.nowMs(); }};
    RecordingPresenter presenter_;
    PanelContext context_ {state_,
                           facade_,
                           presenter_,
                           gui_,
                           folder_.path(),
                           [](int) -> Task<bool> { co_return false; },
                           [] { return 46372.0; }};
    // Declared before the converter because each ProgressLog keeps a reference to it. Nothing
    // clears it between conversions within one test.
    std::vector<std::string> progress_;
    MenuConverter converter_ {context_, [this] { return std::make_unique<ProgressLog>(progress_); }};
};

// The hard and the symbolic link have other names than the source but lead to the same file, so
// comparing path texts would not catch them. The FIFO is the case the time limit in convert() is
// for.
TEST_F(MenuConversion, ATargetThatIsTheSourceOrNoRegularFileIsRefused) {
    Bytes source = slot(0, "2KHZ/DIV    ", "3KHZ    ");
    writeBytes(path("run.spf"), source);
    fs::create_hard_link(path("run.spf"), path("hard.txt"));
    fs::create_symlink(path("run.spf"), path("soft.txt"));
    ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directory(path("folder.txt"));
    const std::set<std::string> before = entries();
    const auto same = [&](const std::string& target) {
        return target + ": the same file as the source " + path("run.spf") + "; choose another target";
    };
    struct Case {
        std::string target;
        std::string error;
    } cases[] = {
        {path("run.spf"), same(path("run.spf"))},
        {path("hard.txt"), same(path("hard.txt"))},
        {path("soft.txt"), same(path("soft.txt"))},
        {path("pipe.txt"), path("pipe.txt") + ": not a regular file"},
        {path("folder.txt"), path("folder.txt") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The presenter collects messages across cases; without this the check for exactly one
        // message would fail from the second case on.
        presenter_.messages.clear();
        convert(path("run.spf"), c.target);
        EXPECT_EQ(messages(), std::vector<std::string> {c.error + "\nNothing was converted."});
        EXPECT_TRUE(progress_.empty()) << "no progress window";
        EXPECT_EQ(readBytes(path("run.spf")), source);
        EXPECT_EQ(entries(), before);
        // A rename over the FIFO would leave the same set of names, so its type is checked as
        // well.
        EXPECT_TRUE(fs::is_fifo(path("pipe.txt")));
    }
}

TEST_F(MenuConversion, RecordsWithTextsThatWouldBreakALineAreConvertedAndTold) {
    Bytes source = slot(0, "2KHZ/DIV    ", "3KHZ    ");
    // In the span the comma, CR and LF each become "_" but the inner "=" stays, giving "1_2__=3";
    // in the RBW the leading "=" is replaced, giving "_1+2".
    const Bytes foreign = slot(1, "1,2\r\n=3     ", "=1+2    ");
    source.insert(source.end(), foreign.begin(), foreign.end());
    writeBytes(path("run.spf"), source);
    convert(path("run.spf"), path("run.txt"));

    std::string points;
    for (int n = 0; n < 500; ++n) points += ",5";
    // The text line puts RBW and RefLevel before the span, unlike the slot, where the span comes
    // first.
    const std::string expected = "2009/07/06 00:00:00,80,3KHZ,0,2KHZ/DIV" + points + "\r\n" +
                                 "2009/07/07 00:00:00,80,_1+2,0,1_2__=3" + points + "\r\n";
    const Bytes text = readBytes(path("run.txt"));
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
    // Records are counted, not characters or fields: both texts of the second record were changed,
    // yet it counts once.
    EXPECT_EQ(messages(), std::vector<std::string> {path("run.spf") +
                                                    ": 1 record had span or RBW texts that would break a text line; "
                                                    "those characters were replaced by \"_\"."});
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.front(), "start " + path("run.spf") + " " + path("run.txt") + " 2");
    EXPECT_EQ(progress_.back(), "finished");
    EXPECT_EQ(progress_[progress_.size() - 2], "Record 2 of 2");
    EXPECT_EQ(entries(), (std::set<std::string> {"run.spf", "run.txt"}));
}

// Three records, a thousand slots never filled (a hole in the file) and a
// record after them: the text ends at the first record not in use, and the
// message says where the records ended.
TEST_F(MenuConversion, TheRecordsEndAtTheFirstRecordNotInUseAndThatIsTold) {
    Bytes source;
    for (int day = 0; day < 3; ++day) {
        const Bytes one = slot(day, "2KHZ/DIV    ", "3KHZ    ");
        source.insert(source.end(), one.begin(), one.end());
    }
    writeBytes(path("run.spf"), source);
    fs::resize_file(path("run.spf"), 1003 * 1060);
    const Bytes after = slot(3, "2KHZ/DIV    ", "3KHZ    ");
    std::ofstream(path("run.spf"), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(after.data()), static_cast<std::streamsize>(after.size()));
    convert(path("run.spf"), path("run.txt"));

    std::string points;
    for (int n = 0; n < 500; ++n) points += ",5";
    const std::string expected = "2009/07/06 00:00:00,80,3KHZ,0,2KHZ/DIV" + points + "\r\n" +
                                 "2009/07/07 00:00:00,80,3KHZ,0,2KHZ/DIV" + points + "\r\n" +
                                 "2009/07/08 00:00:00,80,3KHZ,0,2KHZ/DIV" + points + "\r\n";
    const Bytes text = readBytes(path("run.txt"));
    EXPECT_TRUE(std::string(text.begin(), text.end()) == expected) << text.size() << " bytes";
    EXPECT_EQ(messages(), std::vector<std::string> {path("run.spf") +
                                                    ": record 4 is empty (its centre frequency is not above 0), "
                                                    "where the records end; records 4 to 1004 were not converted."});
    ASSERT_GE(progress_.size(), 3u);
    EXPECT_EQ(progress_.front(), "start " + path("run.spf") + " " + path("run.txt") + " 1004");
    EXPECT_EQ(progress_[progress_.size() - 2], "Record 3 of 1004");
    EXPECT_EQ(progress_.back(), "finished");
    EXPECT_EQ(entries(), (std::set<std::string> {"run.spf", "run.txt"}));
}

// A disk that takes no more than 1.5 MB a file, 700 lines of about 3.5 kB:
// the text cannot be written whole.
TEST_F(MenuConversion, AFailedConversionLeavesTheOldTarget) {
    Bytes source;
    Bytes wide = slot(0, "0HZ/DIV     ", "220KHZ  ");
    // Points start at the even offset 38, so even offsets hold the low byte. Each point prints as
    // ",-32768", 7 characters, so 500 make 3500 bytes a line and 700 lines about 2.45 MB, well
    // over the limit.
    for (std::size_t at = 38; at < 1038; ++at) wide[at] = at % 2 == 0 ? 0x00 : 0x80;  // every point -32768
    for (int k = 0; k < 700; ++k) source.insert(source.end(), wide.begin(), wide.end());
    writeBytes(path("run.spf"), source);
    const Bytes old(11, 'o');
    writeBytes(path("run.txt"), old);

    rvatest::FileSizeLimit fileSizeLimit(1500000);
    ASSERT_TRUE(fileSizeLimit.set());
    convert(path("run.spf"), path("run.txt"));
    // Lifted before the checks, so the limit applies to the conversion alone.
    fileSizeLimit.lift();

    EXPECT_EQ(messages(), std::vector<std::string> {path("run.txt") + ": File too large\nThe text file was not "
                                                                      "written; a file of that name is as it was."});
    EXPECT_EQ(readBytes(path("run.txt")), old);
    EXPECT_EQ(entries(), (std::set<std::string> {"run.spf", "run.txt"}));
    // The progress window is told of the end after a failure too.
    EXPECT_EQ(progress_.back(), "finished");
}

// The program closing during a conversion: the conversion stops, the old
// target stays, no temporary file is left. The source is 100 000 records;
// the conversion is held at its first progress report, so the program
// closes while it is half done however fast or busy the machine is.
TEST_F(MenuConversion, AnAbandonedConversionLeavesTheOldTarget) {
    {
        const Bytes one = slot(0, "2KHZ/DIV    ", "3KHZ    ");
        Bytes source;
        source.reserve(one.size() * 100000);
        for (int k = 0; k < 100000; ++k) source.insert(source.end(), one.begin(), one.end());
        writeBytes(path("run.spf"), source);
    }
    const Bytes old(11, 'o');
    writeBytes(path("run.txt"), old);
    presenter_.paths = {path("run.spf"), path("run.txt")};
    gui_.hold();
    converter_.mnuConverter_Click();
    for (int k = 0; k < 3000 && !gui_.held(); ++k)
        gui_.runUntil([&] { return gui_.held(); }, std::chrono::milliseconds(10));
    ASSERT_TRUE(gui_.held()) << "the conversion never reported its progress";
    // The new file has no name in the folder while it is written.
    EXPECT_EQ(entries(), (std::set<std::string> {"run.spf", "run.txt"}));
    EXPECT_EQ(readBytes(path("run.txt")), old);
    EXPECT_EQ(converter_.pending(), 1u);

    // The gate opens only once the conversion has been told to stop; the
    // abandon waits for the thread.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gui_.open();
    });
    converter_.abandon();
    opener.join();
    gui_.runPending();
    EXPECT_EQ(readBytes(path("run.txt")), old);
    EXPECT_EQ(entries(), (std::set<std::string> {"run.spf", "run.txt"}));
    EXPECT_TRUE(presenter_.messages.empty());
}

}  // namespace
