/*
 * Puts the Presenter's questions to the user through modal Qt dialogs and turns what was pressed
 * or picked into plain answers. The file calls share fileDialog, where one flag separates opening
 * from saving; openFile and saveFile keep only the path of its result. exec() blocks the caller
 * until the dialog closes, and a NormalPointer lives just around that call. The parent is read
 * anew for each dialog, so a change applies from the next one on.
 */
#include "qt_presenter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace rva::panel {
namespace {

QString toQString(const std::string& text) { return QString::fromStdString(text); }

// A box or dialog that waits for the user shows the normal pointer, also
// when it opens in the middle of a handler that shows the busy one.
class NormalPointer {
public:
    // Qt keeps override cursors on a stack: the arrow goes on top of the busy one, and popping it
    // brings the busy one back. Without an override nothing is pushed, and the destructor must
    // then pop nothing.
    NormalPointer() : lifted_(QApplication::overrideCursor() != nullptr) {
        if (lifted_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    // A copy would pop the cursor a second time.
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;
    ~NormalPointer() {
        if (lifted_) QApplication::restoreOverrideCursor();
    }

private:
    bool lifted_;
};

}  // namespace

QString qtNameFilter(const Presenter::Filter& filter) {
    QStringList parts;
    for (const auto& [description, pattern] : filter) {
        QStringList patterns = toQString(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        // Trimming can leave a part empty that the split kept: "*.txt; " splits into "*.txt" and a
        // blank, and the blank is dropped here, leaving "(*.txt)".
        patterns.removeAll(QString());
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        parts << toQString(description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

QtPresenter::QtPresenter(QWidget* parent) : parent_(parent) {}

void QtPresenter::setParentWidget(QWidget* parent) { parent_ = parent; }

QWidget* QtPresenter::parentWidget() const { return parent_; }

Presenter::Answer QtPresenter::message(const std::string& text, const std::string& title, Buttons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(toQString(title));
    box.setText(toQString(text));
    // Keeps text that looks like markup from being drawn as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    // Declared outside the block, so that the busy pointer is back before the answer is worked
    // out.
    int pressed = 0;
    {
        NormalPointer normal;
        pressed = box.exec();
    }
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return pressed == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo:
        return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    return Answer::Ok;
}

std::optional<std::string> QtPresenter::openFile(const std::string& title, const std::string& startPath,
                                                 const Filter& filter) {
    auto chosen = fileDialog(title, startPath, filter, false);
    if (!chosen) return std::nullopt;
    return chosen->path;
}

std::optional<std::string> QtPresenter::saveFile(const std::string& title, const std::string& startPath,
                                                 const Filter& filter) {
    auto chosen = fileDialog(title, startPath, filter, true);
    if (!chosen) return std::nullopt;
    return chosen->path;
}

std::optional<Presenter::SaveChoice> QtPresenter::saveFileWithType(const std::string& title,
                                                                   const std::string& startPath, const Filter& filter) {
    return fileDialog(title, startPath, filter, true);
}

std::optional<Presenter::SaveChoice> QtPresenter::fileDialog(const std::string& title, const std::string& startPath,
                                                             const Filter& filter, bool forSaving) {
    QFileDialog dialog(parent_, toQString(title), toQString(startPath));
    if (!filter.empty()) dialog.setNameFilter(qtNameFilter(filter));
    if (forSaving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    {
        NormalPointer normal;
        // Returning from here also runs the destructor of `normal`, so a cancelled dialog restores
        // the pointer too.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    // The index is found by rebuilding the list given to the dialog and looking up the selected
    // entry: the second of three pairs gives 1. No filter or no match gives -1, and pairs that
    // come out as the same text give the index of the first.
    const QStringList filters = qtNameFilter(filter).split(QStringLiteral(";;"));
    const int index = filter.empty() ? -1 : int(filters.indexOf(dialog.selectedNameFilter()));
    return SaveChoice {chosen.front().toStdString(), index};
}

}  // namespace rva::panel
