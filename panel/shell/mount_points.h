// The "drives" of the directory chooser: on this platform there are no
// drive letters, so Drive1 lists the mount points that hold the operator's
// files. The parsing and filtering are pure functions over the text of
// /proc/self/mounts; only readMountPoints() touches the system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

// One line of /proc/self/mounts (fstab format): device, mount path and file
// system type, with the kernel's octal escapes ("\040" for a blank, "\011"
// tab, "\012" newline, "\134" backslash) already decoded.
struct MountEntry {
    std::string device;
    std::string path;
    std::string type;

    bool operator==(const MountEntry&) const = default;
};

// Every well-formed line of a mounts text, in file order. Lines with fewer
// than three fields are skipped; a backslash not followed by three octal
// digits is kept as it stands.
std::vector<MountEntry> parseMountTable(std::string_view mountsText);

// Whether a mount is worth offering as a drive. Kernel and pseudo file
// systems (proc, sysfs, cgroup*, devpts, mqueue, debugfs, ...) are not;
// neither is anything mounted under /proc, /sys or /dev, nor a tmpfs under
// /run (per-user runtime folders); snap images under /snap are dropped as
// well. Real file systems anywhere else, removable media under /run/media
// included, are kept, as is a tmpfs elsewhere (for example /tmp).
bool isUserMount(const MountEntry& entry);

// The mount paths of the user mounts of a mounts text, sorted by path and
// without duplicates ("/" first when present).
std::vector<std::string> userMountPoints(std::string_view mountsText);

// The mount point among `mountPoints` that holds the absolute path `path`:
// the longest one that equals the path or is a leading run of whole path
// components of it ("/home" holds "/home/op" but not "/homework"). Empty
// when none does.
std::string mountPointHolding(const std::vector<std::string>& mountPoints, std::string_view path);

// The user mounts of the running system, read from /proc/self/mounts (or
// /proc/mounts), keeping only those that are directories. {"/"} when the
// table cannot be read or lists nothing usable.
std::vector<std::string> readMountPoints();

}  // namespace rva::panel
