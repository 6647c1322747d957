// What the program's windows share in building their controls: every
// control carries the name the program knows it by as its objectName
// ("chkMKR(0)" for a member of a control array); texts cross between the
// logic (UTF-8 std::string) and Qt; a window closes together with the frame
// it sits in.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QString>
#include <QWidget>

#include <string>
#include <type_traits>

namespace rva::panel {

// A control that shows a text of its own (a button's or a check box's
// caption, a label's text, a group box's title). It gets no accessible
// name: Qt's accessibility then names it by the text on screen, without
// the '&' of a mnemonic, and announces every change of that text (the
// widgets' setText and setTitle send the name change themselves, but only
// while no fixed name stands in the way).
template <typename W>
W* named(W* widget, const QString& objectName) {
    widget->setObjectName(objectName);
    return widget;
}

// A control that shows no text of its own (a text box, a drop-down list,
// spin arrows, a picture, a frame without a title): `accessibleName` says
// what it holds, with its unit where it has one ("CENTER (MHz)"). The text
// box of a list that is already editable gets the same name. Also for a
// caption that says too little alone, with a name that holds the caption
// as it stands ("Marker 1" for the check box "1"); such a name is fixed, so
// the caption must not change.
template <typename W>
W* named(W* widget, const QString& objectName, const QString& accessibleName) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    if constexpr (std::is_base_of_v<QComboBox, W>) {
        if (QLineEdit* edit = widget->lineEdit()) edit->setAccessibleName(accessibleName);
    }
    return widget;
}

// The name of member i of a control array: "chkMKR(0)".
inline QString indexed(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

inline QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string utf8(const QString& text) { return text.toStdString(); }

// Closes `window` by its MDI frame when it sits in one (the frame goes with
// it), else the window itself.
inline void closeWithFrame(QWidget* window) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        frame->close();
    else
        window->close();
}

}  // namespace rva::panel
