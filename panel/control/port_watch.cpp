/*
 * Remembers which device a port was opened on and later tells whether it is still there. A
 * successful select() stores the device's path and, given ports_, its mark; later checks take a
 * fresh mark at that path and compare. release() keeps both, so deviceReturn() can still recognise
 * the adapter.
 */
#include "port_watch.h"

namespace rva::panel {

Task<bool> PortWatch::select(int port) {
    const std::string device = ports_ ? ports_->deviceFor(port) : std::string();
    const bool opened = co_await facade_.SelectComPort(static_cast<std::int16_t>(port));
    // A failed open leaves device_ and mark_ describing the last port that did open.
    open_ = opened;
    if (opened) {
        device_ = device;
        if (ports_) mark_ = ports_->mark(device);
    }
    co_return opened;
}

Task<> PortWatch::release() {
    // Cleared before the wait, so a check made meanwhile already finds no open port.
    open_ = false;
    co_await facade_.SelectComPort(0);
}

Task<std::string> PortWatch::problemOf(int port) {
    if (!ports_) co_return std::string();
    const std::string device = ports_->deviceFor(port);
    std::string why = co_await ports_->problem(port, device);
    // It opens, but the library could not set it up: not a serial line.
    if (why.empty())
        why = "Port " + std::to_string(port) + ": " + device +
              " opens but takes no serial line settings (57600 baud, 8N1): it is not a serial port.";
    co_return why;
}

bool PortWatch::holdsWorkingPort(int port) {
    if (!ports_) return true;
    return open_ && !deviceGone() && ports_->deviceFor(port) == device_;
}

bool PortWatch::deviceGone() {
    // False after release() too, even with the adapter away: deviceReturn() answers then.
    if (!ports_ || !open_) return false;
    const DeviceMark now = ports_->mark(device_);
    return !now.present || now.rdev != mark_.rdev;
}

PortWatch::Return PortWatch::deviceReturn() {
    if (!ports_) return Return::Back;
    const DeviceMark now = ports_->mark(device_);
    if (!now.present) return Return::Away;
    return sameAdapter(mark_, now) ? Return::Back : Return::Another;
}

std::string PortWatch::anotherAdapterText() {
    const DeviceMark now = ports_ ? ports_->mark(device_) : DeviceMark {};
    return "Another adapter (" + now.usbIdentity + ") stands at " + device_ + "; waiting for the analyzer's adapter (" +
           mark_.usbIdentity + ") to be plugged in again.";
}

}  // namespace rva::panel
