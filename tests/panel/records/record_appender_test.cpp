// Continuous recording: RecordAppender puts each record whole at its slot,
// starts the file afresh with the first record, refuses to go on when the
// file or its folder went away, never leaves a torn slot when the disk
// refuses the write, and leaves every acknowledged record in the file when
// the recording process is killed.
#include "file_size_limit.h"
#include "record_file.h"
#include "record_test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace rva::panel;
using namespace recordtest;

namespace {

class RecordAppending : public RecordFolder {};

TEST_F(RecordAppending, EachAppendAddsOneWholeSlotInOrder) {
    RecordAppender appender(path("rec.spf"));
    EXPECT_EQ(appender.path(), path("rec.spf"));
    const Bytes all = sampleImages({0, 1, 2, 3, 4});
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(testing::Message() << "record index " << k);
        ASSERT_EQ(appender.append(sampleRecord(k), static_cast<std::uint64_t>(k)), "");
        const Bytes file = readFile(path("rec.spf"));
        EXPECT_EQ(file.size(), static_cast<std::size_t>(k + 1) * 1060);
        EXPECT_TRUE(file == Bytes(all.begin(), all.begin() + (k + 1) * 1060));
    }
    // An index already written is rewritten in place, its neighbours kept.
    ASSERT_EQ(appender.append(sampleRecord(7), 1), "");
    EXPECT_TRUE(readFile(path("rec.spf")) == sampleImages({0, 7, 2, 3, 4}));
    EXPECT_EQ(entries(), std::set<std::string> {"rec.spf"});
}

TEST_F(RecordAppending, TheFirstRecordStartsTheFileAfresh) {
    writeFile(path("rec.spf"), Bytes(10000, 0x55));
    RecordAppender appender(path("rec.spf"));
    ASSERT_EQ(appender.append(sampleRecord(3), 0), "");
    EXPECT_TRUE(readFile(path("rec.spf")) == sampleImage(3));
    ASSERT_EQ(appender.append(sampleRecord(4), 1), "");
    EXPECT_TRUE(readFile(path("rec.spf")) == sampleImages({3, 4}));

    // Another appender on the same path starts over too.
    RecordAppender again(path("rec.spf"));
    ASSERT_EQ(again.append(sampleRecord(8), 0), "");
    EXPECT_TRUE(readFile(path("rec.spf")) == sampleImage(8));
}

TEST_F(RecordAppending, LaterRecordsNeedTheFileToBeThereStill) {
    RecordAppender appender(path("rec.spf"));
    ASSERT_EQ(appender.append(sampleRecord(0), 0), "");
    ASSERT_EQ(appender.append(sampleRecord(1), 1), "");
    ASSERT_EQ(::unlink(path("rec.spf").c_str()), 0);

    EXPECT_EQ(appender.append(sampleRecord(2), 2), path("rec.spf") + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path("rec.spf")));
    EXPECT_TRUE(entries().empty());
}

TEST_F(RecordAppending, LaterRecordsFailWhenTheFolderWasRemoved) {
    fs::create_directory(path("session"));
    const std::string file = path("session/rec.spf");
    RecordAppender appender(file);
    ASSERT_EQ(appender.append(sampleRecord(0), 0), "");
    fs::remove_all(path("session"));

    EXPECT_EQ(appender.append(sampleRecord(1), 1), file + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path("session")));
    // Nor does a new first record bring the folder back.
    EXPECT_EQ(appender.append(sampleRecord(0), 0), file + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path("session")));
}

TEST_F(RecordAppending, AFolderAtThePathIsRefused) {
    fs::create_directory(path("rec.spf"));
    RecordAppender appender(path("rec.spf"));
    for (const std::uint64_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(appender.append(sampleRecord(0), index), path("rec.spf") + ": Is a directory");
        EXPECT_TRUE(fs::is_directory(path("rec.spf")));
        EXPECT_TRUE(entries(path("rec.spf")).empty());
    }
}

// The disk refuses the third slot, wholly or after part of it: the file
// keeps its two whole records and no torn one.
TEST_F(RecordAppending, ARefusedWriteLeavesNoTornSlot) {
    for (const rlim_t limit :
         {rlim_t {2 * 1060}, rlim_t {2 * 1060 + 1}, rlim_t {2 * 1060 + 500}, rlim_t {3 * 1060 - 1}}) {
        SCOPED_TRACE(testing::Message() << "file size limit " << limit);
        const std::string file = path("rec.spf");
        RecordAppender appender(file);
        ASSERT_EQ(appender.append(sampleRecord(0), 0), "");
        ASSERT_EQ(appender.append(sampleRecord(1), 1), "");

        rvatest::FileSizeLimit fileSizeLimit(limit);
        if (!fileSizeLimit.set()) GTEST_SKIP() << "hard file size limit too low";
        const std::string error = appender.append(sampleRecord(2), 2);
        fileSizeLimit.lift();

        EXPECT_EQ(error, file + ": File too large");
        EXPECT_EQ(fs::file_size(file), 2u * 1060);
        EXPECT_TRUE(readFile(file) == sampleImages({0, 1}));
        const RecordLoadResult loaded = loadRecordFile(file);
        EXPECT_EQ(loaded.tailBytes, 0u);
        EXPECT_EQ(loaded.records.size(), 2u);

        // Once the disk takes it again, the recording goes on.
        EXPECT_EQ(appender.append(sampleRecord(2), 2), "");
        EXPECT_TRUE(readFile(file) == sampleImages({0, 1, 2}));
    }
}

// --- The program's recording file ---------------------------------------------

// A recording's new file takes only a free name: a file, a folder or a
// link (even one that leads nowhere) at the name is refused, and nothing
// is written through the link.
TEST_F(RecordAppending, ANewRecordingFileTakesOnlyAFreeName) {
    writeFile(path("precious.spf"), sampleImage(9));
    fs::create_symlink(path("precious.spf"), path("link.spf"));
    fs::create_symlink(path("nowhere.spf"), path("dangling.spf"));
    fs::create_directory(path("folder.spf"));
    for (const char* name : {"precious.spf", "link.spf", "dangling.spf", "folder.spf"}) {
        SCOPED_TRACE(name);
        const RecordingFile file(path(name), RecordingFile::Opening::CreateNew);
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.error(), path(name) + ": File exists");
    }
    EXPECT_TRUE(readFile(path("precious.spf")) == sampleImage(9));
    EXPECT_FALSE(fs::exists(path("nowhere.spf")));

    RecordingFile file(path("new.spf"), RecordingFile::Opening::CreateNew);
    ASSERT_TRUE(file.ok()) << file.error();
    const Bytes two = sampleImages({0, 1});
    const RecordingFile::Appended appended = file.write(two, 0);
    EXPECT_EQ(appended.error, "");
    EXPECT_EQ(appended.records, 2u);
    EXPECT_TRUE(readFile(path("new.spf")) == two);
}

// Another file renamed into the recording's place gets nothing: the
// recording says so and its own file keeps what it had.
TEST_F(RecordAppending, AFilePutInTheRecordingsPlaceGetsNothing) {
    RecordingFile file(path("rec.spf"), RecordingFile::Opening::CreateNew);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(file.write(sampleImage(0), 0).error, "");
    const Fd own = file.duplicate();
    ASSERT_GE(own.get(), 0);
    writeFile(path("other.spf"), sampleImage(9));
    ASSERT_EQ(::rename(path("other.spf").c_str(), path("rec.spf").c_str()), 0);

    const RecordingFile::Appended appended = file.write(sampleImage(1), 1);
    EXPECT_EQ(appended.records, 0u);
    EXPECT_EQ(appended.error, path("rec.spf") + ": another file took the recording's place");
    EXPECT_TRUE(readFile(path("rec.spf")) == sampleImage(9));
    struct stat info {};
    ASSERT_EQ(::fstat(own.get(), &info), 0);
    EXPECT_EQ(info.st_size, 1060) << "the recording's own file, through its descriptor";
}

// --- A recording killed with SIGKILL -------------------------------------

// What record_child writes as record i.
TraceRecord childRecord(std::uint64_t i) {
    TraceRecord r;
    r.TimeStamp = 40000.0 + static_cast<double>(i);
    r.CenterFreq = 80.0 + static_cast<double>(i);
    r.Span = "1MHZ/DIV";
    r.RefLevel = -20;
    r.RBW = "30KHZ";
    for (auto& point : r.Points) point = static_cast<std::int16_t>(i % 1024);
    return r;
}

struct KilledRecording {
    long long lastAcknowledged = -1;  // the last index the child printed, -1 for none
    bool inOrder = true;              // it printed 0, 1, 2, ... and nothing else
    int waitStatus = 0;
};

// Runs record_child on `file` until it has acknowledged `wanted` records
// (or 60 s have passed), kills it with SIGKILL, reaps it, and takes every
// acknowledgement it printed before it died.
KilledRecording recordAndKill(const std::string& file, long long wanted) {
    KilledRecording run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {RECORD_CHILD_PATH, file.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, RECORD_CHILD_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << RECORD_CHILD_PATH << ": " << std::strerror(spawned);
        ::close(out[0]);
        return run;
    }

    std::string pending;
    const auto take = [&](const char* data, std::size_t size) {
        pending.append(data, size);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line != std::to_string(run.lastAcknowledged + 1))
                run.inOrder = false;
            else
                ++run.lastAcknowledged;
        }
    };
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.lastAcknowledged + 1 < wanted && run.inOrder) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "record_child acknowledged only " << run.lastAcknowledged + 1 << " records in 60 s";
            break;
        }
        pollfd p {out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child ended on its own
        take(buffer, static_cast<std::size_t>(n));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &run.waitStatus, 0) < 0 && errno == EINTR) {
    }
    // What it printed before it died counts too.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        take(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    return run;
}

// Three recordings into one file, killed after 40, 1 and 12 acknowledged
// records: each leaves exactly its acknowledged records, at most one more
// whose acknowledgement the kill cut off, and no torn slot; each new
// recording starts the file afresh.
TEST_F(RecordAppending, AKilledRecordingKeepsEveryAcknowledgedRecord) {
    const std::string file = path("killed.spf");
    for (const long long wanted : {40LL, 1LL, 12LL}) {
        SCOPED_TRACE(testing::Message() << "killed after " << wanted << " acknowledgements");
        const KilledRecording run = recordAndKill(file, wanted);
        ASSERT_TRUE(WIFSIGNALED(run.waitStatus)) << "record_child ended by itself, status " << run.waitStatus;
        EXPECT_EQ(WTERMSIG(run.waitStatus), SIGKILL);
        EXPECT_TRUE(run.inOrder);
        ASSERT_GE(run.lastAcknowledged + 1, wanted);

        const RecordLoadResult loaded = loadRecordFile(file);
        ASSERT_EQ(loaded.status, RecordLoadStatus::Loaded) << loaded.error;
        EXPECT_EQ(loaded.tailBytes, 0u);
        const auto count = static_cast<long long>(loaded.records.size());
        EXPECT_GE(count, run.lastAcknowledged + 1);
        EXPECT_LE(count, run.lastAcknowledged + 2);
        for (std::size_t i = 0; i < loaded.records.size(); ++i) {
            const TraceRecord& r = loaded.records[i];
            ASSERT_TRUE(r == childRecord(i)) << "record " << i << ": TimeStamp " << r.TimeStamp << ", CenterFreq "
                                             << r.CenterFreq << ", point 0 " << r.Points[0];
        }
        if (!loaded.records.empty()) {
            // Spelled out for the last one.
            const TraceRecord& last = loaded.records.back();
            const auto i = static_cast<double>(loaded.records.size() - 1);
            EXPECT_EQ(last.TimeStamp, 40000 + i);
            EXPECT_EQ(last.CenterFreq, 80 + i);
            EXPECT_EQ(last.Points[499], static_cast<std::int16_t>(loaded.records.size() - 1));
        }
    }
}

}  // namespace
