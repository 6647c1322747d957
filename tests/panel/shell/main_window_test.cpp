// The main window mdiMain: its menu bar, the names a screen reader hears,
// "&Quit" without the closing steps, the four commands that wait for their
// windows, and closing with the children's own closing steps.
#include "main_window.h"

#include "accessibility_events.h"
#include "recording_presenter.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace rva::panel;

namespace {

// A child window that counts how often its own closing steps ran, and can
// refuse to close (as a window with unsaved work might).
class ClosingChild : public QWidget {
public:
    // Tests read this to tell "never asked to close" (0) from "asked once" (1) and from "asked
    // again" (2 or more).
    int closes = 0;
    bool refuse = false;

protected:
    // The count goes up before the decision, so a refused attempt is counted too. An ignored event
    // makes close() return false and leaves the widget open.
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

// The menu items follow their connections from the event loop.
void runPostedEvents() { QCoreApplication::sendPostedEvents(); }

class MainWindowTest : public ::testing::Test {
protected:
    // Declared before the window because the window is constructed with it; it is therefore also
    // destroyed after the window.
    RecordingPresenter presenter_;
    MainWindow window_ {presenter_};
};

TEST_F(MainWindowTest, IsTheMaximisedFrameWithItsCaption) {
    EXPECT_EQ(window_.objectName(), "mdiMain");
    // The caption is compared exactly, including the two spaces after the first word.
    EXPECT_EQ(window_.windowTitle(), "Halvorn  Spectrum Analyzer RVA-236 Remote Controller");
    EXPECT_EQ(window_.centralWidget(), window_.mdiArea());
    window_.show();
    EXPECT_TRUE(window_.windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(MainWindowTest, MenuBarHasTheTitlesInOrderWithDropDownsOnlyForFileAndUtility) {
    struct Entry {
        QString caption;
        // For a title with a drop-down this is the name of the QMenu; for a plain command it is
        // the name of the action on the bar. The loop below checks one or the other.
        QString objectName;
        QStringList dropDown;  // captions of the items under it, empty for a command
        QStringList dropDownNames;
    };
    const std::vector<Entry> expected = {
        {"&File",
         "mnuFile",
         {"Save &trace...", "Save &picture...", "Save set&up...", "&Load setup...", "&Quit"},
         {"mnuSaveTrace", "mnuSavePicture", "mnuSaveSetup", "mnuLoadSetup", "mnuQuit"}},
        {"&Edit", "mnuEdit", {}, {}},
        {"&Setting", "mnuSetting", {}, {}},
        {"&Utility",
         "mnuUtility",
         {"&SPF Converter", "&Waterfall", "&Measure", "&Remote control..."},
         {"mnuConverter", "mnuWaterfall", "mnuMeasure", "mnuRemote"}},
        {"&About", "mnuAboutMe", {}, {}},
        {"&Help", "mnuHelp", {}, {}},
    };
    const QList<QAction*> bar = window_.menuBar()->actions();
    // Stops the test on a different count, since the loop uses one index for both lists and would
    // otherwise run past the end of the shorter one.
    ASSERT_EQ(bar.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Entry& e = expected[i];
        QAction* action = bar[qsizetype(i)];
        SCOPED_TRACE(e.caption.toStdString());
        EXPECT_EQ(action->text(), e.caption);
        if (e.dropDown.isEmpty()) {
            EXPECT_EQ(action->menu(), nullptr) << "a command on the bar has no drop-down";
            EXPECT_EQ(action->objectName(), e.objectName);
            continue;
        }
        QMenu* menu = action->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), e.objectName);
        QStringList captions, names;
        for (QAction* item : menu->actions()) {
            captions << item->text();
            names << item->objectName();
        }
        // Whole lists are compared, so a missing, added or reordered item fails, not only a wrong
        // caption.
        EXPECT_EQ(captions, e.dropDown);
        EXPECT_EQ(names, e.dropDownNames);
    }
    // The lookup by object name and the accessor must lead to the same object. A second action
    // under the same name, or an accessor returning another one, would show up here.
    EXPECT_EQ(window_.findChild<QAction*>("mnuSaveTrace"), window_.saveTraceAction());
    EXPECT_EQ(window_.findChild<QAction*>("mnuSavePicture"), window_.savePictureAction());
    EXPECT_EQ(window_.findChild<QAction*>("mnuQuit"), window_.quitAction());
    EXPECT_EQ(window_.findChild<QAction*>("mnuConverter"), window_.converterAction());
    EXPECT_EQ(window_.findChild<QAction*>("mnuWaterfall"), window_.waterfallAction());
    EXPECT_EQ(window_.findChild<QAction*>("mnuMeasure"), window_.measureAction());
    EXPECT_EQ(window_.findChild<QMenu*>("mnuFile"), window_.fileMenu());
    EXPECT_EQ(window_.findChild<QMenu*>("mnuUtility"), window_.utilityMenu());
}

TEST_F(MainWindowTest, EveryMenuItemHasAnAccessKeyAndIsNamedByItsCaption) {
    window_.show();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window_.menuBar());
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> titles = window_.menuBar()->actions();
    const QStringList names = {"File", "Edit", "Setting", "Utility", "About", "Help"};
    ASSERT_EQ(titles.size(), names.size());
    // Three lists are walked with one index: the actions, the expected names and the accessible
    // children. All of them must have the same length before the loop starts.
    ASSERT_EQ(bar->childCount(), names.size());
    QSet<QKeySequence> accessKeys;
    for (int i = 0; i < bar->childCount(); ++i) {
        const QString caption = titles[i]->text();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(bar->child(i)->text(QAccessible::Name), names[i]);
        // The mnemonic of "&File" is Alt+F. A caption without a marked letter gives an empty
        // sequence, which the next check rejects.
        const QKeySequence key = QKeySequence::mnemonic(caption);
        EXPECT_FALSE(key.isEmpty());
        EXPECT_FALSE(accessKeys.contains(key)) << "two titles share an access key";
        accessKeys.insert(key);
    }
    const struct {
        QMenu* menu;
        QString name;
        QStringList itemNames;
    } menus[] = {
        {window_.fileMenu(), "File", {"Save trace...", "Save picture...", "Save setup...", "Load setup...", "Quit"}},
        {window_.utilityMenu(), "Utility", {"SPF Converter", "Waterfall", "Measure", "Remote control..."}},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.name.toStdString());
        EXPECT_EQ(m.menu->accessibleName(), m.name);
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(m.menu);
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(items->childCount(), m.itemNames.size());
        // A new set for each menu, because keys only compete within one menu. S can therefore
        // serve "&Setting" on the bar and "&SPF Converter" under Utility.
        QSet<QKeySequence> itemKeys;
        for (int i = 0; i < items->childCount(); ++i) {
            EXPECT_EQ(items->child(i)->text(QAccessible::Name), m.itemNames[i]);
            // The key is taken from the action's text, since the accessible name has already lost
            // the ampersand that marks it.
            const QKeySequence key = QKeySequence::mnemonic(m.menu->actions()[i]->text());
            EXPECT_FALSE(key.isEmpty()) << m.itemNames[i].toStdString();
            EXPECT_FALSE(itemKeys.contains(key)) << "two items of a menu share an access key";
            itemKeys.insert(key);
        }
    }
}

// The status line and the tally carry texts from outside the program (a
// process name, an adapter's serial string, a file path): they show them as
// they are, a screen reader hears them as they are, and hears every new one.
TEST_F(MainWindowTest, TheStatusLineAndTheTallyReadAsTheyAreAndAnnounceEveryNewText) {
    // Created before the window is shown and before any text is set, so that the name changes
    // caused by the loop below can be heard.
    rvatest::AccessibilityEvents events;
    window_.show();
    // Three of the texts contain tags, and one also an ampersand. A label that guessed at rich
    // text would take the tags as formatting, and the name a reader hears would no longer match
    // the text.
    const QString texts[] = {
        QStringLiteral("Acquiring"),
        QStringLiteral("Port 1: /dev/ttyUSB0 is in use by <b>held</b> (PID 42). Close that program, then press Start."),
        QStringLiteral("Port 1: /home/lab/R&D <i>bench</i>/tty does not exist."),
        QStringLiteral("Recorded: 1 of 2 sweeps failed the limit, the first at 14:05:09 <br> (80.000MHZ +0.1dB)"),
    };
    for (QLabel* label : {window_.linkStatus(), window_.recordTally()}) {
        SCOPED_TRACE(label->objectName().toStdString());
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            if (label == window_.linkStatus()) {
                window_.showLinkStatus(text, true);
            } else {
                window_.showRecordTally(text);
            }
            EXPECT_EQ(label->text(), text);
            // Shown as plain text, its markup is what a reader hears too.
            EXPECT_EQ(rvatest::accessibleName(label), text);
            // Where such events cannot be observed, the text and the accessible name are still
            // checked and only the announcement is left out.
            if (rvatest::AccessibilityEvents::available()) {
                const QStringList heard = events.namesHeard(label, QAccessible::NameChanged);
                ASSERT_FALSE(heard.isEmpty());
                // Only the latest name has to be the new text; the list may also hold names heard
                // earlier for the same label.
                EXPECT_EQ(heard.last(), text);
            }
        }
    }
}

TEST_F(MainWindowTest, QuitAsksToEndWithoutClosingAnyChild) {
    auto* panel = new ClosingChild;
    window_.addChildWindow(panel, QRect(0, 0, 300, 200));
    window_.show();
    QSignalSpy quit(&window_, &MainWindow::quitWithoutSaving);
    // An action that was disabled would ignore trigger(), and the missing signal would then look
    // like a fault in Quit itself.
    ASSERT_TRUE(window_.quitAction()->isEnabled());

    window_.quitAction()->trigger();

    EXPECT_EQ(quit.count(), 1);
    // The panel's closing steps (where it saves) must not run on this path.
    EXPECT_EQ(panel->closes, 0);
    // Quit only emits its signal. The window does not close anything on its own, so the panel is
    // still on screen afterwards.
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowTest, CommandsWithoutTheirWindowStayDisabledUntilConnected) {
    struct Command {
        const char* name;
        QAction* action;
        // A pointer to the signal lets one loop connect to each command in turn. This works
        // because these signals share one signature, without arguments.
        void (MainWindow::*signal)();
    };
    const std::vector<Command> commands = {
        {"Save trace", window_.saveTraceAction(), &MainWindow::saveTraceRequested},
        {"Save picture", window_.savePictureAction(), &MainWindow::savePictureRequested},
        {"Edit", window_.editAction(), &MainWindow::editRequested},
        {"Setting", window_.settingAction(), &MainWindow::settingRequested},
        {"SPF Converter", window_.converterAction(), &MainWindow::converterRequested},
        {"Waterfall", window_.waterfallAction(), &MainWindow::waterfallRequested},
        {"Measure", window_.measureAction(), &MainWindow::measureRequested},
        {"About", window_.aboutAction(), &MainWindow::aboutRequested},
    };
    for (const Command& c : commands) EXPECT_FALSE(c.action->isEnabled()) << c.name;
    // Help needs no receiver from outside: the main window opens the help itself, so the command
    // is usable from the start.
    EXPECT_TRUE(window_.helpAction()->isEnabled());

    // One command at a time is connected, tried and disconnected. While it is connected the others
    // must stay disabled, which catches an action tied to the wrong signal.
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        const auto connection = QObject::connect(&window_, c.signal, [&opened] { ++opened; });
        // Connecting does not change the action at once. The update is posted, so it has to be
        // delivered before the enabled state can be checked.
        runPostedEvents();
        EXPECT_TRUE(c.action->isEnabled());
        c.action->trigger();
        EXPECT_EQ(opened, 1);
        for (const Command& other : commands) {
            if (other.action != c.action) {
                EXPECT_FALSE(other.action->isEnabled()) << other.name;
            }
        }

        // The lambda refers to the local counter, so the connection must end before this pass
        // does. Losing its only receiver must also disable the command again.
        QObject::disconnect(connection);
        runPostedEvents();
        EXPECT_FALSE(c.action->isEnabled());
    }
}

TEST_F(MainWindowTest, CommandStaysEnabledWhileAnyReceiverRemains) {
    QObject first, second;
    QObject::connect(&window_, &MainWindow::settingRequested, &first, [] {});
    QObject::connect(&window_, &MainWindow::settingRequested, &second, [] {});
    // The null slot removes whatever connects this signal to the first object and leaves the
    // second alone. One receiver remains, so the command must stay enabled.
    QObject::disconnect(&window_, &MainWindow::settingRequested, &first, nullptr);
    runPostedEvents();
    EXPECT_TRUE(window_.settingAction()->isEnabled());
    // A receiver that goes away takes its connection with it.
    {
        // Destroyed at the end of the block without an explicit disconnect, so the command must
        // also notice receivers that simply cease to exist.
        QObject gone;
        QObject::connect(&window_, &MainWindow::aboutRequested, &gone, [] {});
        runPostedEvents();
        EXPECT_TRUE(window_.aboutAction()->isEnabled());
    }
    runPostedEvents();
    EXPECT_FALSE(window_.aboutAction()->isEnabled());
}

TEST_F(MainWindowTest, ChildWindowsSitWhereTheProgramPutsThem) {
    auto* display = new QWidget;
    auto* panel = new QWidget;
    const QRect displayPlace(0, 0, 541, 554);
    // Starts at x = 541, exactly where the 541 wide display ends, so the two windows touch without
    // overlapping.
    const QRect panelPlace(541, 0, 320, 554);
    QMdiSubWindow* displaySub = window_.addChildWindow(display, displayPlace);
    QMdiSubWindow* panelSub = window_.addChildWindow(panel, panelPlace);
    window_.show();

    // The area lists its sub-windows in order of creation by default, so this also fixes the order
    // in which they were added.
    EXPECT_EQ(window_.mdiArea()->subWindowList(), (QList<QMdiSubWindow*> {displaySub, panelSub}));
    EXPECT_EQ(display->parentWidget(), displaySub);
    EXPECT_EQ(displaySub->geometry(), displayPlace);
    EXPECT_EQ(panelSub->geometry(), panelPlace);
    EXPECT_TRUE(display->isVisible());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowTest, ShowingAnOpenChildAgainBringsTheSameWindowForward) {
    auto* settings = new QWidget;
    auto* other = new QWidget;
    window_.show();
    QMdiSubWindow* first = window_.showChildWindow(settings);
    window_.showChildWindow(other);
    // Makes sure the first window is really behind the other one; otherwise showing it again would
    // prove nothing.
    ASSERT_EQ(window_.mdiArea()->activeSubWindow(), other->parentWidget());

    QMdiSubWindow* again = window_.showChildWindow(settings);

    // A widget that already has a sub-window gets that one back. Wrapping it a second time would
    // return another pointer or raise the count above two.
    EXPECT_EQ(again, first);
    EXPECT_EQ(window_.mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(window_.mdiArea()->activeSubWindow(), first);

    // Activating a minimised window is not enough, as it could stay an icon. Showing the child
    // again must restore it as well as bring it forward.
    first->showMinimized();
    window_.showChildWindow(settings);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(window_.mdiArea()->activeSubWindow(), first);
}

TEST_F(MainWindowTest, ClosingTheMainWindowRunsEachChildsClosingSteps) {
    auto* display = new ClosingChild;
    auto* panel = new ClosingChild;
    window_.addChildWindow(display, QRect(0, 0, 200, 200));
    window_.addChildWindow(panel, QRect(200, 0, 200, 200));
    window_.show();

    // close() returns true only if the close event was accepted. By then each child must have been
    // asked exactly once, not skipped and not asked twice.
    EXPECT_TRUE(window_.close());

    EXPECT_EQ(display->closes, 1);
    EXPECT_EQ(panel->closes, 1);
    EXPECT_FALSE(window_.isVisible());
}

TEST_F(MainWindowTest, AChildThatRefusesToCloseKeepsTheMainWindowOpen) {
    auto* panel = new ClosingChild;
    panel->refuse = true;
    window_.addChildWindow(panel, QRect(0, 0, 200, 200));
    window_.show();

    // The child's refusal has to travel up: the main window ignores its own close event, so
    // close() returns false and both stay visible.
    EXPECT_FALSE(window_.close());

    EXPECT_EQ(panel->closes, 1);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowTest, AChildClosedEarlierIsNotClosedAgain) {
    auto* limitEditor = new ClosingChild;
    QMdiSubWindow* sub = window_.addChildWindow(limitEditor, QRect(0, 0, 200, 200));
    // Keeps the closed child alive, so its counter can still be read at the end. It also leaves a
    // closed window in existence, which the main window must pass over when it closes.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    window_.show();
    ASSERT_TRUE(sub->close());
    ASSERT_EQ(limitEditor->closes, 1);

    EXPECT_TRUE(window_.close());
    EXPECT_EQ(limitEditor->closes, 1);
}

}  // namespace
