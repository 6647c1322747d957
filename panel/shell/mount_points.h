// The "drives" of the directory chooser: on this platform there are no
// drive letters, so Drive1 lists the mounted volumes that hold the
// operator's files, as the system reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rva::panel {

// The mount point among `mountPoints` that holds the absolute path `path`:
// the longest one that equals the path or is a leading run of whole path
// components of it ("/home" holds "/home/op" but not "/homework"). Empty
// when none does.
std::string mountPointHolding(const std::vector<std::string>& mountPoints, std::string_view path);

// The mounted volumes of the running system that are ready and are
// folders, sorted by path without duplicates ("/" first): Qt's list of
// volumes, which leaves out the kernel's pseudo file systems, less those
// below /proc, /sys, /dev and /run (runtime folders) and snap images.
// {"/"} when the system lists nothing usable.
std::vector<std::string> readMountPoints();

}  // namespace rva::panel
