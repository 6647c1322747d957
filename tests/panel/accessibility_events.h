// What a screen reader gets from the program: the names and descriptions
// Qt's accessibility gives the widgets, and the events Qt sends when they
// change.
//
// Qt sends no accessibility event at all while no screen reader's bridge
// is active, and the offscreen platform has none: AccessibilityEvents
// switches Qt's accessibility on as a bridge does when it connects, and
// keeps every event sent meanwhile with the object's name and description
// as they read at that moment. Switching it on takes Qt's private platform
// headers at build time (Debian: qt6-base-private-dev); without them
// available() is false and no event is kept.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <ostream>
#include <set>
#include <vector>

class QWidget;

// A failed comparison shows the texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace rvatest {

// A caption as Qt's accessibility reads it: "&&" is an ampersand, any other
// '&' only marks the mnemonic.
QString withoutMnemonic(const QString& caption);

// Every visible widget under `root` as a screen reader meets it: a button,
// label or group box that shows a text has a name that contains that text
// (a label keeps its '&' unless it is a control's buddy); a group box
// without a title, a label that shows a picture, and every text box,
// drop-down list and pair of spin arrows has a name (a drop-down list: the
// name it is given, see the check). Adds a test failure for each that does
// not; returns the object names of the widgets seen.
std::set<QString> expectTextsAreNames(QWidget& root);

// What Qt's accessibility gives `object` as its name and its description
// ("<no interface>" when it gives no interface at all).
QString accessibleName(QObject* object);
QString accessibleDescription(QObject* object);

class AccessibilityEvents {
public:
    struct Heard {
        QPointer<QObject> object;
        QAccessible::Event type;
        QString name;
        QString description;
    };

    // Installs its update handler and switches accessibility on; the
    // destructor puts back the handler and the state it found. One at a
    // time.
    AccessibilityEvents();
    ~AccessibilityEvents();
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    static bool available();

    const std::vector<Heard>& heard() const { return heard_; }
    // The names (descriptions) that came with events of `type` on `object`,
    // oldest first.
    QStringList namesHeard(const QObject* object, QAccessible::Event type) const;
    QStringList descriptionsHeard(const QObject* object, QAccessible::Event type) const;
    void clear() { heard_.clear(); }

private:
    static void handle(QAccessibleEvent* event);

    std::vector<Heard> heard_;
    QAccessible::UpdateHandler previousHandler_ = nullptr;
    bool wasActive_ = false;
};

}  // namespace rvatest
