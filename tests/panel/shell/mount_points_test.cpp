// The mount table behind Drive1: parsing /proc/self/mounts with its octal
// escapes, choosing the mounts worth offering, and the mount that holds a
// path.
#include "mount_points.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace rva::panel;

namespace {

TEST(MountTable, ParsesFieldsAndDecodesOctalEscapes) {
    struct Case {
        std::string line;
        MountEntry entry;
    };
    const std::vector<Case> cases = {
        {"/dev/sda1 / ext4 rw,relatime 0 0", {"/dev/sda1", "/", "ext4"}},
        {"/dev/sdb1 /media/op/USB\\040STICK vfat rw 0 0", {"/dev/sdb1", "/media/op/USB STICK", "vfat"}},
        {"//srv/share /mnt/a\\011b\\134c cifs rw 0 0", {"//srv/share", "/mnt/a\tb\\c", "cifs"}},
        {"/dev/sdc1 /mnt/new\\012line ext4 rw 0 0", {"/dev/sdc1", "/mnt/new\nline", "ext4"}},
        // Escapes at the very end of a field, and in the device field.
        {"my\\040disk /data\\040 xfs rw 0 0", {"my disk", "/data ", "xfs"}},
        // A backslash without three octal digits stays as it is.
        {"/dev/x /odd\\08\\12 ext4 rw 0 0", {"/dev/x", "/odd\\08\\12", "ext4"}},
        // Tabs and runs of blanks separate fields too.
        {"tmpfs\t/tmp   tmpfs rw 0 0", {"tmpfs", "/tmp", "tmpfs"}},
        // Only the first three fields matter.
        {"/dev/vda /home ext4", {"/dev/vda", "/home", "ext4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto entries = parseMountTable(c.line + "\n");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0], c.entry);
    }
}

TEST(MountTable, SkipsMalformedLinesAndKeepsFileOrder) {
    const std::string text =
        "/dev/sda1 / ext4 rw 0 0\n"
        "\n"
        "   \n"
        "broken-line /only-two\n"
        "/dev/sda2 /home ext4 rw 0 0";  // last line without a newline
    const auto entries = parseMountTable(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "/");
    EXPECT_EQ(entries[1].path, "/home");
    EXPECT_TRUE(parseMountTable("").empty());
}

TEST(MountTable, OffersRealFileSystemsOnly) {
    struct Case {
        MountEntry entry;
        bool offered;
    };
    const std::vector<Case> cases = {
        {{"/dev/sda1", "/", "ext4"}, true},
        {{"overlay", "/", "overlay"}, true},  // the root of a container
        {{"/dev/sda2", "/home", "ext4"}, true},
        {{"/dev/sda3", "/boot/efi", "vfat"}, true},
        {{"/dev/sdb1", "/media/op/USB STICK", "vfat"}, true},
        {{"/dev/sdb1", "/run/media/op/STICK", "exfat"}, true},  // removable media under /run
        {{"srv:/export", "/mnt/nfs", "nfs4"}, true},
        {{"tmpfs", "/tmp", "tmpfs"}, true},
        {{"proc", "/proc", "proc"}, false},
        {{"sysfs", "/sys", "sysfs"}, false},
        {{"cgroup", "/sys/fs/cgroup/cpu", "cgroup"}, false},
        {{"cgroup2", "/cgroup-elsewhere", "cgroup2"}, false},
        {{"devpts", "/dev/pts", "devpts"}, false},
        {{"mqueue", "/dev/mqueue", "mqueue"}, false},
        {{"udev", "/dev", "devtmpfs"}, false},
        {{"tmpfs", "/dev/shm", "tmpfs"}, false},
        {{"tmpfs", "/run", "tmpfs"}, false},
        {{"tmpfs", "/run/user/1000", "tmpfs"}, false},
        {{"tmpfs", "/sys/fs/cgroup", "tmpfs"}, false},
        {{"binfmt_misc", "/proc/sys/fs/binfmt_misc", "binfmt_misc"}, false},
        {{"systemd-1", "/proc/sys/fs/binfmt_misc", "autofs"}, false},
        {{"debugfs", "/sys/kernel/debug", "debugfs"}, false},
        {{"gvfsd-fuse", "/run/user/1000/gvfs", "fuse.gvfsd-fuse"}, false},
        {{"/dev/loop3", "/snap/core/123", "squashfs"}, false},
        // A name that merely begins like a system folder is a real mount.
        {{"/dev/sdd1", "/devices", "ext4"}, true},
        {{"/dev/sdd2", "/system-backup", "ext4"}, true},
        {{"/dev/sdd3", "/runs", "tmpfs"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.type + " on " + c.entry.path);
        EXPECT_EQ(isUserMount(c.entry), c.offered);
    }
}

TEST(MountTable, UserMountPointsAreSortedAndUnique) {
    const std::string text =
        "sysfs /sys sysfs rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/op/USB\\040STICK vfat rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n";  // mounted twice over itself
    EXPECT_EQ(userMountPoints(text), (std::vector<std::string>{"/", "/home", "/media/op/USB STICK"}));
}

TEST(MountTable, MountPointHoldingAPathIsTheLongestWholeComponentMatch) {
    const std::vector<std::string> mounts = {"/", "/home", "/home/op/data", "/media/op/USB STICK"};
    struct Case {
        std::string path;
        std::string holder;
    };
    const std::vector<Case> cases = {
        {"/", "/"},
        {"/etc", "/"},
        {"/home", "/home"},
        {"/home/op", "/home"},
        {"/home/op/data", "/home/op/data"},
        {"/home/op/data/shots", "/home/op/data"},
        {"/home/op/database", "/home"},  // not below /home/op/data
        {"/homework", "/"},              // not below /home
        {"/media/op/USB STICK/pics", "/media/op/USB STICK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mountPointHolding(mounts, c.path), c.holder);
    }
    EXPECT_EQ(mountPointHolding({"/home"}, "/etc"), "");
    EXPECT_EQ(mountPointHolding({}, "/etc"), "");
}

TEST(MountTable, RunningSystemOffersFoldersOnly) {
    const auto mounts = readMountPoints();
    ASSERT_FALSE(mounts.empty());
    for (const std::string& mount : mounts) {
        SCOPED_TRACE(mount);
        EXPECT_TRUE(std::filesystem::is_directory(mount));
        for (const std::string system : {"/proc", "/sys"})
            EXPECT_FALSE(mount == system || mount.rfind(system + "/", 0) == 0);
    }
    // The current directory lies on one of them, and the one chosen is the
    // file system the kernel reports for it: "/" holds every absolute path,
    // so only the device tells a right answer from a wrong one.
    const std::string here = std::filesystem::current_path().string();
    const std::string holder = mountPointHolding(mounts, here);
    ASSERT_FALSE(holder.empty());
    struct stat hereStat {}, holderStat {};
    ASSERT_EQ(::stat(here.c_str(), &hereStat), 0);
    ASSERT_EQ(::stat(holder.c_str(), &holderStat), 0);
    EXPECT_EQ(holderStat.st_dev, hereStat.st_dev) << here << " is held by " << holder;
}

}  // namespace
