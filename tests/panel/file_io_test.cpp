// Temporary files that take a path's place once complete: what the folder
// shows while one is written, how it is placed, and which names a later
// start removes.
#include "file_io.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool writeText(int fd, const std::string& text) {
    return writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Each case with an unnamed file (what this machine's file systems give)
// and with a named one (a file system without unnamed files).
class TemporaryFiles : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        setNamedTemporariesForTesting(named());
    }
    void TearDown() override { setNamedTemporariesForTesting(false); }

    bool named() const { return GetParam(); }
    std::string path(const std::string& name) const { return folder_.path() + "/" + name; }
    std::set<std::string> entries() const { return namesIn(folder_.path()); }

    // While `temp` is being written for `target`, the folder holds `before`
    // and, for a named file only, the file's own name.
    void expectOnlyItsOwnName(const TemporaryFile& temp, const std::string& target,
                              std::set<std::string> before) const {
        if (named()) {
            const std::string name = fs::path(temp.name()).filename().string();
            EXPECT_EQ(name.rfind(target + ".rva236-tmp.", 0), 0u) << name;
            before.insert(name);
        } else {
            EXPECT_EQ(temp.name(), "");
        }
        EXPECT_EQ(entries(), before);
    }

    rvatest::TempFolder folder_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(TemporaryFiles, ReplaceTakesTheOldFilesPlaceOnlyWhenPlaced) {
    const mode_t umaskBefore = ::umask(022);
    for (const bool oldFile : {false, true}) {
        SCOPED_TRACE(oldFile ? "over an old file" : "a new name");
        if (oldFile) putText(path("out.txt"), "old");
        TemporaryFile temp;
        ASSERT_TRUE(temp.create(path("out.txt"), 0666)) << std::strerror(errno);
        ASSERT_TRUE(writeText(temp.fd(), "new text"));
        expectOnlyItsOwnName(temp, "out.txt", oldFile ? std::set<std::string> {"out.txt"} : std::set<std::string> {});
        if (oldFile) {
            EXPECT_EQ(textOf(path("out.txt")), "old");
        }
        ASSERT_TRUE(temp.place(TemporaryFile::Placing::Replace)) << std::strerror(errno);
        EXPECT_EQ(temp.fd(), -1);
        EXPECT_EQ(temp.name(), "");
        EXPECT_EQ(textOf(path("out.txt")), "new text");
        EXPECT_EQ(entries(), (std::set<std::string> {"out.txt"}));
        EXPECT_EQ(fs::status(path("out.txt")).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        fs::remove(path("out.txt"));
    }
    ::umask(umaskBefore);
}

// A symbolic link at the path is replaced by the new file; the file it led
// to stays as it was.
TEST_P(TemporaryFiles, ReplaceTakesTheLinksPlace) {
    putText(path("other.txt"), "other");
    fs::create_symlink(path("other.txt"), path("link.txt"));
    fs::create_symlink(path("nowhere.txt"), path("dangling.txt"));
    for (const std::string name : {"link.txt", "dangling.txt"}) {
        SCOPED_TRACE(name);
        TemporaryFile temp;
        ASSERT_TRUE(temp.create(path(name), 0600)) << std::strerror(errno);
        ASSERT_TRUE(writeText(temp.fd(), "new"));
        ASSERT_TRUE(temp.place(TemporaryFile::Placing::Replace)) << std::strerror(errno);
        EXPECT_FALSE(fs::is_symlink(path(name)));
        EXPECT_EQ(textOf(path(name)), "new");
    }
    EXPECT_EQ(textOf(path("other.txt")), "other");
    EXPECT_EQ(entries(), (std::set<std::string> {"other.txt", "link.txt", "dangling.txt"}));
}

// KeepOther places the file only where nothing has the name, a dangling
// link included; else EEXIST, and what was there stays.
TEST_P(TemporaryFiles, KeepOtherLeavesATakenNameAlone) {
    putText(path("taken.jpg"), "old");
    fs::create_symlink(path("nowhere.jpg"), path("dangling.jpg"));
    for (const std::string name : {"taken.jpg", "dangling.jpg"}) {
        SCOPED_TRACE(name);
        TemporaryFile temp;
        ASSERT_TRUE(temp.create(path(name), 0666)) << std::strerror(errno);
        ASSERT_TRUE(writeText(temp.fd(), "new"));
        errno = 0;
        EXPECT_FALSE(temp.place(TemporaryFile::Placing::KeepOther));
        EXPECT_EQ(errno, EEXIST) << std::strerror(errno);
        EXPECT_EQ(temp.fd(), -1);
    }
    EXPECT_EQ(textOf(path("taken.jpg")), "old");
    EXPECT_TRUE(fs::is_symlink(path("dangling.jpg")));
    EXPECT_EQ(entries(), (std::set<std::string> {"taken.jpg", "dangling.jpg"}));

    TemporaryFile free;
    ASSERT_TRUE(free.create(path("free.jpg"), 0666)) << std::strerror(errno);
    ASSERT_TRUE(writeText(free.fd(), "picture"));
    ASSERT_TRUE(free.place(TemporaryFile::Placing::KeepOther)) << std::strerror(errno);
    EXPECT_EQ(textOf(path("free.jpg")), "picture");
    EXPECT_EQ(entries(), (std::set<std::string> {"taken.jpg", "dangling.jpg", "free.jpg"}));
}

TEST_P(TemporaryFiles, AFileGivenUpLeavesNothing) {
    putText(path("out.txt"), "old");
    {
        TemporaryFile temp;
        ASSERT_TRUE(temp.create(path("out.txt"), 0666)) << std::strerror(errno);
        ASSERT_TRUE(writeText(temp.fd(), "half"));
    }
    EXPECT_EQ(entries(), (std::set<std::string> {"out.txt"}));
    TemporaryFile temp;
    ASSERT_TRUE(temp.create(path("out.txt"), 0666)) << std::strerror(errno);
    // A second create gives the first file up.
    ASSERT_TRUE(temp.create(path("out.txt"), 0666)) << std::strerror(errno);
    expectOnlyItsOwnName(temp, "out.txt", {"out.txt"});
    temp.discard();
    EXPECT_EQ(temp.fd(), -1);
    errno = 0;
    EXPECT_FALSE(temp.place(TemporaryFile::Placing::Replace));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(textOf(path("out.txt")), "old");
    EXPECT_EQ(entries(), (std::set<std::string> {"out.txt"}));
}

// A folder that is missing or is no folder fails with the system's reason,
// the same for both kinds.
TEST_P(TemporaryFiles, FailuresKeepTheSystemsReason) {
    putText(path("plain"), "");
    struct Case {
        std::string target;
        int error;
    } cases[] = {
        {path("missing/out.txt"), ENOENT},
        {path("plain/out.txt"), ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TemporaryFile temp;
        errno = 0;
        EXPECT_FALSE(temp.create(c.target, 0666));
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
        EXPECT_EQ(temp.fd(), -1);
        EXPECT_EQ(temp.name(), "");
    }
    EXPECT_EQ(entries(), (std::set<std::string> {"plain"}));
}

// replaceFile, which every data file of the program goes through: while the
// new contents are written the folder shows nothing new (a named file's
// own name only), and the old file's tail can follow.
TEST_P(TemporaryFiles, ReplaceFileWritesThroughATemporaryFile) {
    putText(path("RVA236.Log"), "0123456789");
    const std::string error = replaceFileWith(path("RVA236.Log"), [&](int fd, int old) {
        EXPECT_GE(old, 0);
        const std::set<std::string> seen = entries();
        EXPECT_EQ(seen.size(), named() ? 2u : 1u);
        EXPECT_EQ(seen.count("RVA236.Log"), 1u);
        EXPECT_EQ(textOf(path("RVA236.Log")), "0123456789");
        return writeText(fd, "abc") ? 0 : errno;
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(textOf(path("RVA236.Log")), "abc");
    const std::string tail = "xy";
    EXPECT_EQ(replaceFile(path("RVA236.Log"), std::span(reinterpret_cast<const std::uint8_t*>(tail.data()), 2),
                          OldTail::Keep),
              "");
    EXPECT_EQ(textOf(path("RVA236.Log")), "xyc");
    EXPECT_EQ(entries(), (std::set<std::string> {"RVA236.Log"}));

    // Given up by its writer: the old file as it was, nothing else.
    EXPECT_EQ(replaceFileWith(path("RVA236.Log"), [](int, int) { return ENOSPC; }),
              path("RVA236.Log") + ": No space left on device");
    EXPECT_EQ(textOf(path("RVA236.Log")), "xyc");
    EXPECT_EQ(entries(), (std::set<std::string> {"RVA236.Log"}));
}

// The part of a named temporary file's name that stands for this machine,
// as a file made now gives it.
std::string hostPartOfTemporaryNames(const std::string& folder) {
    setNamedTemporariesForTesting(true);
    TemporaryFile temp;
    const bool made = temp.create(folder + "/probe", 0600);
    setNamedTemporariesForTesting(false);
    EXPECT_TRUE(made) << std::strerror(errno);
    const std::string name = fs::path(temp.name()).filename().string();
    const std::string tag = "probe.rva236-tmp.";
    EXPECT_EQ(name.rfind(tag, 0), 0u) << name;
    const std::size_t end = name.find('.', tag.size());
    return name.substr(tag.size(), end == std::string::npos ? 0 : end - tag.size());
}

// Only files of the temporary pattern, made on this machine by a process
// that is gone, are removed. No process ever has the id 4194305: the kernel
// gives out ids below 4194304.
TEST(StaleTemporaries, OnlyFilesOfProcessesThatAreGoneAreRemoved) {
    rvatest::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string host = hostPartOfTemporaryNames(folder.path());
    ASSERT_FALSE(host.empty());
    ASSERT_EQ(namesIn(folder.path()), std::set<std::string> {});
    const std::string tag = ".rva236-tmp." + host + ".";
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"out.txt" + tag + "4194305.0", true},
        {"20240101_120000.jpg" + tag + "4194305.17", true},
        {"RVA236.Log" + tag + self + ".3", false},              // this process writes it
        {"a.lim" + tag + "1.0", false},                         // init runs for ever
        {"out.txt.rva236-tmp." + host + "x.4194305.0", false},  // another machine's
        {"out.txt.tmp.4194305.0", false},                       // not of the pattern
        {"out.txt" + tag + "4194305", false},
        {"out.txt" + tag + "4194305.0.bak", false},
        {"out.txt" + tag + "4194305x.0", false},
        {"out.txt" + tag + "99999999999999999999.0", false},
        {"out.txt" + tag + "0.0", false},
        {tag.substr(1) + "4194305.0", false},
    };
    std::set<std::string> kept;
    for (const Case& c : cases) {
        putText(folder.path() + "/" + c.name, "x");
        if (!c.removed) kept.insert(c.name);
    }
    // Of the pattern, but no regular file.
    const std::string inFolder = "d" + tag + "4194305.0";
    const std::string link = "l" + tag + "4194305.0";
    fs::create_directory(folder.path() + "/" + inFolder);
    fs::create_symlink(folder.path() + "/" + cases[2].name, folder.path() + "/" + link);
    kept.insert(inFolder);
    kept.insert(link);

    removeStaleTemporaries(folder.path());
    EXPECT_EQ(namesIn(folder.path()), kept);
}

}  // namespace
