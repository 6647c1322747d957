#include "mount_points.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rva::panel {
namespace {

// The kernel writes blanks, tabs, newlines and backslashes in mount fields
// as a backslash and three octal digits.
std::string decodeOctalEscapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// `path` is `folder` or lies below it.
bool isAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    if (path.substr(0, folder.size()) != folder) return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

constexpr std::string_view kPseudoTypes[] = {
    "proc",       "sysfs",  "devtmpfs",  "devpts",  "mqueue",      "debugfs",         "tracefs",
    "securityfs", "pstore", "bpf",       "configfs", "fusectl",    "hugetlbfs",       "autofs",
    "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal",
    "nfsd",
};

}  // namespace

std::vector<MountEntry> parseMountTable(std::string_view mountsText) {
    std::vector<MountEntry> entries;
    while (!mountsText.empty()) {
        const std::size_t end = mountsText.find('\n');
        const std::string_view line = mountsText.substr(0, end);
        mountsText = end == std::string_view::npos ? std::string_view() : mountsText.substr(end + 1);
        const auto fields = splitFields(line);
        if (fields.size() < 3) continue;
        entries.push_back({decodeOctalEscapes(fields[0]), decodeOctalEscapes(fields[1]), decodeOctalEscapes(fields[2])});
    }
    return entries;
}

bool isUserMount(const MountEntry& entry) {
    const std::string_view type = entry.type;
    const std::string_view path = entry.path;
    if (path.empty() || path.front() != '/') return false;
    if (type.substr(0, 6) == "cgroup") return false;
    if (std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), type) != std::end(kPseudoTypes)) return false;
    for (const std::string_view system : {"/proc", "/sys", "/dev", "/snap"})
        if (isAtOrBelow(path, system)) return false;
    if (type == "tmpfs" && isAtOrBelow(path, "/run")) return false;
    return true;
}

std::vector<std::string> userMountPoints(std::string_view mountsText) {
    std::vector<std::string> paths;
    for (const MountEntry& entry : parseMountTable(mountsText))
        if (isUserMount(entry)) paths.push_back(entry.path);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::string mountPointHolding(const std::vector<std::string>& mountPoints, std::string_view path) {
    std::string best;
    for (const std::string& mount : mountPoints)
        if (isAtOrBelow(path, mount) && (best.empty() || mount.size() > best.size())) best = mount;
    return best;
}

std::vector<std::string> readMountPoints() {
    std::string text;
    for (const char* table : {"/proc/self/mounts", "/proc/mounts"}) {
        std::ifstream in(table);
        if (!in) continue;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!text.empty()) break;
    }
    std::vector<std::string> result;
    for (std::string& mount : userMountPoints(text)) {
        // Single files bind-mounted into a container (/etc/hosts) are not
        // folders to choose from.
        std::error_code error;
        if (std::filesystem::is_directory(mount, error)) result.push_back(std::move(mount));
    }
    if (result.empty()) result.push_back("/");
    return result;
}

}  // namespace rva::panel
