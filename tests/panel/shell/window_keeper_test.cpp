// WindowKeeper reading a window's settings file on the writer's thread:
// what it hands over, what it refuses and tells, and that nothing standing
// at the file's name holds the writer up.
#include "window_keeper.h"

#include "manual_dispatcher.h"
#include "recording_presenter.h"
#include "temp_folder.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace rva::panel;

namespace {

namespace fs = std::filesystem;

class WindowKeeperRead : public testing::Test {
protected:
    // The text read() hands over. Should the read not end (the writer held
    // by what stands at the path), a writer end opened and closed sets a
    // FIFO free and the test fails instead of hanging.
    std::optional<std::string> readBack() {
        std::optional<std::string> text;
        keeper_.read([&](const std::string& t) { text = t; });
        if (!gui_.runUntil([&] { return text.has_value(); }, std::chrono::seconds(5))) {
            ADD_FAILURE() << "the read did not end: the writer's thread is held by " << path_;
            const int other = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (other >= 0) ::close(other);
            gui_.runUntil([&] { return text.has_value(); }, std::chrono::seconds(5));
        }
        return text;
    }
    void writeText(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : presenter_.messages) texts.push_back(m.title + ": " + m.text);
        return texts;
    }
    std::string refused(const std::string& reason) const {
        return "Waterfall: " + path_ + ": " + reason + "\nThe window starts closed, with its default settings.";
    }

    rvatest::TempFolder folder_;
    std::string path_ = folder_.path() + "/rvapanel-waterfall.ini";
    ManualDispatcher gui_;
    DiskWriterThread writer_ {gui_};
    RecordingPresenter presenter_;
    QObject main_;
    WindowKeeper keeper_ {writer_, presenter_, main_, path_, "Waterfall", [] {}, [] { return nullptr; }};
};

TEST_F(WindowKeeperRead, ASettingsFileIsHandedOverWholeAndNoFileIsNoMessage) {
    EXPECT_EQ(readBack(), "");
    EXPECT_TRUE(presenter_.messages.empty()) << "a first run has no file yet";

    writeText("open=1\ngeometry=30 40 600 380\nrange=-5 60\n");
    EXPECT_EQ(readBack(), "open=1\ngeometry=30 40 600 380\nrange=-5 60\n");
    EXPECT_TRUE(presenter_.messages.empty());
}

// A FIFO of that name would block an ordinary open until someone writes to
// it, and the writer's thread with it: every save and record after it.
TEST_F(WindowKeeperRead, AFifoOfThatNameIsRefusedWithoutHoldingTheWriter) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
    EXPECT_EQ(readBack(), "");
    EXPECT_EQ(messages(), std::vector<std::string> {refused("not a regular file")});

    // The writer goes on with the next job.
    bool ran = false;
    writer_.submit([] {}, [&] { ran = true; });
    EXPECT_TRUE(gui_.runUntil([&] { return ran; }, std::chrono::seconds(5)));
}

TEST_F(WindowKeeperRead, AFolderOfThatNameIsTold) {
    fs::create_directory(path_);
    EXPECT_EQ(readBack(), "");
    EXPECT_EQ(messages(), std::vector<std::string> {refused("Is a directory")});
}

// The program writes a few hundred bytes; anything beyond 64 KiB is no
// settings file of its own and is refused before it is read.
TEST_F(WindowKeeperRead, AFileBeyond64KiBIsRefusedUnread) {
    const std::string head = "open=1\ngeometry=30 40 600 380\n";
    struct Case {
        const char* what;
        std::uintmax_t size;
        bool read;
    };
    const Case cases[] = {
        {"exactly 64 KiB", 65536, true},
        {"64 KiB and one byte", 65537, false},
        {"a 10 MB line", 10'000'000, false},
        {"256 MiB, sparse", std::uintmax_t {1} << 28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter_.messages.clear();
        writeText(head);
        fs::resize_file(path_, c.size);
        const std::optional<std::string> text = readBack();
        ASSERT_TRUE(text.has_value());
        if (c.read) {
            EXPECT_EQ(text->size(), c.size);
            EXPECT_EQ(text->substr(0, head.size()), head);
            EXPECT_TRUE(presenter_.messages.empty());
        } else {
            EXPECT_TRUE(text->empty()) << text->size() << " bytes were handed over";
            EXPECT_EQ(messages(), std::vector<std::string> {refused("File too large")});
        }
    }
}

}  // namespace
