// Whether a serial port is in use by another application, who holds it,
// and why it cannot be opened.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rva::panel {

// Where programs leave UUCP lock files ("LCK..ttyUSB0").
inline const std::vector<std::string> kUucpLockFolders {"/var/lock", "/run/lock"};

// Who holds a serial device.
struct PortHolder {
    long pid = 0;      // 0 when the system does not tell
    std::string name;  // the program's name (/proc/<pid>/comm), "" when unknown
};
// The holder of `device` other than this process: the process of an exclusive
// lock (/proc/locks), a live process named by a believable UUCP lock file,
// or, when the device refuses to open as busy (held for exclusive use without
// a lock), the first other process found with it open among /proc/*/fd (pid
// 0 when none can be seen). nullopt when nobody else holds it or it does not
// exist. A lock held by this process (the library's own port) does not count.
//
// A UUCP lock file is "LCK..<name>" in one of `lockFolders`, <name> being the
// last part of the device's real path (a link such as
// /dev/serial/by-id/usb-... leading to /dev/ttyUSB0 is locked as
// "LCK..ttyUSB0") or, when that differs, of `device` itself. It is believed when it is a regular file (a FIFO, a
// link or anything else standing there is passed over without being waited
// on), of at most 64 bytes, naming a PID (ten ASCII digits padded with
// blanks, possibly followed by more words, or four binary bytes) of a live
// process other than this one, and when it belongs to root or to the user
// that process runs as. The lock folders are world-writable: a file another
// user made naming PID 1 locks nobody out.
std::optional<PortHolder> serialDeviceHolder(const std::string& device,
                                             const std::vector<std::string>& lockFolders = kUucpLockFolders);

// True when another program holds the device: an exclusive lock (flock) of
// another process, a believable UUCP lock file (see serialDeviceHolder), or
// a device opened for exclusive use (the open is refused as busy). A lock
// held by this process (the library's own port) does not count. A device
// that does not exist is not in use: opening it fails later, where the
// failure is reported. The same as serialDeviceHolder(device).has_value().
// Never waits on what stands in the lock folders; it may take a moment
// while it looks through /proc: call it off the GUI thread.
bool serialDeviceInUseByAnother(const std::string& device,
                                const std::vector<std::string>& lockFolders = kUucpLockFolders);

// What a device is, to tell whether the device that appears at a path is
// the one that was there before.
struct DeviceMark {
    bool present = false;         // the path leads to an existing file (symbolic links followed)
    unsigned long long rdev = 0;  // its st_rdev
    std::string usbIdentity;      // "0403:6001 A10K3XYZ" (idVendor:idProduct serial) for a USB adapter,
                                  // "0403:6001" when it has no serial, "" for any other device
};
// `sysRoot` is where sysfs is mounted ("/sys"); tests pass a folder of their own.
// The identity comes from the first folder at or above
// <sysRoot>/class/tty/<name>/device (resolved; never above sysRoot) that
// holds idVendor and idProduct, <name> being the last part of the device's
// real path.
DeviceMark markDevice(const std::string& path, const std::string& sysRoot = "/sys");
// The same adapter: both present, and equal USB identities when both have one.
bool sameAdapter(const DeviceMark& before, const DeviceMark& now);

// Why serial port `port` (1..4), whose device is `device`, cannot be opened,
// in words a user can act on; "" when it opens. Call it only while this
// process does not hold the device itself. `devRoot` is where the serial
// devices that do exist are looked for ("/dev"); `lockFolders` where UUCP lock
// files are looked for (see serialDeviceHolder). The probe opens the device
// without blocking and closes it at once: it takes no lock and leaves the
// line settings as they are. The user and group names may come from a
// directory service: call it off the GUI thread.
std::string portProblem(int port, const std::string& device, const std::string& devRoot = "/dev",
                        const std::vector<std::string>& lockFolders = kUucpLockFolders);

}  // namespace rva::panel
