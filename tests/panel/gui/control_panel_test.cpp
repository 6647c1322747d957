// The control panel driven as an operator drives it, against the simulator.
#include "panel_fixture.h"

#include "spin_arrows.h"
#include "state_file.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

using namespace rvatest;
using rva::panel::SpinArrows;

namespace {

bool traceDrawn(const rva::panel::MeasurementState& st) {
    for (int i = 0; i < 499; ++i)
        if (st.DisplayTrace[static_cast<std::size_t>(i)] != 0) return true;
    return false;
}

// Pixels of a colour inside the graticule of the display's picture.
int pixelsOf(const QImage& picture, QRgb colour) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

TEST_F(PanelTest, StartWithAnsweringAnalyzerAcquiresAndDraws) {
    start();
    press("cmdStart");
    EXPECT_TRUE(rig_->state.TraceRunning);
    EXPECT_EQ(text("cmdStart"), "Stop");
    EXPECT_EQ(rig_->panel->timer1Interval(), 100);
    EXPECT_TRUE(rig_->presenter.messages.empty());
    // The start press refreshed the settings from the analyzer's frame.
    EXPECT_EQ(text("txtCenterFreq"), "80.000");
    EXPECT_EQ(text("cboSpan"), "1MHZ/DIV");
    EXPECT_EQ(text("cboRefLevel"), "0");
    EXPECT_EQ(text("cboRBW"), "220KHZ");
    ASSERT_TRUE(waitFor([&] { return traceDrawn(rig_->state); }));
    // Ticks draw the trace in the trace colour (green by default).
    ASSERT_TRUE(waitFor([&] { return pixelsOf(rig_->display->picture(), qRgb(0, 255, 0)) > 400; }));

    press("cmdStart");
    EXPECT_FALSE(rig_->state.TraceRunning);
    EXPECT_EQ(text("cmdStart"), "Start");
    EXPECT_EQ(rig_->panel->timer1Interval(), 0);
}

TEST_F(PanelTest, SilentAnalyzerIsACommunicationError) {
    start({"--silent"});
    press("cmdStart");
    ASSERT_EQ(rig_->presenter.messages.size(), 1u);
    EXPECT_EQ(rig_->presenter.messages[0].text, "Communication Error!");
    EXPECT_EQ(rig_->presenter.messages[0].title, "Warring");
    EXPECT_FALSE(rig_->state.TraceRunning);
    EXPECT_FALSE(rig_->state.LinkOK);
    EXPECT_EQ(text("cmdStart"), "Start");
}

TEST_F(PanelTest, StopStopsEvenWhenTheAnalyzerIsGone) {
    start();
    press("cmdStart");
    ASSERT_TRUE(rig_->state.TraceRunning);
    sim_->stop();  // the line hangs up
    press("cmdStart");
    EXPECT_FALSE(rig_->state.TraceRunning);
    EXPECT_EQ(rig_->panel->timer1Interval(), 0);
    EXPECT_EQ(text("cmdStart"), "Start");
    ASSERT_FALSE(rig_->presenter.messages.empty());
    EXPECT_EQ(rig_->presenter.messages.back().text, "Communication Error!");
}

TEST_F(PanelTest, AveragingOnAndOff) {
    start();
    press("cmdStart");
    press("cmdAVG");
    EXPECT_TRUE(rig_->state.AverageOn);
    EXPECT_EQ(text("cmdAVG"), "AVG OFF");
    // The history fills up to the averaging count (4 on a first run).
    ASSERT_TRUE(waitFor([&] { return rig_->state.Average.AvgFilled() == 4; }));
    EXPECT_EQ(rig_->state.Average.count(), 4);
    press("cmdAVG");
    EXPECT_FALSE(rig_->state.AverageOn);
    EXPECT_EQ(text("cmdAVG"), "AVG  ON");
}

TEST_F(PanelTest, FreezeStopsAcquisitionAndAveraging) {
    start();
    press("cmdStart");
    press("cmdAVG");
    press("cmdFreeze");
    EXPECT_EQ(rig_->panel->timer1Interval(), 0);
    EXPECT_FALSE(rig_->state.AverageOn);
    EXPECT_FALSE(rig_->state.TraceRunning);
    EXPECT_EQ(text("cmdStart"), "Start");
    EXPECT_TRUE(traceDrawn(rig_->state)) << "Freeze draws one fresh sweep";
    // Nothing ticks afterwards.
    const auto before = rig_->state.DisplayTrace;
    QTest::qWait(400);
    EXPECT_EQ(rig_->state.DisplayTrace, before);
}

TEST_F(PanelTest, EnterInTheCentreFrequencyIsSentAndConfirmed) {
    start();
    press("cmdStart");
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    centre->setFocus();
    centre->setText(QStringLiteral("100"));
    QTest::keyClick(centre, Qt::Key_Return);
    EXPECT_EQ(centre->text(), "100.000");
    // The settle check fetched until the analyzer reported the new centre.
    EXPECT_DOUBLE_EQ(rig_->facade.FrameCenterFreq(), 100.0);
    EXPECT_EQ(rig_->panel->timer1Interval(), 100) << "acquisition goes on";
    EXPECT_TRUE(rig_->find<QPushButton>("cmdStart")->hasFocus());
    EXPECT_FALSE(rig_->state.EditPending);
}

TEST_F(PanelTest, CentreOutsideTheRangeIsClamped) {
    start();
    press("cmdStart");
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    centre->setText(QStringLiteral("5000"));
    QTest::keyClick(centre, Qt::Key_Return);
    // 1150 MHz fits only in zero span: the span narrows all the way.
    EXPECT_EQ(centre->text(), "1150.000");
    EXPECT_EQ(text("cboSpan"), "0HZ/DIV");
    EXPECT_DOUBLE_EQ(rig_->facade.FrameCenterFreq(), 1150.0);
}

TEST_F(PanelTest, SpanNarrowsOrCentreShiftsToKeepTheSweepInRange) {
    start();
    auto* span = rig_->find<SpinArrows>("updSpan");
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    // Stopped: centre 900 with 100 MHz/div narrows to 50 MHz/div, and the
    // narrowed span is sent although acquisition is stopped.
    centre->setText(QStringLiteral("900"));
    span->setPosition(15);
    EXPECT_EQ(text("cboSpan"), "100MHZ/DIV");
    rig_->panel->ApplyCenterFreq();
    EXPECT_EQ(text("cboSpan"), "50MHZ/DIV");
    rig_->facade.WaitMs(300);
    rig_->facade.AcquireTrace(1);
    EXPECT_EQ(rig_->facade.FrameSpan(), "50MHZ/DIV");

    // Acquiring: centre 10 and a click up to 5 MHz/div would start at -15:
    // the centre moves to 25 and the span follows.
    press("cmdStart");
    centre->setText(QStringLiteral("10"));
    QTest::keyClick(centre, Qt::Key_Return);
    span->setPosition(10);
    span->clickUp();
    EXPECT_EQ(text("cboSpan"), "5MHZ/DIV");
    EXPECT_EQ(centre->text(), "25.000");
    EXPECT_EQ(rig_->facade.FrameSpan(), "5MHZ/DIV");
    EXPECT_DOUBLE_EQ(rig_->facade.FrameCenterFreq(), 25.0);
}

TEST_F(PanelTest, RbwArrowsOnlyInZeroSpan) {
    start();
    auto* span = rig_->find<SpinArrows>("updSpan");
    auto* rbw = rig_->find<SpinArrows>("updRBW");
    span->setPosition(0);
    EXPECT_TRUE(rbw->isEnabled());
    span->setPosition(9);
    EXPECT_FALSE(rbw->isEnabled());
    span->setPosition(0);
    EXPECT_TRUE(rbw->isEnabled());
}

TEST_F(PanelTest, DroppedMarkerTakesTheFrequencyUnderTheMouse) {
    start();
    press("cmdStart");
    press("cmdStart");  // stopped on centre 80, 1 MHz/div
    auto* marker = rig_->find<QCheckBox>("chkMKR(0)");
    marker->setChecked(true);
    struct Case {
        double x;
        const char* text;
    } cases[] = {{251.5, "80.020"}, {251.4, "80.000"}, {-20, "74.980"}, {600, "84.940"}};
    for (const auto& c : cases) {
        rig_->display->dropMarker(0, rig_->display->toPixel({c.x, 500}));
        EXPECT_EQ(text("txtMKR(0)"), c.text) << c.x;
    }
    // The redraw put the picture back over the trace for the text's point.
    EXPECT_TRUE(rig_->display->markerPicture(0)->isVisible());
}

TEST_F(PanelTest, ClosingSavesTheStateAndTheNextStartRestoresIt) {
    start();
    rig_->find<QLineEdit>("txtCenterFreq")->setText(QStringLiteral("123.450"));
    rig_->find<QLineEdit>("txtMKR(2)")->setText(QStringLiteral("81.5"));
    rig_->panel->close();
    const QString file = dir_.path() + QStringLiteral("/RVA236.Log");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile(file).size(), 2052);

    rig_.reset();
    rig_ = std::make_unique<PanelRig>(dir_.path().toStdString());
    EXPECT_EQ(text("txtCenterFreq"), "123.450");
    EXPECT_EQ(text("txtMKR(2)"), "81.5");
    EXPECT_EQ(rig_->state.Settings.ComPort, 1);
}

TEST_F(PanelTest, QuitFromTheMenuDoesNotSave) {
    start();
    rig_->find<QLineEdit>("txtCenterFreq")->setText(QStringLiteral("321.000"));
    rig_->panel->skipSaving();  // what the main window's "&Quit" does
    rig_->panel->close();
    EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/RVA236.Log")));
}

TEST_F(PanelTest, QuitButtonSavesOnce) {
    start();
    QSignalSpy quit(rig_->panel.get(), &rva::panel::ControlPanel::quitRequested);
    press("cmdQuit");
    EXPECT_EQ(quit.count(), 1);
    const QString file = dir_.path() + QStringLiteral("/RVA236.Log");
    ASSERT_TRUE(QFile::exists(file));
    QFile::remove(file);
    rig_->panel->close();
    EXPECT_FALSE(QFile::exists(file)) << "the state is written once";
}

TEST_F(PanelTest, EveryControlHasANameAndAnAccessibleName) {
    start();
    for (QWidget* w : rig_->panel->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QLabel*>(w)) continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    for (const char* name : {"cmdStart", "cmdAVG", "cmdFreeze", "txtCenterFreq", "updCenterFreq", "cboSpan", "updSpan",
                             "cboRefLevel", "updRefLevel", "cboRBW", "updRBW", "cmdPeak", "cmdQuit", "chkMKR(4)",
                             "txtMKR(4)", "updMKR(4)", "cboMKR(4)", "cmdRecord", "cmdTGMode", "chkLim(1)", "cboLim(1)"}) {
        QWidget* w = rig_->panel->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_NE(w->focusPolicy(), Qt::NoFocus) << name << " cannot be reached with the keyboard";
    }
    EXPECT_EQ(rig_->find<QLineEdit>("txtCenterFreq")->accessibleName(), "CENTER");
    EXPECT_EQ(rig_->find<QComboBox>("cboSpan")->accessibleName(), "SPAN");
}

}  // namespace
