// The busy pointer of a window's handlers: shown while at least one holder
// holds it, whatever order the holds end in; whatever is still held when
// the window goes is given back.
#pragma once

#include <QApplication>

namespace rva::panel {

class BusyPointer {
public:
    // `shape`: Qt::BusyCursor where the window stays usable meanwhile,
    // Qt::WaitCursor where the user waits for the handler to end.
    explicit BusyPointer(Qt::CursorShape shape) : shape_(shape) {}
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    ~BusyPointer() { releaseAll(); }

    void hold() {
        if (holds_++ == 0) QApplication::setOverrideCursor(shape_);
    }
    void release() {
        if (holds_ > 0 && --holds_ == 0) QApplication::restoreOverrideCursor();
    }
    void releaseAll() {
        while (holds_ > 0) release();
    }

private:
    Qt::CursorShape shape_;
    int holds_ = 0;
};

// The busy pointer for as long as one piece of work lives (a file written
// in the background: the window stays usable meanwhile). Nothing is shown
// where the program runs without a QApplication (the tools, the tests of
// the logic).
class ScopedBusyPointer {
public:
    ScopedBusyPointer() : shown_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_) QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ScopedBusyPointer(const ScopedBusyPointer&) = delete;
    ScopedBusyPointer& operator=(const ScopedBusyPointer&) = delete;
    ~ScopedBusyPointer() {
        if (shown_) QApplication::restoreOverrideCursor();
    }

private:
    bool shown_;
};

}  // namespace rva::panel
