// The Presenter of the running program: real Qt message boxes and file
// dialogs, modal to the window they are parented to.
#pragma once

#include "presenter.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace rva::panel {

// The filter pairs of a Presenter as one Qt name-filter string: each pair
// becomes "description (patterns)", pairs joined by ";;". The description
// is kept as given, even when it already names its pattern ("Trace
// Record(*.spf)" with "*.spf" gives "Trace Record(*.spf) (*.spf)"); the
// patterns of one pair may be separated by ";" as on other platforms and
// are passed to Qt separated by blanks; an empty pattern stands for "*".
QString qtNameFilter(const Presenter::Filter& filter);

class QtPresenter : public Presenter {
public:
    // `parent`, when given, owns the dialogs' position and modality; the
    // presenter does not own it and copes with it being destroyed first.
    explicit QtPresenter(QWidget* parent = nullptr);

    void setParentWidget(QWidget* parent);
    QWidget* parentWidget() const;

    // A QMessageBox titled `title` showing `text`: OK; OK and Cancel
    // (Escape or closing the box answers Cancel); Yes and No (Escape or
    // closing answers No). OK, OK and Yes are the default buttons.
    Answer message(const std::string& text, const std::string& title, Buttons buttons = Buttons::Ok) override;

    // A QFileDialog starting at `startPath` (a folder, or a file that is
    // then preselected). openFile accepts existing files only. saveFile asks
    // no overwrite question: the callers ask their own.
    std::optional<std::string> openFile(const std::string& title, const std::string& startPath,
                                        const Filter& filter) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& startPath,
                                        const Filter& filter) override;
    // saveFile, with the index of the name filter selected when the dialog
    // was accepted.
    std::optional<SaveChoice> saveFileWithType(const std::string& title, const std::string& startPath,
                                               const Filter& filter) override;

private:
    std::optional<SaveChoice> fileDialog(const std::string& title, const std::string& startPath, const Filter& filter,
                                         bool forSaving);

    QPointer<QWidget> parent_;
};

}  // namespace rva::panel
