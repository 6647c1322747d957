// The volumes behind Drive1: those the running system offers, and the one
// that holds a path.
#include "mount_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace rva::panel;

namespace {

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
    EXPECT_TRUE(std::is_sorted(mounts.begin(), mounts.end()));
    EXPECT_EQ(std::adjacent_find(mounts.begin(), mounts.end()), mounts.end()) << "no duplicates";
    for (const std::string& mount : mounts) {
        SCOPED_TRACE(mount);
        EXPECT_TRUE(std::filesystem::is_directory(mount));
        for (const std::string system : {"/proc", "/sys", "/dev"})
            EXPECT_FALSE(mount == system || mount.rfind(system + "/", 0) == 0);
    }
    // The current directory lies on one of them, and the one chosen is the
    // file system the kernel reports for it: "/" holds every absolute path,
    // so only the device tells a right answer from a wrong one.
    const std::string here = std::filesystem::current_path().string();
    const std::string holder = mountPointHolding(mounts, here);
    ASSERT_FALSE(holder.empty());
    struct stat hereStat {
    }, holderStat {};
    ASSERT_EQ(::stat(here.c_str(), &hereStat), 0);
    ASSERT_EQ(::stat(holder.c_str(), &holderStat), 0);
    EXPECT_EQ(holderStat.st_dev, hereStat.st_dev) << here << " is held by " << holder;
}

}  // namespace
