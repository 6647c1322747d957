// What the program's windows share in building their controls: every
// control carries the name the program knows it by as its objectName
// ("chkMKR(0)" for a member of a control array) and an accessible name that
// says what it is; texts cross between the logic (UTF-8 std::string) and Qt;
// a window closes together with the frame it sits in.
#pragma once

#include <QMdiSubWindow>
#include <QString>
#include <QWidget>

#include <string>

namespace rva::panel {

template <typename W>
W* named(W* widget, const QString& objectName, const QString& accessibleName) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    return widget;
}

// The name of member i of a control array: "chkMKR(0)".
inline QString indexed(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

inline QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string utf8(const QString& text) { return text.toStdString(); }

// Closes `window` by its MDI frame when it sits in one (the frame goes with
// it), else the window itself.
inline void closeWithFrame(QWidget* window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) frame->close();
    else window->close();
}

}  // namespace rva::panel
