// Limit files: the 16-byte records against bytes written by hand (the
// numbers keep every bit by the codec's rule, tested there), files that
// end inside a record, what is not a regular file, the bound on the
// points read, the list of limit names, and writing that never leaves a
// torn file.
#include "limit_file.h"

#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<LimitPoint>;

const Points kTwoPoints = {{150.0, -40.0}, {151.5, -20.25}};
// kTwoPoints as a limit file holds them.
const Bytes kTwoPointsImage = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x62, 0x40,  // 150.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xC0,  // -40.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x62, 0x40,  // 151.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x34, 0xC0,  // -20.25
};

Bytes prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

// The image of kTwoPoints followed by one stray byte, cut at each size.
struct Cut {
    std::size_t size;
    Points points;
};
std::vector<Cut> cuts() {
    return {
        {0, {}},
        {1, {}},
        {15, {}},
        {16, {kTwoPoints[0]}},
        {17, {kTwoPoints[0]}},
        {31, {kTwoPoints[0]}},
        {32, kTwoPoints},
        {33, kTwoPoints},
    };
}

TEST(LimitRecord, TwoPointsByteForByte) {
    EXPECT_EQ(encodeLimitFile(kTwoPoints), kTwoPointsImage);
    EXPECT_EQ(decodeLimitFile(kTwoPointsImage), kTwoPoints);
    EXPECT_EQ(encodeLimitFile(Points {}), Bytes {});
}

TEST(LimitRecord, OnlyWholeRecordsArePoints) {
    Bytes image = kTwoPointsImage;
    image.push_back(0x40);
    for (const Cut& cut : cuts()) {
        SCOPED_TRACE(testing::Message() << cut.size << " bytes");
        EXPECT_EQ(decodeLimitFile(prefix(image, cut.size)), cut.points);
    }
}

// A fresh folder per test, playing the working folder.
class LimitFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rva_limits_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        folder_ = pattern;
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    static Bytes readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
        return names;
    }

    std::string folder_;
};

// readLimitFile on a thread. Should it hang on a FIFO, a writer that opens
// and closes the other end sets it free and the test fails instead of
// waiting for the test timeout.
LimitReadResult readWithoutHanging(const std::string& path) {
    auto reading = std::async(std::launch::async, [&] { return readLimitFile(path); });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "readLimitFile blocked on " << path;
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return reading.get();
}

TEST_F(LimitFile, ReadsTheWholeRecordsOfAFile) {
    Bytes image = kTwoPointsImage;
    image.push_back(0x40);
    for (const Cut& cut : cuts()) {
        SCOPED_TRACE(testing::Message() << cut.size << " bytes");
        writeFile(path("mask.lim"), prefix(image, cut.size));
        const LimitReadResult result = readLimitFile(path("mask.lim"));
        EXPECT_EQ(result.status, LimitReadStatus::Read);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.points, cut.points);
    }
}

TEST_F(LimitFile, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(path("pipe.lim").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directory(path("x.lim"));
    writeFile(path("x.lim/inside"), kTwoPointsImage);
    writeFile(path("plain"), kTwoPointsImage);
    struct Case {
        std::string path;
        LimitReadStatus status;
        std::string error;
    } cases[] = {
        {path("pipe.lim"), LimitReadStatus::Unreadable, path("pipe.lim") + ": not a regular file"},
        {path("x.lim"), LimitReadStatus::Unreadable, path("x.lim") + ": Is a directory"},
        {path("missing.lim"), LimitReadStatus::NotFound, path("missing.lim") + ": No such file or directory"},
        {path("plain/y.lim"), LimitReadStatus::NotFound, path("plain/y.lim") + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const LimitReadResult result = readWithoutHanging(c.path);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.points.empty());
    }
    EXPECT_EQ(readFile(path("x.lim/inside")), kTwoPointsImage);
}

TEST_F(LimitFile, ReadsAtMostTheBound) {
    // Two marked records: the last one within the bound and the first one
    // beyond it.
    const std::size_t bound = kMaxLimitPoints;
    Bytes full((bound + 1) * 16, 0);
    std::copy(kTwoPointsImage.begin(), kTwoPointsImage.end(), full.begin() + static_cast<long>((bound - 1) * 16));

    // Exactly the bound, with half a record more: nothing is left out.
    writeFile(path("edge.lim"), prefix(full, bound * 16 + 8));
    const LimitReadResult edge = readLimitFile(path("edge.lim"));
    EXPECT_EQ(edge.status, LimitReadStatus::Read);
    ASSERT_EQ(edge.points.size(), bound);
    EXPECT_EQ(edge.points.back(), kTwoPoints[0]);
    EXPECT_EQ(edge.points.front(), LimitPoint {});

    // One record more: cut after the bound.
    writeFile(path("more.lim"), full);
    const LimitReadResult more = readLimitFile(path("more.lim"));
    EXPECT_EQ(more.status, LimitReadStatus::Cut);
    EXPECT_EQ(more.error, "");
    ASSERT_EQ(more.points.size(), bound);
    EXPECT_EQ(more.points.back(), kTwoPoints[0]);

    // A file of 4 GiB (sparse, so it costs no disk): still only the bound.
    { std::ofstream create(path("huge.lim")); }
    std::error_code error;
    fs::resize_file(path("huge.lim"), std::uintmax_t {1} << 32, error);
    if (error) GTEST_SKIP() << "no 4 GiB sparse file here: " << error.message();
    const LimitReadResult huge = readLimitFile(path("huge.lim"));
    EXPECT_EQ(huge.status, LimitReadStatus::Cut);
    EXPECT_EQ(huge.points.size(), bound);
}

TEST_F(LimitFile, ListsTheLimitNamesInByteOrder) {
    for (const char* name : {"b.lim", "a.lim", "B.lim", "a b.lim", "\xC3\xA9t\xC3\xA9.lim", "z.txt", "c.lim.bak",
                             ".hidden.lim", "x.LIM", "lim", "a.limit"})
        writeFile(path(name), kTwoPointsImage);
    fs::create_directory(path("y.lim"));
    fs::create_symlink("a.lim", path("link.lim"));
    fs::create_symlink("gone.lim", path("dangling.lim"));
    fs::create_symlink("y.lim", path("folderlink.lim"));
    ASSERT_EQ(::mkfifo(path("pipe.lim").c_str(), 0600), 0) << std::strerror(errno);

    // Upper case before lower case, and the two-byte "é" after every ASCII letter.
    const std::vector<std::string> expected = {"B", "a", "a b", "b", "link", "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(listLimitNames(folder_), expected);
    EXPECT_EQ(listLimitNames(folder_ + "/"), expected);
}

TEST_F(LimitFile, NoFolderGivesNoNames) {
    writeFile(path("plain"), kTwoPointsImage);
    EXPECT_TRUE(listLimitNames(path("missing")).empty());
    EXPECT_TRUE(listLimitNames(path("plain")).empty());
    EXPECT_TRUE(listLimitNames(folder_).empty());
}

TEST_F(LimitFile, WrittenFileReadsBack) {
    const LimitWriteResult written = writeLimitFile(path("mask.lim"), kTwoPoints);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.error, "");
    EXPECT_EQ(readFile(path("mask.lim")), kTwoPointsImage);
    EXPECT_EQ(readLimitFile(path("mask.lim")).points, kTwoPoints);

    // Fewer points replace a longer file entirely.
    writeFile(path("mask.lim"), Bytes(1000, 0x55));
    ASSERT_TRUE(writeLimitFile(path("mask.lim"), Points {kTwoPoints[1]}).ok);
    EXPECT_EQ(readFile(path("mask.lim")), Bytes(kTwoPointsImage.begin() + 16, kTwoPointsImage.end()));

    // No points: an empty file, which reads as no points.
    ASSERT_TRUE(writeLimitFile(path("mask.lim"), Points {}).ok);
    EXPECT_EQ(readFile(path("mask.lim")), Bytes {});
    const LimitReadResult empty = readLimitFile(path("mask.lim"));
    EXPECT_EQ(empty.status, LimitReadStatus::Read);
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(entries(), std::set<std::string> {"mask.lim"});
}

TEST_F(LimitFile, FailedWriteNamesThePathAndLeavesTheOldFile) {
    // The folder is missing.
    const std::string nowhere = path("missing/mask.lim");
    const LimitWriteResult missing = writeLimitFile(nowhere, kTwoPoints);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, nowhere + ": No such file or directory");
    EXPECT_TRUE(entries().empty());

    // A folder stands where the file should go.
    fs::create_directory(path("x.lim"));
    const LimitWriteResult folder = writeLimitFile(path("x.lim"), kTwoPoints);
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, path("x.lim") + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(path("x.lim")));
    fs::remove(path("x.lim"));

    // The write is cut off after 1000 bytes, as a full disk would cut it,
    // whatever the privileges of the user running the test.
    writeFile(path("mask.lim"), kTwoPointsImage);
    rvatest::FileSizeLimit fileSizeLimit(1000);
    if (!fileSizeLimit.set()) GTEST_SKIP() << "hard file size limit below 1000";
    const LimitWriteResult cut = writeLimitFile(path("mask.lim"), Points(100, kTwoPoints[1]));
    fileSizeLimit.lift();

    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error, path("mask.lim") + ": " + std::strerror(EFBIG));
    EXPECT_EQ(readFile(path("mask.lim")), kTwoPointsImage);
    EXPECT_EQ(entries(), std::set<std::string> {"mask.lim"});
}

}  // namespace
