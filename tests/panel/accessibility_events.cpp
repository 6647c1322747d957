/*
 * Checks the names that Qt's accessibility gives to widgets and records the accessibility events
 * sent while a recorder object exists. Names and descriptions are read through the interface Qt
 * returns for an object. The recorder registers itself in a file-wide pointer, because Qt's update
 * handler is a plain function and needs that pointer to find it. Its constructor installs the
 * handler and then switches accessibility on; its destructor undoes both. Without the private
 * platform headers, the switching is compiled out.
 */
#include "accessibility_events.h"

#include "spin_arrows.h"

#include <QAbstractButton>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

#if RVA_QT_PLATFORM_ACCESSIBILITY
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

#include <cassert>

namespace rvatest {

namespace {

AccessibilityEvents* listening = nullptr;

#if RVA_QT_PLATFORM_ACCESSIBILITY
// Null when there is no platform integration or when the integration offers no accessibility, so
// callers test the result.
QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}
#endif

// An object without an interface gives a visible marker, which keeps it apart from one whose text
// is empty.
QString text(QObject* object, QAccessible::Text which) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

}  // namespace

QString withoutMnemonic(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the '&' and takes the next character unexamined, so "&Save && E&xit" becomes "Save
        // & Exit". A lone '&' at the very end is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

std::set<QString> expectTextsAreNames(QWidget& root) {
    std::set<QString> seen;
    // The search goes through all levels below root but leaves out root itself. A widget counts as
    // visible only if its ancestors are shown too, so root must be shown before this is called.
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const QString who =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        SCOPED_TRACE(who.toStdString());
        const QString name = accessibleName(w);
        // Every visible widget is entered, whether or not a check below applies to it; those
        // without an object name share one empty entry.
        seen.insert(w->objectName());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty()) {
                EXPECT_TRUE(name.contains(withoutMnemonic(button->text()))) << name.toStdString();
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString shown = label->buddy() ? withoutMnemonic(label->text()) : label->text();
            if (!shown.isEmpty()) {
                EXPECT_TRUE(name.contains(shown)) << name.toStdString() << " for " << shown.toStdString();
            } else if (!label->pixmap().isNull()) {
                // A label with neither text nor picture is not required to have a name.
                EXPECT_FALSE(name.isEmpty()) << "a picture";
            }
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            if (frame->title().isEmpty()) {
                EXPECT_FALSE(name.isEmpty()) << "a frame without a title";
            } else {
                EXPECT_TRUE(name.contains(withoutMnemonic(frame->title()))) << name.toStdString();
            }
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            // Qt on Linux names a drop-down list by its current text and
            // leaves what it is for to the label relation; the name it is
            // given is what the other platforms read.
            EXPECT_FALSE(list->accessibleName().isEmpty());
        } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<rva::panel::SpinArrows*>(w)) {
            EXPECT_FALSE(name.isEmpty());
        }
    }
    return seen;
}

QString accessibleName(QObject* object) { return text(object, QAccessible::Name); }
QString accessibleDescription(QObject* object) { return text(object, QAccessible::Description); }

bool AccessibilityEvents::available() {
#if RVA_QT_PLATFORM_ACCESSIBILITY
    return platformAccessibility() != nullptr;
#else
    return false;
#endif
}

AccessibilityEvents::AccessibilityEvents() {
    // A second recorder would take over the pointer and leave the first one deaf, so only one may
    // exist at a time.
    assert(listening == nullptr);
    // Set before the handler is installed, so that the first event already finds its recorder.
    listening = this;
    previousHandler_ = QAccessible::installUpdateHandler(&AccessibilityEvents::handle);
#if RVA_QT_PLATFORM_ACCESSIBILITY
    if (QPlatformAccessibility* platform = platformAccessibility()) {
        // The state is read before it is changed, because the destructor has to restore it.
        wasActive_ = platform->isActive();
        platform->setActive(true);
    }
#endif
}

AccessibilityEvents::~AccessibilityEvents() {
#if RVA_QT_PLATFORM_ACCESSIBILITY
    // Accessibility goes back to its former state while this handler is still installed; the old
    // handler returns after that.
    if (QPlatformAccessibility* platform = platformAccessibility()) platform->setActive(wasActive_);
#endif
    QAccessible::installUpdateHandler(previousHandler_);
    listening = nullptr;
}

void AccessibilityEvents::handle(QAccessibleEvent* event) {
    if (listening == nullptr) return;
    // The texts are copied now because the widget may change them later. An event without an
    // interface is still kept, with both texts empty.
    Heard heard {event->object(), event->type(), {}, {}};
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
        heard.name = iface->text(QAccessible::Name);
        heard.description = iface->text(QAccessible::Description);
    }
    // The event ends here; the handler that was installed before is not called.
    listening->heard_.push_back(std::move(heard));
}

// The stored pointer turns null when its object is deleted, so events of a deleted object no
// longer match. The list is empty if nothing was heard.
QStringList AccessibilityEvents::namesHeard(const QObject* object, QAccessible::Event type) const {
    QStringList names;
    for (const Heard& h : heard_)
        if (h.object == object && h.type == type) names << h.name;
    return names;
}

QStringList AccessibilityEvents::descriptionsHeard(const QObject* object, QAccessible::Event type) const {
    QStringList descriptions;
    for (const Heard& h : heard_)
        if (h.object == object && h.type == type) descriptions << h.description;
    return descriptions;
}

}  // namespace rvatest
