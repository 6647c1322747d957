// What a screen reader gets from the whole program on the simulator: the
// text on screen is what Qt's accessibility gives as the name (captions
// that change, the status line, the recording tally), every change of it is
// announced, and every control without a text of its own carries a name.
#include "accessibility_events.h"
#include "main_window.h"
#include "panel_fixture.h"
#include "progress_window.h"
#include "spin_arrows.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QProgressBar>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace rvatest;
namespace fs = std::filesystem;

class AccessibilityGui : public PanelTest {
protected:
    QString caption(const char* button) { return rig_->find<QAbstractButton>(button)->text(); }
    std::string path(const char* name) const { return dir_.path().toStdString() + "/" + name; }
};

TEST_F(AccessibilityGui, ACaptionIsTheNameAfterEveryChangeAndEveryChangeIsAnnounced) {
    AccessibilityEvents events;
    if (!AccessibilityEvents::available()) GTEST_SKIP() << "built without Qt's private headers";
    start();
    rig_->state().Settings.RecordSetting.RecordInterval = "0.2";
    rig_->state().Settings.RecordSetting.RecordTime = "Continuous";
    rig_->presenter.paths.push_back(path("run.spf"));

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* button;  // the one whose caption the step changes
        const char* caption;
    };
    const std::vector<Step> steps {
        {"tracking generator on", [&] { press("cmdTGMode"); }, "cmdTGMode", "SA  Mode"},
        {"its output on", [&] { press("cmdTGON"); }, "cmdTGON", "OFF"},
        {"its output off", [&] { press("cmdTGON"); }, "cmdTGON", "ON"},
        {"back to the analyzer", [&] { press("cmdTGMode"); }, "cmdTGMode", "TG Mode"},
        {"start", [&] { startAcquiring(); }, "cmdStart", "Stop"},
        {"averaging on", [&] { press("cmdAVG"); }, "cmdAVG", "AVG OFF"},
        {"averaging off", [&] { press("cmdAVG"); }, "cmdAVG", "AVG  ON"},
        {"recording",
         [&] {
             press("cmdRecord");
             // Two whole records on disk: playback has something to show.
             ASSERT_TRUE(
                 waitFor([&] { return fs::exists(path("run.spf")) && fs::file_size(path("run.spf")) >= 2 * 1060; }));
         },
         "cmdRecord", "Stop"},
        {"recording stopped", [&] { press("cmdRecord"); }, "cmdRecord", "Record"},
        {"playing", [&] { press("cmdPlayRecord"); }, "cmdPlayRecord", "Pause"},
        {"playing paused", [&] { press("cmdPlayRecord"); }, "cmdPlayRecord", "Play"},
        {"stop", [&] { press("cmdStart"); }, "cmdStart", "Start"},
    };
    const char* const watched[] = {"cmdStart", "cmdAVG", "cmdTGMode", "cmdTGON", "cmdRecord", "cmdPlayRecord"};

    // As the program starts.
    for (const char* button : watched) {
        SCOPED_TRACE(button);
        EXPECT_TRUE(accessibleName(rig_->find<QAbstractButton>(button)).contains(caption(button)));
    }
    EXPECT_EQ(caption("cmdAVG"), " AVG  ON");
    EXPECT_EQ(accessibleName(rig_->find<QAbstractButton>("cmdAVG")), " AVG  ON");

    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        events.clear();
        step.act();
        ASSERT_EQ(caption(step.button), QString::fromLatin1(step.caption));
        QAbstractButton* changed = rig_->find<QAbstractButton>(step.button);
        const QString name = accessibleName(changed);
        EXPECT_TRUE(name.contains(QString::fromLatin1(step.caption))) << name.toStdString();
        const QStringList heard = events.namesHeard(changed, QAccessible::NameChanged);
        ASSERT_FALSE(heard.isEmpty()) << "the change is announced";
        EXPECT_TRUE(heard.last().contains(QString::fromLatin1(step.caption))) << heard.last().toStdString();
        // The others still read as they show.
        for (const char* button : watched) {
            SCOPED_TRACE(button);
            EXPECT_TRUE(accessibleName(rig_->find<QAbstractButton>(button)).contains(caption(button)));
        }
    }
}

TEST_F(AccessibilityGui, TheStatusLineAndTheTallyReadAsTheyStandAndEveryNewTextIsAnnounced) {
    AccessibilityEvents events;
    if (!AccessibilityEvents::available()) GTEST_SKIP() << "built without Qt's private headers";
    start({"--no-pacing", "--settle-ms", "150", "--unplug-after", "12"});
    QLabel* status = rig_->program->mainWindow().linkStatus();
    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return status->text() == QStringLiteral("Acquiring"); }));
    EXPECT_EQ(accessibleName(status), "Acquiring");

    const QString away =
        QStringLiteral("The analyzer's adapter ") + QString::fromStdString(sim_->devicePath()) + " was unplugged at ";
    ASSERT_TRUE(waitFor([&] { return status->text().startsWith(away); }));
    EXPECT_EQ(accessibleName(status), status->text());
    EXPECT_EQ(accessibleDescription(status), "Analyzer link");
    const QStringList heard = events.namesHeard(status, QAccessible::NameChanged);
    ASSERT_GE(heard.size(), 2);
    EXPECT_TRUE(heard.contains(QStringLiteral("Acquiring"))) << heard.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(heard.last(), status->text()) << "the unplugged adapter is announced";

    // The tally at the right end of the status line, as the recorder sends it.
    QLabel* tally = rig_->program->mainWindow().recordTally();
    const char* const tallies[] = {
        "Recording: 3 of 120 sweeps failed the limit, the first at 14:05:09 (80.000MHZ +0.1dB)",
        "Recorded: 3 of 121 sweeps failed the limit, the first at 14:05:09 (80.000MHZ +0.1dB)",
    };
    for (const char* text : tallies) {
        SCOPED_TRACE(text);
        static_cast<rva::panel::RecordPanel&>(rig_->panel()).showTally(text);
        EXPECT_EQ(tally->text(), QString::fromLatin1(text));
        EXPECT_EQ(accessibleName(tally), QString::fromLatin1(text));
        const QStringList said = events.namesHeard(tally, QAccessible::NameChanged);
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.last(), QString::fromLatin1(text));
    }
}

// Every visible widget of the main window and of the windows it holds (the
// control panel, the display, the settings, the limit editor, the About
// box): a button, label or group box that shows a text is named by it; one
// that shows none, and every text box, list and pair of spin arrows, has a
// name of its own.
TEST_F(AccessibilityGui, EveryTextOnScreenIsANameAndEveryFieldIsNamed) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    for (QAction* action : {main.settingAction(), main.editAction(), main.aboutAction()}) action->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(rig_->program->settingsWindow(), nullptr);
    ASSERT_NE(rig_->program->limitEditor(), nullptr);
    main.showLinkStatus(QStringLiteral("Port 1: /dev/ttyUSB0 is in use by R&D (PID 7)."), true);
    main.showRecordTally(QStringLiteral("Recorded: 1 of 2 sweeps failed the limit"));

    const std::set<QString> seen = expectTextsAreNames(main);
    // The pictures, shown or not: none of them has a text.
    for (const char* name : {"frmCRT", "picMKR(0)", "imgLOGO", "imgIcon", "Picture1", "txtColor(0)", "picLim"}) {
        QWidget* picture = main.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_FALSE(accessibleName(picture).isEmpty()) << name;
    }
    // The sweep went through every window.
    for (const char* name : {"cmdStart", "txtCenterFreq", "lblLinkStatus", "lblRecordTally", "cboComPort", "imgLOGO",
                             "txtLimFreq", "Frame3", "imgIcon", "cmdSysInfo", "frmCRT"}) {
        EXPECT_TRUE(seen.count(QString::fromLatin1(name))) << name;
    }
}

// The converter's progress: the two paths (any characters a file name may
// hold) and the count read as shown, and the window is named by its title
// as it changes.
TEST(ProgressWindowReading, PathsAndCountReadAsShownAndTheTitleFollows) {
    rva::panel::ProgressWindow window;
    window.show();
    const QString source = QStringLiteral("/home/lab/R&D <i>bench</i>/run.spf");
    const QString target = QStringLiteral("/home/lab/R&D <i>bench</i>/run.txt");
    window.start(source, target, 3);
    window.progress(2, 3);
    expectTextsAreNames(window);
    auto* sourceLabel = window.findChild<QLabel*>(QStringLiteral("lblSource"));
    ASSERT_NE(sourceLabel, nullptr);
    EXPECT_EQ(accessibleName(sourceLabel), source);
    EXPECT_EQ(accessibleDescription(sourceLabel), "Source file");
    EXPECT_EQ(accessibleName(window.findChild<QLabel*>(QStringLiteral("lblTarget"))), target);
    EXPECT_EQ(accessibleName(window.findChild<QLabel*>(QStringLiteral("Label1"))), "Record 2 of 3");
    EXPECT_EQ(accessibleName(&window), "File Converting");
    window.finished();
    EXPECT_EQ(accessibleName(&window), "File Converted");
}

// A conversion reports after every block of records; the window follows
// at most about ten times a second, so a screen reader hears a few
// updates, and the end is shown even when the records ended early.
TEST(ProgressWindowReading, ManyReportsAreReadOutAFewTimesAndTheEndIsShown) {
    if (!AccessibilityEvents::available()) GTEST_SKIP() << "built without Qt's private headers";
    rva::panel::ProgressWindow window;
    window.show();
    AccessibilityEvents events;
    window.start(QStringLiteral("a.spf"), QStringLiteral("a.txt"), 1'000'000);
    events.clear();
    // A report every few microseconds for 0.6 s, the window's events run
    // every 100 reports.
    const auto began = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    };
    std::uint64_t record = 1;
    while (elapsed() < 600) {
        window.progress(++record, 1'000'000);
        if (record % 100 == 0) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    window.progress(399'999, 1'000'000);
    const double elapsedMs = elapsed();
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    auto* count = window.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(count, nullptr);
    std::size_t values = 0;
    for (const auto& heard : events.heard())
        if (heard.object == bar && heard.type == QAccessible::ValueChanged) ++values;
    const auto texts = events.namesHeard(count, QAccessible::NameChanged).size();
    // At most one update per 100 ms begun, and the first at once.
    const double most = elapsedMs / 100 + 2;
    EXPECT_GE(values, 3u) << "the bar follows while the reports come";
    EXPECT_LE(double(values), most) << values << " bar updates in " << elapsedMs << " ms";
    EXPECT_LE(double(texts), most) << texts << " texts in " << elapsedMs << " ms";

    window.finished();
    EXPECT_EQ(count->text(), "Record 399999 of 1000000");
    EXPECT_EQ(bar->value(), 399999);
}

}  // namespace
