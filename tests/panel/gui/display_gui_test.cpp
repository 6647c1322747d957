// Working on the display through the real windows against the simulator:
// clicks, bands, the wheel, the context menu, the keys, "Set band..." and
// the reading under the pointer. The mouse events carry exact positions
// (DisplayWindow::toWindow of a display point), so that a case names the
// display x it means. The sweep is centre 80.000 MHz at "1MHZ/DIV" as the
// simulator reports it: point n at 74.98 + n x 0.02 MHz.
#include "accessibility_events.h"
#include "display_window.h"
#include "panel_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include <functional>

using namespace rvatest;

namespace {

class DisplayGui : public PanelTest {
protected:
    rva::panel::DisplayWindow& display() { return rig_->display(); }

    // Started, one sweep taken and stopped again: 80 MHz at 1 MHz/div.
    void startStopped() {
        start();
        startAcquiring();
        press("cmdStart");
        ASSERT_TRUE(waitForHandlers());
        ASSERT_EQ(text("txtCenterFreq"), "80.000");
        ASSERT_EQ(text("cboSpan"), "1MHZ/DIV");
    }
    void mouse(QEvent::Type type, double x, double y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at = display().toWindow({x, y});
        QMouseEvent event(type, at, display().mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&display(), &event);
    }
    void clickAt(double x, double y = 500) {
        mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    void pressAt(double x, double y = 500) { mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton); }
    void dragTo(double x, double y = 500) { mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    void releaseAt(double x, double y = 500) { mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton); }
    void hoverAt(double x, double y) { mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton); }
    void wheelAt(double x, int notches) {
        const QPointF at = display().toWindow({x, 500});
        QWheelEvent event(at, display().mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&display(), &event);
    }
    QAction* action(const char* name) {
        auto* found = display().findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // What the analyzer uses now: a sweep fetched after it had time to
    // settle.
    std::pair<double, std::string> analyzerReports() {
        run(rig_->facade().WaitMs(300));
        run(rig_->facade().AcquireTrace(1));
        return {rig_->facade().FrameCenterFreq(), rig_->facade().FrameSpan()};
    }
    // The centre and span back to 80 MHz at 1 MHz/div while stopped.
    void backTo80() {
        rig_->logic().settings().viewChosen(80, 9);
        ASSERT_EQ(text("txtCenterFreq"), "80.000");
    }
};

TEST_F(DisplayGui, AClickPutsTheChosenMarkerOnThePointUnderIt) {
    startStopped();
    clickAt(301);
    EXPECT_EQ(text("txtMKR(0)"), "81.000");
    EXPECT_TRUE(rig_->find<QCheckBox>("chkMKR(0)")->isChecked());
    EXPECT_TRUE(display().markerPicture(0)->isVisible());
    clickAt(251.4);
    EXPECT_EQ(text("txtMKR(0)"), "80.000") << "the nearest point";

    // The operator switches marker 3 on: it is the chosen one from now on,
    // as the menu says.
    QTest::mouseClick(rig_->find<QCheckBox>("chkMKR(2)"), Qt::LeftButton);
    EXPECT_EQ(action("mnuMarkerToCenter")->text(), "Marker 3 to centre\tM");
    clickAt(351);
    EXPECT_EQ(text("txtMKR(2)"), "82.000");
    EXPECT_EQ(text("txtMKR(0)"), "80.000");
    // Typing into marker 2's box chooses marker 2.
    typeInto("txtMKR(1)", QStringLiteral("79"));
    clickAt(0);
    EXPECT_EQ(text("txtMKR(1)"), "74.980");

    // Off the graticule a click places nothing.
    for (const auto& [x, y] : {std::pair {300.0, -200.0}, std::pair {-30.0, 500.0}, std::pair {300.0, 1060.0}}) {
        clickAt(x, y);
        EXPECT_EQ(text("txtMKR(1)"), "74.980") << x << ", " << y;
    }
    EXPECT_EQ(analyzerReports(), (std::pair<double, std::string> {80, "1MHZ/DIV"}));
}

TEST_F(DisplayGui, ADraggedBandIsShownAndBecomesCentreAndSpan) {
    startStopped();
    pressAt(251);
    dragTo(276);
    ASSERT_TRUE(display().bandShown().has_value()) << "shown while dragging";
    EXPECT_DOUBLE_EQ(display().bandShown()->first, 251);
    EXPECT_DOUBLE_EQ(display().bandShown()->second, 276);
    dragTo(301);
    releaseAt(301);
    EXPECT_FALSE(display().bandShown().has_value());
    // 80 .. 81 MHz: ten divisions of 100 kHz.
    EXPECT_EQ(text("txtCenterFreq"), "80.500");
    EXPECT_EQ(text("cboSpan"), "100KHZ/DIV");
    EXPECT_EQ(text("txtMKR(0)"), "") << "a drag places no marker";
    // Stopped: only the texts changed.
    EXPECT_EQ(analyzerReports(), (std::pair<double, std::string> {80, "1MHZ/DIV"}));

    // A press and release a pixel apart is a click, not a band.
    backTo80();
    pressAt(301);
    releaseAt(301.5);
    EXPECT_EQ(text("cboSpan"), "1MHZ/DIV");
    EXPECT_EQ(text("txtMKR(0)"), "81.000");

    // Leftward and past the edge: the band ends at point 0.
    pressAt(225);
    dragTo(-40);
    releaseAt(-40);
    // 74.98 .. 79.48 MHz: 4.5 MHz in ten divisions of 500 kHz.
    EXPECT_EQ(text("txtCenterFreq"), "77.230");
    EXPECT_EQ(text("cboSpan"), "500KHZ/DIV");

    // A drag wholly left of the graticule covers no point: nothing changes.
    pressAt(-45);
    dragTo(-5);
    releaseAt(-5);
    EXPECT_EQ(text("txtCenterFreq"), "77.230");
    EXPECT_EQ(text("cboSpan"), "500KHZ/DIV");
}

TEST_F(DisplayGui, WhileAcquiringABandAndAWheelStepReachTheAnalyzer) {
    start();
    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return text("cboSpan") == "1MHZ/DIV"; }));
    pressAt(251);
    dragTo(301);
    releaseAt(301);
    EXPECT_EQ(text("txtCenterFreq"), "80.500");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 80.5);
    EXPECT_EQ(rig_->facade().FrameSpan(), "100KHZ/DIV");
    EXPECT_EQ(rig_->panel().timer1Interval(), 100) << "acquisition goes on";

    // Wheel down at the centre point: 200KHZ/DIV, the centre stays.
    wheelAt(251, -1);
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameSpan(), "200KHZ/DIV");
    EXPECT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 80.5);
    // The refresh keeps showing what was sent.
    QTest::qWait(400);
    EXPECT_EQ(text("cboSpan"), "200KHZ/DIV");
    EXPECT_EQ(text("txtCenterFreq"), "80.500");
}

TEST_F(DisplayGui, TheWheelStepsTheSpanAroundThePointer) {
    startStopped();
    struct Case {
        double x;
        int notches;
        const char* center;
        const char* span;
    };
    // Each from the step before; 81 MHz stays at x 301 throughout.
    const Case cases[] = {
        {301, +1, "80.500", "500KHZ/DIV"},
        {301, -2, "79.000", "2MHZ/DIV"},
        {301, -1, "76.000", "5MHZ/DIV"},
        {251, +3, "76.000", "500KHZ/DIV"},  // at the centre point the centre stays
    };
    clickAt(301);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " by " << c.notches);
        wheelAt(c.x, c.notches);
        EXPECT_EQ(text("txtCenterFreq"), c.center);
        EXPECT_EQ(text("cboSpan"), c.span);
    }
    EXPECT_EQ(analyzerReports(), (std::pair<double, std::string> {80, "1MHZ/DIV"}));
}

TEST_F(DisplayGui, TheMenuAndTheKeysDoTheSame) {
    startStopped();
    // The menu: the display's five entries, then Save trace and Save picture.
    QStringList texts;
    for (QAction* item : display().actions())
        if (!item->isSeparator()) texts << item->text();
    EXPECT_EQ(texts, QStringList({"Marker 1 to centre\tM", "Marker 1 to next peak left\tLeft",
                                  "Marker 1 to next peak right\tRight", "Peak\tP", "Set band...\tB", "Save &trace...",
                                  "Save &picture..."}));
    EXPECT_EQ(display().contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(display().focusPolicy(), Qt::StrongFocus);

    // Peaks at points 200 (78.980 MHz) and 350 (81.980 MHz, the highest).
    auto showPeaks = [&] {
        auto& trace = rig_->state().DisplayTrace;
        trace.fill(100);
        trace[200] = 600;
        trace[350] = 800;
    };
    struct Case {
        const char* what;
        int key;
        const char* actionName;
        const char* marker;  // txtMKR(0) after
        const char* center;
        const char* span;
    };
    // Each case starts from marker 1 at 81.000 MHz, 80 MHz at 1 MHz/div.
    const Case cases[] = {
        {"next peak right", Qt::Key_Right, "mnuPeakRight", "81.980", "80.000", "1MHZ/DIV"},
        {"next peak left", Qt::Key_Left, "mnuPeakLeft", "78.980", "80.000", "1MHZ/DIV"},
        {"marker to centre", Qt::Key_M, "mnuMarkerToCenter", "81.000", "81.000", "1MHZ/DIV"},
        {"peak", Qt::Key_P, "mnuPeak", "81.9800", "80.000", "1MHZ/DIV"},
        {"narrower", Qt::Key_Plus, nullptr, "81.000", "80.000", "500KHZ/DIV"},
        {"narrower, unshifted", Qt::Key_Equal, nullptr, "81.000", "80.000", "500KHZ/DIV"},
        {"wider", Qt::Key_Minus, nullptr, "81.000", "80.000", "2MHZ/DIV"},
    };
    for (const Case& c : cases) {
        for (const bool byKey : {true, false}) {
            if (!byKey && !c.actionName) continue;
            SCOPED_TRACE(testing::Message() << c.what << (byKey ? " by its key" : " from the menu"));
            backTo80();
            showPeaks();
            clickAt(301);
            if (byKey) {
                QTest::keyClick(&display(), Qt::Key(c.key));
            } else {
                action(c.actionName)->trigger();
            }
            EXPECT_EQ(text("txtMKR(0)"), c.marker);
            EXPECT_EQ(text("txtCenterFreq"), c.center);
            EXPECT_EQ(text("cboSpan"), c.span);
        }
    }
    EXPECT_EQ(analyzerReports(), (std::pair<double, std::string> {80, "1MHZ/DIV"}));
}

TEST_F(DisplayGui, SetBandRefusesWhatIsNotABandAndSetsOneThatIs) {
    startStopped();
    QTest::keyClick(&display(), Qt::Key_B);
    auto* dialog = rig_->panel().findChild<QDialog*>(QStringLiteral("dlgSetBand"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->isVisible(); }));
    auto* start = dialog->findChild<QLineEdit*>(QStringLiteral("txtBandStart"));
    auto* stop = dialog->findChild<QLineEdit*>(QStringLiteral("txtBandStop"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(start->text(), "75.000") << "the sweep as it stands";
    EXPECT_EQ(stop->text(), "85.000");
    auto ok = [&] { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); };
    auto enter = [&](const QString& from, const QString& to) {
        start->setText(from);
        stop->setText(to);
        ok();
    };

    enter(QStringLiteral("433,92"), QStringLiteral("434"));
    ASSERT_EQ(rig_->presenter.messages.size(), 1u);
    EXPECT_EQ(rig_->presenter.messages[0].text,
              "\"433,92\" is not a frequency.\nType a number in MHz, or with its unit: 433.92, 433.92M, 433920k, "
              "433920 kHz or 0.43392G (a point before the decimals).");
    EXPECT_EQ(rig_->presenter.messages[0].title, "Set band");
    EXPECT_TRUE(dialog->isVisible()) << "open for the text to be mended";
    enter(QStringLiteral("434"), QStringLiteral("433.5"));
    ASSERT_EQ(rig_->presenter.messages.size(), 2u);
    EXPECT_EQ(rig_->presenter.messages[1].text, "The start frequency must be below the stop frequency.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(text("txtCenterFreq"), "80.000");

    QPointer<QDialog> closing(dialog);
    enter(QStringLiteral("433.92M"), QStringLiteral("434920 kHz"));
    EXPECT_EQ(rig_->presenter.messages.size(), 2u);
    EXPECT_EQ(text("txtCenterFreq"), "434.420");
    EXPECT_EQ(text("cboSpan"), "100KHZ/DIV");
    EXPECT_TRUE(waitFor([&] { return closing.isNull() || !closing->isVisible(); }));
    EXPECT_EQ(analyzerReports(), (std::pair<double, std::string> {80, "1MHZ/DIV"}));
}

TEST_F(DisplayGui, SetBandWhileAcquiringIsSent) {
    start();
    startAcquiring();
    action("mnuSetBand")->trigger();
    auto* dialog = rig_->panel().findChild<QDialog*>(QStringLiteral("dlgSetBand"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>(QStringLiteral("txtBandStart"))->setText(QStringLiteral("0.43392G"));
    dialog->findChild<QLineEdit*>(QStringLiteral("txtBandStop"))->setText(QStringLiteral("435.92"));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // 433.92 .. 435.92 MHz: ten divisions of 200 kHz.
    EXPECT_EQ(text("txtCenterFreq"), "434.920");
    EXPECT_EQ(text("cboSpan"), "200KHZ/DIV");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 434.92);
    EXPECT_EQ(rig_->facade().FrameSpan(), "200KHZ/DIV");
}

TEST_F(DisplayGui, TheReadingUnderThePointerFollowsItAtMostTenTimesASecond) {
    startStopped();
    ASSERT_EQ(text("cboRefLevel"), "0");
    QLabel* reading = display().pointerReading();
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->objectName(), "lblPointer");
    hoverAt(301, 1023);
    EXPECT_TRUE(reading->isVisible()) << "the first reading shows at once";
    EXPECT_EQ(reading->text(), "81.000 MHz  0.0 dBm");
    EXPECT_EQ(accessibleName(reading), "81.000 MHz  0.0 dBm") << "a screen reader reads the label's text";

    // A burst of moves: the label changes at most once per 100 ms, and
    // shows the last position once the burst is over.
    AccessibilityEvents events;
    QTest::qWait(2 * rva::panel::DisplayWindow::kPointerReadingMs);
    QElapsedTimer burst;
    burst.start();
    QStringList shownDuring;
    for (int x = 100; x <= 400; x += 3) {
        hoverAt(x, 511.5);
        if (shownDuring.isEmpty() || shownDuring.back() != reading->text()) shownDuring << reading->text();
    }
    const qint64 burstMs = burst.elapsed();
    EXPECT_LE(shownDuring.size(), 1 + burstMs / rva::panel::DisplayWindow::kPointerReadingMs + 1) << burstMs << " ms";
    EXPECT_TRUE(waitFor([&] { return reading->text() == "82.980 MHz  -40.0 dBm"; }, 2000))
        << reading->text().toStdString();
    if (AccessibilityEvents::available()) {
        const QStringList heard = events.namesHeard(reading, QAccessible::NameChanged);
        EXPECT_GE(heard.size(), 1);
        EXPECT_LE(heard.size(), 2 + burst.elapsed() / rva::panel::DisplayWindow::kPointerReadingMs);
        EXPECT_EQ(heard.back(), "82.980 MHz  -40.0 dBm");
    }

    // Off the graticule and out of the window the reading goes away.
    hoverAt(250, -200);
    EXPECT_TRUE(waitFor([&] { return !reading->isVisible(); }, 2000));
    hoverAt(250, 500);
    EXPECT_TRUE(waitFor([&] { return reading->isVisible(); }, 2000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&display(), &leave);
    EXPECT_TRUE(waitFor([&] { return !reading->isVisible(); }, 2000));
}

}  // namespace
