#include "qt_dispatcher.h"

#include <QMetaObject>
#include <QTimer>

namespace rva::panel {

QtDispatcher::QtDispatcher() = default;
QtDispatcher::~QtDispatcher() = default;

void QtDispatcher::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

void QtDispatcher::postAfter(int ms, std::function<void()> fn) {
    // A precise timer: the settle wait of 200 ms must not become 210.
    QTimer::singleShot(ms > 0 ? ms : 0, Qt::PreciseTimer, &context_, std::move(fn));
}

}  // namespace rva::panel
