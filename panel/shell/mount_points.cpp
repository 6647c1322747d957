/*
 * Turns Qt's mounted volumes into a sorted list of folders and finds which entry holds a given
 * path. Both jobs rest on one whole-component prefix test, used to drop system folders and to
 * match mounts.
 */
#include "mount_points.h"

#include <QStorageInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace rva::panel {

namespace {

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    // The root already ends in a slash, so the general test below would fail: "/home"[1] is 'h',
    // not '/'.
    if (folder == "/") return !path.empty() && path.front() == '/';
    if (path.substr(0, folder.size()) != folder) return false;
    // Equal sizes are tested first, so the index stays inside `path`; "/runtime" fails against
    // "/run" because 't' follows.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

// System and runtime folders hold nothing the operator keeps.
constexpr std::string_view kSystemFolders[] = {"/proc", "/sys", "/dev", "/run", "/snap"};

}  // namespace

std::string mountPointHolding(const std::vector<std::string>& mountPoints, std::string_view path) {
    std::string best;
    for (const std::string& mount : mountPoints)
        if (isAtOrBelow(path, mount) && (best.empty() || mount.size() > best.size())) best = mount;
    return best;
}

std::vector<std::string> readMountPoints() {
    std::vector<std::string> result;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        std::string path = volume.rootPath().toStdString();
        const bool system = std::any_of(std::begin(kSystemFolders), std::end(kSystemFolders),
                                        [&](std::string_view folder) { return isAtOrBelow(path, folder); });
        // Removable media appear below /run/media: they stay.
        if (system && !isAtOrBelow(path, "/run/media")) continue;
        // Single files bind-mounted into a container (/etc/hosts) are not
        // folders to choose from.
        std::error_code error;
        // With `error` passed, a failed query returns false instead of throwing, and the volume is
        // left out.
        if (std::filesystem::is_directory(path, error)) result.push_back(std::move(path));
    }
    std::sort(result.begin(), result.end());
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    if (result.empty()) result.push_back("/");
    return result;
}

}  // namespace rva::panel
