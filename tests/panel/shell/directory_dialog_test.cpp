// The directory chooser Dialog: its controls, the start on the mount point
// of the start directory, OK and Cancel, and a drive that cannot be listed.
#include "directory_dialog.h"

#include "accessibility_events.h"
#include "recording_presenter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace rva::panel;

namespace {

// Runs the directory chooser against a temporary folder tree that stands in for mounted drives.
// SetUp builds the tree, and open() shows a dialog whose drive list holds two real folders
// followed by two entries that cannot be listed. The tests then work the drive list Drive1, the
// folder tree Dir1 and the buttons as a user would. Results are read from the directoryChosen
// signal, from the dialog's current drive and directory, and from the messages kept by presenter_,
// which all dialogs of one test share.
class DirectoryDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no test works on a
        // half-built tree.
        ASSERT_TRUE(root_.isValid());
        const QDir root(root_.path());
        ASSERT_TRUE(root.mkpath("mnt/a/shots/2024"));
        ASSERT_TRUE(root.mkpath("mnt/b/reports"));
        // Opening for writing creates the file, and the destructor closes it. It stays empty,
        // since only its not being a folder matters.
        QFile file(path("plain-file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }

    // Drive1 offers two real folders, one path that does not exist and one
    // that is a file.
    std::unique_ptr<DirectoryDialog> open(const QString& start) {
        // The order sets the list indexes that tests rely on: 0 is mnt/a, 1 is mnt/b, 2 is missing
        // and 3 is plain-file.
        std::vector<std::string> mounts = {path("mnt/a").toStdString(), path("mnt/b").toStdString(),
                                           path("missing").toStdString(), path("plain-file").toStdString()};
        auto dialog = std::make_unique<DirectoryDialog>(presenter_, mounts, start);
        dialog->show();
        return dialog;
    }

    QComboBox* drives(DirectoryDialog& d) const { return d.findChild<QComboBox*>("Drive1"); }

    // Removes the whole tree from disk when the fixture is destroyed.
    QTemporaryDir root_;
    RecordingPresenter presenter_;
};

TEST_F(DirectoryDialogTest, ControlsCarryTheirNamesAndAreReachableByKeyboard) {
    auto dialog = open(path("mnt/a"));
    EXPECT_EQ(dialog->objectName(), "Dialog");
    EXPECT_EQ(dialog->windowTitle(), "Open");
    EXPECT_FALSE(dialog->isModal());

    auto* driveLabel = dialog->findChild<QLabel*>("Label2");
    auto* directoryLabel = dialog->findChild<QLabel*>("Label1");
    ASSERT_NE(driveLabel, nullptr);
    ASSERT_NE(directoryLabel, nullptr);
    EXPECT_EQ(driveLabel->text(), "Drive :");
    EXPECT_EQ(directoryLabel->text(), "Directory :");

    struct Control {
        const char* name;
        QString accessibleName;
    };
    const std::vector<Control> controls = {
        {"Drive1", "Drive"}, {"Dir1", "Directory"}, {"OKButton", "OK"}, {"CancelButton", "Cancel"}};
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = dialog->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        // A drop-down list is read by its current text on Linux: its own name
        // is the one the other platforms read.
        const QString name =
            qobject_cast<QComboBox*>(widget) ? widget->accessibleName() : rvatest::accessibleName(widget);
        EXPECT_EQ(name, c.accessibleName);
        // focusPolicy is a set of flags, so the Tab bit is tested by itself; a stronger policy
        // that includes it also passes.
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
        EXPECT_TRUE(widget->isEnabled());
    }
    dialog->show();
    rvatest::expectTextsAreNames(*dialog);
    EXPECT_EQ(rvatest::accessibleName(dialog.get()), "Open") << "named by its title";
    // The buddy is the widget that gets the focus when the label's shortcut is used, so each label
    // has to point at its own control.
    EXPECT_EQ(driveLabel->buddy(), dialog->findChild<QWidget*>("Drive1"));
    EXPECT_EQ(directoryLabel->buddy(), dialog->findChild<QWidget*>("Dir1"));
    EXPECT_EQ(dialog->findChild<QPushButton*>("OKButton")->text(), "OK");
    EXPECT_EQ(dialog->findChild<QPushButton*>("CancelButton")->text(), "Cancel");
}

TEST_F(DirectoryDialogTest, StartsOnTheDriveThatHoldsTheStartDirectory) {
    struct Case {
        QString start;
        QString drive;
        QString directory;
    };
    // The third start contains "..", and the directory is expected in its cleaned form,
    // mnt/b/reports. The last start is the parent of both drives, so it lies on neither of them.
    const std::vector<Case> cases = {
        {path("mnt/a/shots/2024"), path("mnt/a"), path("mnt/a/shots/2024")},
        {path("mnt/b"), path("mnt/b"), path("mnt/b")},
        {path("mnt/b/reports/../reports"), path("mnt/b"), path("mnt/b/reports")},
        // Not on any listed drive: the first drive, on its top folder.
        {root_.path(), path("mnt/a"), path("mnt/a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        auto dialog = open(c.start);
        EXPECT_EQ(drives(*dialog)->currentText(), c.drive);
        // The list's text and the dialog's own mount point are checked separately, because they
        // could drift apart.
        EXPECT_EQ(dialog->currentMountPoint(), c.drive);
        EXPECT_EQ(dialog->currentDirectory(), c.directory);
    }
}

TEST_F(DirectoryDialogTest, WithoutMountPointsTheRootIsTheDrive) {
    // An empty mount list must still leave one entry to choose from, the root folder.
    DirectoryDialog dialog(presenter_, {}, QDir::rootPath());
    ASSERT_EQ(drives(dialog)->count(), 1);
    EXPECT_EQ(drives(dialog)->itemText(0), "/");
    EXPECT_EQ(dialog.currentDirectory(), "/");
}

TEST_F(DirectoryDialogTest, OkGivesTheFullPathOfTheCurrentDirectoryAndCloses) {
    auto dialog = open(path("mnt/a/shots"));
    // The spy records only signals sent after it is connected, so it has to exist before the
    // click.
    QSignalSpy chosen(dialog.get(), &DirectoryDialog::directoryChosen);
    // Moves away from the start directory, so the result below shows that OK reports the current
    // directory and not the one the dialog was opened with.
    ASSERT_TRUE(dialog->selectDirectory(path("mnt/a/shots/2024")));

    QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);

    ASSERT_EQ(chosen.count(), 1);
    // The first front() is the first emission, the second its first argument.
    EXPECT_EQ(chosen.front().front().toString(), path("mnt/a/shots/2024"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(DirectoryDialogTest, EnterChoosesLikeOk) {
    auto dialog = open(path("mnt/b/reports"));
    QSignalSpy chosen(dialog.get(), &DirectoryDialog::directoryChosen);
    // The key goes to the folder tree, not to the OK button, so Enter has to work while the tree
    // is in use. Nothing was selected first, so the start directory itself is the result.
    QTest::keyClick(dialog->findChild<QWidget*>("Dir1"), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().toString(), path("mnt/b/reports"));
}

TEST_F(DirectoryDialogTest, CancelAndEscapeCloseWithoutAResult) {
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        // Each way of closing gets a fresh dialog, since the first pass leaves its dialog closed.
        auto dialog = open(path("mnt/a/shots"));
        QSignalSpy chosen(dialog.get(), &DirectoryDialog::directoryChosen);
        if (byEscape)
            QTest::keyClick(dialog->findChild<QWidget*>("Dir1"), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
        EXPECT_EQ(chosen.count(), 0);
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(DirectoryDialogTest, ChangingTheDriveShowsItsTopFolder) {
    auto dialog = open(path("mnt/a/shots/2024"));
    // The change signal is handled within this call, so the new state can be read right after it.
    drives(*dialog)->setCurrentIndex(1);

    EXPECT_EQ(dialog->currentMountPoint(), path("mnt/b"));
    EXPECT_EQ(dialog->currentDirectory(), path("mnt/b"));
    auto* tree = dialog->findChild<QTreeView*>("Dir1");
    // The tree is rooted at the mount point itself, and its display text is just the last part of
    // the path: "b" for mnt/b.
    EXPECT_EQ(tree->rootIndex().data(Qt::DisplayRole).toString(), "b");
    // Folders of another drive are not choosable while this one is shown.
    EXPECT_FALSE(dialog->selectDirectory(path("mnt/a/shots")));
    EXPECT_TRUE(dialog->selectDirectory(path("mnt/b/reports")));
    EXPECT_EQ(dialog->currentDirectory(), path("mnt/b/reports"));
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(DirectoryDialogTest, ADriveThatCannotBeListedReportsOpenErrorAndKeepsTheDirectory) {
    // Tests may run as root, who may read any folder: a path that does not
    // exist and a file stand in for a drive without a medium.
    struct Case {
        int driveIndex;
        int error;
    };
    // Index 2 is the path that does not exist and gives ENOENT; index 3 is the plain file and
    // gives ENOTDIR.
    for (const Case& c : {Case {2, ENOENT}, Case {3, ENOTDIR}}) {
        SCOPED_TRACE(c.driveIndex);
        // Both passes share the presenter, so without clearing it the second pass would count two
        // messages.
        presenter_.messages.clear();
        auto dialog = open(path("mnt/a/shots"));
        QSignalSpy chosen(dialog.get(), &DirectoryDialog::directoryChosen);

        drives(*dialog)->setCurrentIndex(c.driveIndex);

        // Exactly one message: putting the list back to the old drive must not report a second
        // error.
        ASSERT_EQ(presenter_.messages.size(), 1u);
        const auto& shown = presenter_.messages.front();
        // The error text is followed directly by its number in brackets, without a space. On
        // Linux, ENOENT gives "No such file or directory(2)".
        EXPECT_EQ(shown.text, std::string(std::strerror(c.error)) + "(" + std::to_string(c.error) + ")");
        EXPECT_EQ(shown.title, "Open Error");
        EXPECT_EQ(shown.buttons, Presenter::Buttons::Ok);
        // The list must return to the drive that is still shown, or it would name one drive while
        // the tree shows another.
        EXPECT_EQ(drives(*dialog)->currentIndex(), 0);
        EXPECT_EQ(dialog->currentMountPoint(), path("mnt/a"));
        EXPECT_EQ(dialog->currentDirectory(), path("mnt/a/shots"));
        EXPECT_TRUE(dialog->isVisible()) << "the chooser stays open";
        EXPECT_EQ(chosen.count(), 0);
    }
}

}  // namespace
