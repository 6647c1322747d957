// QtPresenter: the filter pairs as Qt name filters, and the real message
// boxes and file dialogs answered from the event loop as an operator would.
#include "qt_presenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace rva::panel;

namespace {

// Runs `answer` on the modal dialog of type T as soon as the event loop of
// the dialog's exec() is running.
template <typename T>
void whenShown(std::function<void(T*)> answer) {
    // The timer fires on the next pass of an event loop, and that is the dialog's own, so
    // whenShown must be called before the call that blocks in exec(). answer is copied in because
    // whenShown has returned by then; what it captures by reference must live until the dialog
    // closes.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog of the expected kind is shown";
            // Rejecting a dialog of another kind ends its exec(), so the test fails instead of
            // hanging.
            if (auto* any = qobject_cast<QDialog*>(QApplication::activeModalWidget())) any->reject();
            return;
        }
        answer(dialog);
    });
}

TEST(QtNameFilter, JoinsThePairsAsQtFilters) {
    struct Case {
        Presenter::Filter filter;
        QString expected;
    };
    // Each pair becomes its name and the patterns in brackets, pairs joined by ";;". Inside a pair
    // semicolons turn into single spaces and extra blanks go: "*.jpg;*.jpeg; *.bmp" gives "*.jpg
    // *.jpeg *.bmp". A list with no pattern left, "" or " ; ", gives "*". Brackets already in a
    // name stay, which is why "(*.spf)" shows twice.
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"Trace Record(*.spf)", "*.spf"}}, "Trace Record(*.spf) (*.spf)"},
        {{{"Text File (*.txt)", "*.txt"}, {"All Files(*.*)", "*.*"}},
         "Text File (*.txt) (*.txt);;All Files(*.*) (*.*)"},
        {{{"Pictures", "*.jpg;*.jpeg; *.bmp"}}, "Pictures (*.jpg *.jpeg *.bmp)"},
        {{{"Anything", ""}}, "Anything (*)"},
        {{{"Anything", " ; "}}, "Anything (*)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(qtNameFilter(c.filter), c.expected);
    }
}

TEST(QtPresenterMessage, ShowsTitleTextAndButtonsAndReturnsTheAnswer) {
    using Buttons = Presenter::Buttons;
    using Answer = Presenter::Answer;
    struct Case {
        Buttons buttons;
        QMessageBox::StandardButtons shown;
        // The button clicked, or NoButton for the Escape key.
        QMessageBox::StandardButton pressed;
        Answer answer;
    };
    // Escape gives the declining answer, Cancel or No; with a lone OK button it gives Ok, as there
    // is nothing to decline.
    const std::vector<Case> cases = {
        {Buttons::Ok, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
        {Buttons::Ok, QMessageBox::Ok, QMessageBox::NoButton, Answer::Ok},
        {Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, Answer::Ok},
        {Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, Answer::Cancel},
        {Buttons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, Answer::Cancel},
        {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Answer::Yes},
        {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Answer::No},
        {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, Answer::No},
    };
    QWidget parent;
    parent.show();
    QtPresenter presenter(&parent);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // Copied out while the box is up and compared once message() has returned. The starting
        // values differ from the expected ones, so an answer that did not run fails the checks.
        QString title, text;
        QMessageBox::StandardButtons shown;
        QWidget* shownParent = nullptr;
        Qt::TextFormat format = Qt::AutoText;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            shown = box->standardButtons();
            shownParent = box->parentWidget();
            format = box->textFormat();
            if (c.pressed == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.pressed)->click();
        });

        // The text has a backslash, a line break and a tag: read as rich text, the tag would
        // vanish and the break would become a blank.
        const Answer answer = presenter.message("C:\\rec1.spf existed!\nReplace it? <b>", "Warning", c.buttons);

        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(title, "Warning");
        EXPECT_EQ(text, "C:\\rec1.spf existed!\nReplace it? <b>");
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shownParent, &parent);
        EXPECT_EQ(format, Qt::PlainText) << "paths and line breaks are shown as they are";
    }
}

class QtPresenterFileTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body. The file is left empty; it is there so that
    // open finds an existing file and save meets a name already taken.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        QFile existing(path("rec1.spf"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    QString path(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    QTemporaryDir folder_;
    QtPresenter presenter_;
    const Presenter::Filter filter_ = {{"RVA-236 Files(*.spf)", "*.spf"}, {"All Files(*.*)", "*.*"}};
};

TEST_F(QtPresenterFileTest, OpenFileReturnsTheChosenFile) {
    QStringList filters;
    QString title;
    bool opening = false;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        opening = dialog->acceptMode() == QFileDialog::AcceptOpen && dialog->fileMode() == QFileDialog::ExistingFile;
        dialog->selectFile(path("rec1.spf"));
        // The cast is needed because accept() is protected in QFileDialog and public in QDialog;
        // being virtual, the call still runs QFileDialog's version.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the name
    });

    const auto chosen = presenter_.openFile("Source File Name", folder_.path().toStdString(), filter_);

    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QString::fromStdString(*chosen), path("rec1.spf"));
    EXPECT_EQ(title, "Source File Name");
    EXPECT_TRUE(opening);
    EXPECT_EQ(filters, (QStringList {"RVA-236 Files(*.spf) (*.spf)", "All Files(*.*) (*.*)"}));
}

TEST_F(QtPresenterFileTest, SaveFileTakesAnExistingNameWithoutAskingItself) {
    bool saving = false;
    bool asksOverwrite = true;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        // A dialog that asked about overwriting would put up a second box at accept(), since
        // rec1.spf exists.
        asksOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(path("rec1.spf"));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the name
    });

    const auto chosen = presenter_.saveFile("Save", folder_.path().toStdString(), filter_);

    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QString::fromStdString(*chosen), path("rec1.spf"));
    EXPECT_TRUE(saving);
    EXPECT_FALSE(asksOverwrite) << "the callers ask the overwrite question themselves";
}

TEST_F(QtPresenterFileTest, BoxesAndDialogsShowTheNormalPointerDuringABusyHandler) {
    // A handler that shows the busy pointer asks the user something.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // An empty pointer stack reads as BitmapCursor, a shape that no check here expects, so it
    // cannot pass for the arrow or the busy pointer.
    auto shape = [] {
        return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::BitmapCursor;
    };
    Qt::CursorShape inBox = Qt::BitmapCursor, inDialog = Qt::BitmapCursor;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        inBox = shape();
        box->accept();
    });
    presenter_.message("question", "rvapanel", Presenter::Buttons::OkCancel);
    // Checked after the box and again after the file dialog: each call must take back what it put
    // on the stack, leaving the handler's pointer on top.
    EXPECT_EQ(shape(), Qt::BusyCursor) << "the handler's pointer is back";
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        inDialog = shape();
        dialog->reject();
    });
    presenter_.openFile("Load", folder_.path().toStdString(), filter_);
    EXPECT_EQ(shape(), Qt::BusyCursor);
    // Takes off the one pointer this test set, so anything left after it came from the presenter.
    QApplication::restoreOverrideCursor();

    EXPECT_EQ(inBox, Qt::ArrowCursor);
    EXPECT_EQ(inDialog, Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "nothing left on the pointer stack";
}

TEST_F(QtPresenterFileTest, ACancelledDialogGivesNothing) {
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "save" : "open");
        // The timer fires once, so it is set anew for each dialog.
        whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        const auto chosen = saving ? presenter_.saveFile("Save", folder_.path().toStdString(), filter_)
                                   : presenter_.openFile("Open", folder_.path().toStdString(), filter_);
        // Cancelling gives no value at all, which a caller can tell from an empty name.
        EXPECT_FALSE(chosen.has_value());
    }
}

}  // namespace
