// The GUI thread's queue on Qt's event loop.
#pragma once

#include "dispatcher.h"

#include <QObject>

namespace rva::panel {

// Posts to the thread that created it (the GUI thread). Functions still
// waiting when it is destroyed are dropped.
class QtDispatcher : public Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;

    void post(std::function<void()> fn) override;
    void postAfter(int ms, std::function<void()> fn) override;

private:
    // The receiver of the posted calls: destroying it drops what waits.
    QObject context_;
};

}  // namespace rva::panel
