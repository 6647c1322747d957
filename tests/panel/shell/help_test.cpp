// "&Help": the help file from the program's folder in the one help window,
// and a report naming the file when it is missing. Also checks the help
// file the build puts beside the program.
#include "accessibility_events.h"
#include "help_window.h"
#include "main_window.h"
#include "recording_presenter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace rva::panel;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// compares two results has to rule out emptiness first.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HelpTest : public ::testing::Test {
protected:
    // The help folder is redirected before any test triggers Help, so the program's own folder
    // plays no part. The window is shown because a sub-window only counts as visible while its
    // parents are.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        window_.setHelpFolder(folder_.path());
        window_.show();
    }

    // Replaces whatever an earlier call wrote. The QFile closes and flushes when the function
    // returns, so the text is complete on disk before the test triggers Help.
    void writeHelp(const QByteArray& html) {
        QFile file(QDir(folder_.path()).filePath("rva236.hlp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(html);
    }

    // Null until a help window exists, and also null if its parent is not an MDI sub-window, so
    // tests assert on the result before using it.
    QMdiSubWindow* helpSubWindow() const {
        return window_.helpWindow() ? qobject_cast<QMdiSubWindow*>(window_.helpWindow()->parentWidget()) : nullptr;
    }

    // Members are destroyed in reverse order: the window goes first, then the presenter it was
    // constructed with, and the temporary folder is removed last.
    QTemporaryDir folder_;
    RecordingPresenter presenter_;
    MainWindow window_ {presenter_};
};

TEST_F(HelpTest, ShowsTheHtmlOfTheHelpFileInTheHelpFolder) {
    writeHelp(
        "<html><head><meta charset=\"utf-8\"></head><body>"
        "<h1>Connecting the analyzer</h1><p>RS-232 at 57600 baud, 10 µs – ±1 dB</p></body></html>");

    window_.helpAction()->trigger();

    HelpWindow* help = window_.helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(presenter_.messages.empty());
    EXPECT_EQ(help->objectName(), "HelpWindow");
    EXPECT_EQ(help->windowTitle(), "RVA-236 Help");
    const QString text = help->browser()->toPlainText();
    EXPECT_TRUE(text.contains("Connecting the analyzer"));
    // Rendered, not shown as source, and decoded as UTF-8.
    EXPECT_FALSE(text.contains("<h1>"));
    // The micro sign, the dash and the plus-minus sign each take more than one byte in UTF-8. Read
    // in a single-byte encoding they would become several wrong characters and the search would
    // fail.
    EXPECT_TRUE(text.contains(QString::fromUtf8("10 µs – ±1 dB"))) << text.toStdString();
    ASSERT_NE(helpSubWindow(), nullptr);
    EXPECT_TRUE(helpSubWindow()->isVisible());
    EXPECT_EQ(window_.mdiArea()->activeSubWindow(), helpSubWindow());
}

TEST_F(HelpTest, ASecondHelpBringsTheSameWindowForward) {
    writeHelp("<p>first</p>");
    window_.helpAction()->trigger();
    HelpWindow* first = window_.helpWindow();
    ASSERT_NE(first, nullptr);
    window_.showChildWindow(new QWidget);  // another window comes to the front
    // Checks the starting position: only if the help window has lost the front does the later
    // check on the active sub-window prove that Help brought it back.
    ASSERT_NE(window_.mdiArea()->activeSubWindow(), helpSubWindow());

    // The file changes while its window is open. Finding "second" at the end shows that a repeated
    // Help reads the file again instead of only raising the old text.
    writeHelp("<p>second</p>");
    window_.helpAction()->trigger();

    EXPECT_EQ(window_.helpWindow(), first);
    EXPECT_EQ(window_.findChildren<HelpWindow*>().size(), 1);
    EXPECT_EQ(window_.mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(window_.mdiArea()->activeSubWindow(), helpSubWindow());
    EXPECT_TRUE(first->browser()->toPlainText().contains("second"));
}

TEST_F(HelpTest, CloseHidesTheWindowAndHelpShowsItAgain) {
    writeHelp("<p>text</p>");
    window_.helpAction()->trigger();
    HelpWindow* help = window_.helpWindow();
    ASSERT_NE(help, nullptr);
    // The caption may carry an ampersand that marks its access key, so it is removed before
    // comparing. The accessible name below is compared as it is, without any such mark.
    EXPECT_EQ(help->closeButton()->text().remove('&'), "Close");
    EXPECT_EQ(rvatest::accessibleName(help->closeButton()), "Close");
    EXPECT_TRUE(help->closeButton()->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(rvatest::accessibleName(help->browser()).isEmpty());

    QTest::mouseClick(help->closeButton(), Qt::LeftButton);
    // Close must hide the window and not destroy it: the sub-window is still reachable here, and
    // the next Help has to show the same HelpWindow object again.
    ASSERT_NE(helpSubWindow(), nullptr);
    EXPECT_FALSE(helpSubWindow()->isVisible());

    window_.helpAction()->trigger();
    EXPECT_EQ(window_.helpWindow(), help);
    EXPECT_TRUE(helpSubWindow()->isVisible());
}

TEST_F(HelpTest, AMissingHelpFileIsReportedWithItsPath) {
    window_.helpAction()->trigger();

    ASSERT_EQ(presenter_.messages.size(), 1u);
    const auto& shown = presenter_.messages.front();
    const std::string path = QDir(folder_.path()).filePath("rva236.hlp").toStdString();
    // Searching backwards from position 0 can only match at the start, so this is a "begins with"
    // test. Whatever follows "file not found" in the message is left open.
    EXPECT_EQ(shown.text.rfind(path + ": file not found", 0), 0u) << shown.text;
    EXPECT_EQ(shown.buttons, Presenter::Buttons::Ok);
    EXPECT_FALSE(shown.title.empty());
    EXPECT_EQ(window_.helpWindow(), nullptr);
}

TEST_F(HelpTest, AFileThatVanishesKeepsTheWindowAndReportsIt) {
    writeHelp("<p>still here</p>");
    window_.helpAction()->trigger();
    ASSERT_NE(window_.helpWindow(), nullptr);
    ASSERT_TRUE(QFile::remove(QDir(folder_.path()).filePath("rva236.hlp")));

    window_.helpAction()->trigger();

    // The first Help succeeded silently, so the single message belongs to the second one. A failed
    // read must leave the text already on display untouched.
    EXPECT_EQ(presenter_.messages.size(), 1u);
    EXPECT_TRUE(window_.helpWindow()->browser()->toPlainText().contains("still here"));
}

TEST(HelpFolder, IsTheProgramsOwnFolderByDefault) {
    RecordingPresenter presenter;
    MainWindow window(presenter);
    EXPECT_EQ(window.helpFolder(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(QFileInfo(window.helpFilePath()).fileName(), "rva236.hlp");
    EXPECT_EQ(QFileInfo(window.helpFilePath()).absolutePath(), QCoreApplication::applicationDirPath());
}

// The help file that the build copies beside the program.
TEST(HelpFile, TheBuildPutsItBesideTheProgram) {
    const QByteArray source = readAll(RVA_HELP_SOURCE);
    // Without this check a missing source and a missing copy would both read as empty arrays and
    // compare equal, and the test would pass with no help file at all.
    ASSERT_FALSE(source.isEmpty());
    EXPECT_EQ(readAll(RVA_HELP_INSTALLED), source) << RVA_HELP_INSTALLED;
}

TEST(HelpFile, RendersWithEveryInternalLinkLeadingSomewhere) {
    RecordingPresenter presenter;
    MainWindow window(presenter);
    window.setHelpFolder(QFileInfo(RVA_HELP_INSTALLED).absolutePath());
    window.showHelp();
    ASSERT_TRUE(presenter.messages.empty());
    ASSERT_NE(window.helpWindow(), nullptr);
    const QTextDocument* document = window.helpWindow()->browser()->document();

    // Anchors and links are gathered over the whole document before they are compared, because a
    // table of contents links forward to anchors that come later.
    QSet<QString> anchors;
    QStringList links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            for (const QString& name : format.anchorNames()) anchors.insert(name);
            // Only links within the document are kept. The '#' is cut off so that a link "#setup"
            // compares equal to an anchor named "setup".
            if (format.anchorHref().startsWith('#')) links << format.anchorHref().mid(1);
        }
    }
    // The loop below passes trivially on an empty list, so a minimum number of links makes sure
    // that there was something to check.
    EXPECT_GE(links.size(), 10);
    for (const QString& link : links) EXPECT_TRUE(anchors.contains(link)) << "#" << link.toStdString();

    // The things an operator comes to look up are there.
    const QString text = document->toPlainText();
    for (const char* topic : {"57600", "RVA236_COM1", "/dev/ttyUSB0", "/dev/ttyS0", "dialout", "Communication Error!",
                              "0HZ/DIV", "1150 MHz", "NONE", "RVA236.Log", "librva236.so", "Working", "rva236-sim",
                              "Remote control", "5025", "rva236-scpi", ":SYSTem:ERRor", ":TRACe[:DATA]? TRACE1",
                              "Save setup", ".scpi"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
}

}  // namespace
