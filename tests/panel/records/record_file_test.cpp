// Trace record files: loading whole slots and reporting a partial one,
// what is not a regular file, the bound on the records loaded, reading a
// file beyond 2 GB record by record, and saving that writes only the
// records in use and never leaves a torn or half-replaced file.
#include "record_file.h"

#include "file_size_limit.h"
#include "record_test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rva::panel;
using namespace recordtest;

namespace {

class RecordFile : public RecordFolder {};

// loadRecordFile on a thread. Should it hang on a FIFO, a writer that opens
// and closes the other end sets it free and the test fails instead of
// waiting for the test timeout.
RecordLoadResult loadWithoutHanging(const std::string& path) {
    auto loading = std::async(std::launch::async, [path] { return loadRecordFile(path); });
    if (loading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "loadRecordFile blocked on " << path;
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return loading.get();
}

Bytes prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

TEST_F(RecordFile, LoadsTheWholeSlotsAndReportsAPartialOne) {
    const Bytes four = sampleImages({0, 1, 2, 3});
    struct Case {
        std::size_t size;
        int records;
        std::uint64_t tail;
    } cases[] = {
        {0, 0, 0},    {1, 0, 1},        {1059, 0, 1059},        {1060, 1, 0},
        {1061, 1, 1}, {3 * 1060, 3, 0}, {3 * 1060 + 17, 3, 17}, {4 * 1060 - 1, 3, 1059},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        writeFile(path("trace.spf"), prefix(four, c.size));
        const RecordLoadResult result = loadRecordFile(path("trace.spf"));
        EXPECT_EQ(result.status, RecordLoadStatus::Loaded);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.tailBytes, c.tail);
        ASSERT_EQ(result.records.size(), static_cast<std::size_t>(c.records));
        for (int i = 0; i < c.records; ++i)
            EXPECT_TRUE(result.records[static_cast<std::size_t>(i)] == sampleRecord(i)) << i;
    }
    // The three records' values, spelled out once.
    writeFile(path("trace.spf"), prefix(four, 3 * 1060 + 17));
    const RecordLoadResult three = loadRecordFile(path("trace.spf"));
    ASSERT_EQ(three.records.size(), 3u);
    EXPECT_EQ(three.records[2].TimeStamp, 40002.0);
    EXPECT_EQ(three.records[2].CenterFreq, 82.5);
    EXPECT_EQ(three.records[2].RefLevel, -20);
    EXPECT_EQ(three.records[2].Span.trimmed(), "1MHZ/DIV");
    EXPECT_EQ(three.records[2].RBW.trimmed(), "220KHZ");
    EXPECT_EQ(three.records[2].Points[0], -200);
    EXPECT_EQ(three.records[2].Points[499], 299);
    EXPECT_EQ(three.records[1].Points[7], -93);
}

TEST_F(RecordFile, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(path("pipe.spf").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directory(path("x.spf"));
    writeFile(path("x.spf/inside"), sampleImage(0));
    writeFile(path("plain"), sampleImage(0));
    struct Case {
        std::string path;
        RecordLoadStatus status;
        std::string error;
    } cases[] = {
        {path("pipe.spf"), RecordLoadStatus::Unreadable, path("pipe.spf") + ": not a regular file"},
        {path("x.spf"), RecordLoadStatus::Unreadable, path("x.spf") + ": Is a directory"},
        {path("missing.spf"), RecordLoadStatus::NotFound, path("missing.spf") + ": No such file or directory"},
        {path("plain/y.spf"), RecordLoadStatus::NotFound, path("plain/y.spf") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RecordLoadResult result = loadWithoutHanging(c.path);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.records.empty());
        EXPECT_EQ(result.tailBytes, 0u);

        // The reader refuses them the same way, without blocking.
        auto opening = std::async(std::launch::async, [p = c.path] {
            const RecordFileReader reader(p);
            return std::make_tuple(reader.ok(), reader.missing(), reader.error());
        });
        if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "RecordFileReader blocked";
            const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        const auto [ok, missing, error] = opening.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(missing, c.status == RecordLoadStatus::NotFound);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(readFile(path("x.spf/inside")), sampleImage(0));
}

TEST_F(RecordFile, MoreRecordsThanTheBoundAreRefusedWhole) {
    writeFile(path("trace.spf"), sampleImages({0, 1, 2}));
    const RecordLoadResult refused = loadRecordFile(path("trace.spf"), 2);
    EXPECT_EQ(refused.status, RecordLoadStatus::TooLarge);
    EXPECT_TRUE(refused.records.empty());
    EXPECT_EQ(refused.error.rfind(path("trace.spf") + ": ", 0), 0u) << refused.error;

    const RecordLoadResult atTheBound = loadRecordFile(path("trace.spf"), 3);
    EXPECT_EQ(atTheBound.status, RecordLoadStatus::Loaded);
    EXPECT_EQ(atTheBound.records.size(), 3u);

    // A partial slot does not count against the bound.
    writeFile(path("tail.spf"), prefix(sampleImages({0, 1, 2}), 2 * 1060 + 500));
    const RecordLoadResult withTail = loadRecordFile(path("tail.spf"), 2);
    EXPECT_EQ(withTail.status, RecordLoadStatus::Loaded);
    EXPECT_EQ(withTail.records.size(), 2u);
    EXPECT_EQ(withTail.tailBytes, 500u);

    // The default bound takes an ordinary file.
    EXPECT_EQ(loadRecordFile(path("trace.spf")).status, RecordLoadStatus::Loaded);
}

TEST_F(RecordFile, ReaderReadsBlocksAndStopsAtTheWholeSlots) {
    writeFile(path("trace.spf"), prefix(sampleImages({0, 1, 2, 3}), 3 * 1060 + 17));
    RecordFileReader reader(path("trace.spf"));
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.records(), 3u);
    EXPECT_EQ(reader.tailBytes(), 17u);

    std::vector<TraceRecord> out(5);
    EXPECT_EQ(reader.read(1, 10, out), std::optional<std::size_t>(2));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0] == sampleRecord(1));
    EXPECT_TRUE(out[1] == sampleRecord(2));

    // The same as the slots' bytes.
    std::vector<std::uint8_t> slots(3, 0xEE);
    EXPECT_EQ(reader.readSlots(1, 10, slots), std::optional<std::size_t>(2));
    EXPECT_TRUE(slots == sampleImages({1, 2}));

    EXPECT_EQ(reader.read(0, 1, out), std::optional<std::size_t>(1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0] == sampleRecord(0));

    // Nothing from the end on: no record, the old contents gone.
    EXPECT_EQ(reader.read(3, 1, out), std::optional<std::size_t>(0));
    EXPECT_TRUE(out.empty());

    // A file that shrank after it was opened gives the slots still there.
    ASSERT_EQ(::truncate(path("trace.spf").c_str(), 1060 + 5), 0);
    EXPECT_EQ(reader.read(0, 3, out), std::optional<std::size_t>(1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0] == sampleRecord(0));
}

// A sparse file: its records at indexes whose byte offsets lie beyond 2 GB
// and beyond 4 GB are read at the right place.
TEST_F(RecordFile, ReadsRecordsBeyondTwoAndFourGigabytes) {
    // 2^31 / 1060 = 2025927.7 and 2^32 / 1060 = 4051855.5.
    constexpr std::uint64_t kBeyond2G = 2532000;  // at byte 2 683 920 000
    constexpr std::uint64_t kBeyond4G = 4300000;  // at byte 4 558 000 000, the last record
    const std::string file = path("huge.spf");
    {
        Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        ASSERT_GE(fd.get(), 0) << std::strerror(errno);
        if (::ftruncate(fd.get(), static_cast<off_t>(kBeyond4G * 1060)) != 0)
            GTEST_SKIP() << "no sparse file of 4.5 GB here: " << std::strerror(errno);
        const Bytes seven = sampleImage(7);
        const Bytes eight = sampleImage(8);
        ASSERT_EQ(::pwrite(fd.get(), seven.data(), seven.size(), static_cast<off_t>(kBeyond2G * 1060)), 1060);
        ASSERT_EQ(::pwrite(fd.get(), eight.data(), eight.size(), static_cast<off_t>(kBeyond4G * 1060)), 1060);
    }
    RecordFileReader reader(file);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.records(), kBeyond4G + 1);
    EXPECT_EQ(reader.tailBytes(), 0u);

    std::vector<TraceRecord> out;
    ASSERT_EQ(reader.read(kBeyond2G - 1, 3, out), std::optional<std::size_t>(3));
    EXPECT_TRUE(out[0] == TraceRecord {});  // the hole reads as records never filled
    EXPECT_TRUE(out[1] == sampleRecord(7));
    EXPECT_EQ(out[1].TimeStamp, 40007.0);
    EXPECT_EQ(out[1].CenterFreq, 87.5);
    EXPECT_EQ(out[1].RefLevel, -70);
    EXPECT_EQ(out[1].Points[0], -700);
    EXPECT_TRUE(out[2] == TraceRecord {});

    ASSERT_EQ(reader.read(kBeyond4G, 10, out), std::optional<std::size_t>(1));
    EXPECT_TRUE(out[0] == sampleRecord(8));
    EXPECT_EQ(out[0].CenterFreq, 88.5);
    EXPECT_EQ(out[0].Points[499], 499 - 800);

    // Loading it whole under a small bound is refused before anything is read.
    const RecordLoadResult refused = loadRecordFile(file, 1000);
    EXPECT_EQ(refused.status, RecordLoadStatus::TooLarge);
    EXPECT_TRUE(refused.records.empty());
    EXPECT_EQ(refused.error.rfind(file + ": ", 0), 0u) << refused.error;
}

TEST_F(RecordFile, SavesTheRecordsBeforeTheFirstNotInUse) {
    TraceRecord unused = sampleRecord(5);
    unused.CenterFreq = 0;
    TraceRecord negative = sampleRecord(6);
    negative.CenterFreq = -1;
    TraceRecord tiny = sampleRecord(4);
    tiny.CenterFreq = 1e-300;  // above 0: in use
    const Bytes tinyImage = slotImage(40004, 1e-300, "1MHZ/DIV    ", -40, "220KHZ  ", samplePoints(4));

    struct Case {
        const char* what;
        std::vector<TraceRecord> records;
        Bytes file;
    } cases[] = {
        {"all in use", {sampleRecord(0), sampleRecord(1), sampleRecord(2)}, sampleImages({0, 1, 2})},
        {"stops at CenterFreq 0", {sampleRecord(0), sampleRecord(1), unused, sampleRecord(3)}, sampleImages({0, 1})},
        {"stops at a negative CenterFreq", {sampleRecord(2), negative, sampleRecord(0)}, sampleImages({2})},
        {"first not in use", {TraceRecord {}, sampleRecord(1)}, Bytes {}},
        {"no records", {}, Bytes {}},
        {"tiny centre", {tiny}, tinyImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(saveRecordFile(path("saved.spf"), c.records), "");
        EXPECT_TRUE(readFile(path("saved.spf")) == c.file) << readFile(path("saved.spf")).size() << " bytes";
        EXPECT_EQ(recordsInUse(c.records), c.file.size() / 1060);
        EXPECT_EQ(entries(), std::set<std::string> {"saved.spf"});
    }
}

TEST_F(RecordFile, SavingReplacesAnExistingFileWhole) {
    writeFile(path("saved.spf"), Bytes(5000, 0x55));
    ASSERT_EQ(::chmod(path("saved.spf").c_str(), 0640), 0);
    const std::vector<TraceRecord> records {sampleRecord(3)};
    EXPECT_EQ(saveRecordFile(path("saved.spf"), records), "");
    EXPECT_TRUE(readFile(path("saved.spf")) == sampleImage(3));
    struct stat info {};
    ASSERT_EQ(::stat(path("saved.spf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), std::set<std::string> {"saved.spf"});

    // A relative path in the working folder.
    const auto previous = fs::current_path();
    fs::current_path(folder_);
    EXPECT_EQ(saveRecordFile("here.spf", std::vector<TraceRecord> {sampleRecord(0), sampleRecord(1)}), "");
    fs::current_path(previous);
    EXPECT_TRUE(readFile(path("here.spf")) == sampleImages({0, 1}));
}

TEST_F(RecordFile, FailedSaveNamesThePathAndLeavesTheOldFile) {
    const std::vector<TraceRecord> records {sampleRecord(0), sampleRecord(1), sampleRecord(2)};

    // The folder is missing.
    const std::string nowhere = path("missing/saved.spf");
    EXPECT_EQ(saveRecordFile(nowhere, records), nowhere + ": No such file or directory");
    EXPECT_TRUE(entries().empty());

    // A folder stands where the file should go.
    fs::create_directory(path("x.spf"));
    EXPECT_EQ(saveRecordFile(path("x.spf"), records), path("x.spf") + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(path("x.spf")));
    EXPECT_TRUE(entries(path("x.spf")).empty());
    fs::remove(path("x.spf"));

    // The write is cut off after 1500 bytes, as a full disk would cut it,
    // whatever the privileges of the user running the test.
    const Bytes old = sampleImage(9);
    writeFile(path("saved.spf"), old);
    rvatest::FileSizeLimit fileSizeLimit(1500);
    if (!fileSizeLimit.set()) GTEST_SKIP() << "hard file size limit below 1500";
    const std::string cut = saveRecordFile(path("saved.spf"), records);
    fileSizeLimit.lift();

    EXPECT_EQ(cut, path("saved.spf") + ": File too large");
    EXPECT_TRUE(readFile(path("saved.spf")) == old);
    EXPECT_EQ(entries(), std::set<std::string> {"saved.spf"});
}

TEST_F(RecordFile, SaveIntoAReadOnlyFolderFailsAndLeavesTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const Bytes old = sampleImage(9);
    writeFile(path("saved.spf"), old);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const std::string error = saveRecordFile(path("saved.spf"), std::vector<TraceRecord> {sampleRecord(0)});
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(error, path("saved.spf") + ": Permission denied");
    EXPECT_TRUE(readFile(path("saved.spf")) == old);
    EXPECT_EQ(entries(), std::set<std::string> {"saved.spf"});
}

// --- Records kept in their file ----------------------------------------------

// A loaded file is not read into memory: each record is read when asked
// for, the count follows the file, and a record the file no longer holds
// whole reads as one not in use.
TEST_F(RecordFile, AStoreReadsItsRecordsFromTheFileWhenAskedFor) {
    writeFile(path("run.spf"), sampleImages({0, 1, 2}));
    RecordOpenResult opened = openRecordFile(path("run.spf"));
    ASSERT_EQ(opened.status, RecordLoadStatus::Loaded) << opened.error;
    EXPECT_EQ(opened.records, 3u);
    RecordStore store;
    store = std::vector<TraceRecord> {sampleRecord(5)};
    store.useFile(std::move(opened.fd), path("run.spf"));
    EXPECT_TRUE(store.inFile());
    EXPECT_TRUE(store.inMemory().empty());
    ASSERT_EQ(store.size(), 3u);
    EXPECT_TRUE(store[1] == sampleRecord(1));
    EXPECT_TRUE(store[2] == sampleRecord(2));
    EXPECT_TRUE(store[1] == sampleRecord(1)) << "asked again";

    // Records appended to the file join; a cut file loses its last.
    writeFile(path("run.spf"), sampleImages({0, 1, 2, 3}));
    ASSERT_EQ(store.size(), 4u);
    EXPECT_TRUE(store[3] == sampleRecord(3));
    ASSERT_EQ(::truncate(path("run.spf").c_str(), 2 * 1060 + 500), 0);
    EXPECT_EQ(store.size(), 2u);
    EXPECT_FALSE(store[2].inUse()) << "a record cut short is no record";
    EXPECT_FALSE(store[3].inUse());

    // The same store in memory again.
    store = std::vector<TraceRecord> {sampleRecord(7)};
    EXPECT_FALSE(store.inFile());
    ASSERT_EQ(store.size(), 1u);
    EXPECT_TRUE(store[0] == sampleRecord(7));
    store.assign(4);
    EXPECT_EQ(store.size(), 4u);
    EXPECT_FALSE(store[3].inUse());
}

TEST_F(RecordFile, OpeningNeverBlocksAndSaysWhatIsWrong) {
    ASSERT_EQ(::mkfifo(path("pipe.spf").c_str(), 0600), 0);
    fs::create_directory(path("x.spf"));
    writeFile(path("tail.spf"), prefix(sampleImages({0, 1}), 1060 + 100));
    auto opening = std::async(std::launch::async, [this] { return openRecordFile(path("pipe.spf")); });
    if (opening.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "openRecordFile blocked on a FIFO";
        const int writer = ::open(path("pipe.spf").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    const RecordOpenResult pipe = opening.get();
    EXPECT_EQ(pipe.status, RecordLoadStatus::Unreadable);
    EXPECT_EQ(pipe.error, path("pipe.spf") + ": not a regular file");
    EXPECT_EQ(openRecordFile(path("x.spf")).error, path("x.spf") + ": Is a directory");
    EXPECT_EQ(openRecordFile(path("missing.spf")).status, RecordLoadStatus::NotFound);
    const RecordOpenResult tail = openRecordFile(path("tail.spf"));
    EXPECT_EQ(tail.status, RecordLoadStatus::Loaded);
    EXPECT_EQ(tail.records, 1u);
    EXPECT_EQ(tail.tailBytes, 100u);
}

// Save of records held in a file copies them, up to the first record not
// in use, and reports its progress; a failed copy leaves the old target.
TEST_F(RecordFile, CopyTakesTheRecordsInUseAndKeepsTheOldFileWhenItFails) {
    Bytes source = sampleImages({0, 1, 2});
    source.resize(source.size() + 1060, 0);  // a slot never filled
    const Bytes after = sampleImage(4);
    source.insert(source.end(), after.begin(), after.end());
    writeFile(path("run.spf"), source);
    const Fd fd(::open(path("run.spf").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    EXPECT_EQ(copyRecordFile(fd.get(), path("copy.spf"),
                             [&](std::uint64_t copied, std::uint64_t total) {
                                 progress.push_back({copied, total});
                                 return true;
                             }),
              "");
    EXPECT_TRUE(readFile(path("copy.spf")) == sampleImages({0, 1, 2}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t> {3, 5}));

    // Cancelled: the old file stays as it was, and no temporary file is left.
    const Bytes old = sampleImage(9);
    writeFile(path("copy.spf"), old);
    EXPECT_EQ(copyRecordFile(fd.get(), path("copy.spf"), [](std::uint64_t, std::uint64_t) { return false; }),
              path("copy.spf") + ": Operation canceled");
    EXPECT_TRUE(readFile(path("copy.spf")) == old);
    EXPECT_EQ(entries(), (std::set<std::string> {"copy.spf", "run.spf"}));

    // On a disk that takes no more than 1500 bytes a file.
    rvatest::FileSizeLimit fileSizeLimit(1500);
    if (!fileSizeLimit.set()) GTEST_SKIP() << "hard file size limit below 1500";
    const std::string error = copyRecordFile(fd.get(), path("copy.spf"));
    fileSizeLimit.lift();
    EXPECT_EQ(error, path("copy.spf") + ": File too large");
    EXPECT_TRUE(readFile(path("copy.spf")) == old);
    EXPECT_EQ(entries(), (std::set<std::string> {"copy.spf", "run.spf"}));
}

// A copy of a held file that another program writes anew, before the copy
// or while it runs, would be the other program's records or a mix of both:
// it is given up, and the old target stays. Records that joined the file
// (a continuous recording's last ones) are no change.
TEST_F(RecordFile, ACopyGivesUpWhenItsSourceChangesOnDisk) {
    // More records than one block of the copy, so that a change can come
    // between two blocks (the progress is told between them).
    Bytes records;
    for (int i = 0; i < 2500; ++i) {
        const Bytes one = sampleImage(i % 7);
        records.insert(records.end(), one.begin(), one.end());
    }
    const Bytes shorter = sampleImages({5});
    const auto rewriteShorter = [&] { writeFile(path("run.spf"), shorter); };
    const auto replace = [&] {
        writeFile(path("other.spf"), records);
        fs::rename(path("other.spf"), path("run.spf"));
    };
    const auto append = [&] {
        std::ofstream out(path("run.spf"), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(shorter.data()), static_cast<std::streamsize>(shorter.size()));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool whileCopying;
        bool givesUp;
    };
    const Case cases[] = {
        {"rewritten shorter before the copy", rewriteShorter, false, true},
        {"rewritten shorter while it is copied", rewriteShorter, true, true},
        {"another file of the same length put in its place", replace, false, true},
        {"a record appended", append, true, false},
        {"unchanged", [] {}, false, false},
    };
    const Bytes old = sampleImage(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("run.spf"), records);
        writeFile(path("copy.spf"), old);
        const Fd fd(::open(path("run.spf").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fd.get(), 0);
        if (!c.whileCopying) c.change();
        bool changed = false;
        const std::string error = copyRecordFile(HeldRecordFile {fd.get(), path("run.spf"), 2500}, path("copy.spf"),
                                                 [&](std::uint64_t copied, std::uint64_t) {
                                                     if (c.whileCopying && !changed && copied > 0) {
                                                         c.change();
                                                         changed = true;
                                                     }
                                                     return true;
                                                 });
        if (c.givesUp) {
            EXPECT_EQ(error, path("run.spf") + " changed on disk");
            EXPECT_TRUE(readFile(path("copy.spf")) == old) << "the old target stays";
        } else {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(readFile(path("copy.spf")) == records) << "the records held, all of them";
        }
        EXPECT_EQ(entries(), (std::set<std::string> {"copy.spf", "run.spf"})) << "no temporary file is left";
    }
}

}  // namespace
