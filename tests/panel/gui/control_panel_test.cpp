// The program driven through its real windows as an operator drives it,
// against the simulator through the real library.
#include "accessibility_events.h"
#include "image_pixels.h"
#include "panel_fixture.h"
#include "spin_arrows.h"
#include "state_file.h"
#include "text_rules.h"
#include "value_tables.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>

using namespace rvatest;
using rva::panel::leadingNumber;
using rva::panel::SpinArrows;
using Clock = std::chrono::steady_clock;

namespace {

bool traceDrawn(const rva::panel::MeasurementState& st) {
    for (int i = 0; i < 499; ++i)
        if (st.DisplayTrace[static_cast<std::size_t>(i)] != 0) return true;
    return false;
}

// Counts the turns of the event loop: a timer that fires every 20 ms while
// the window is free to serve events.
struct EventProbe {
    EventProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(20);
    }
    QTimer timer;
    int ticks = 0;
};

void wheel(QWidget* widget, int notches) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

TEST_F(PanelTest, StartWithAnsweringAnalyzerAcquiresAndDraws) {
    start();
    EXPECT_FALSE(rig_->state().TraceShown);
    // Before the first sweep only the graticule: no trace along the bottom.
    EXPECT_EQ(pixelsOf(rig_->display().picture(), qRgb(0, 255, 0)), 0);
    startAcquiring();
    EXPECT_EQ(text("cmdStart"), "Stop");
    EXPECT_EQ(rig_->panel().timer1Interval(), 100);
    EXPECT_TRUE(rig_->presenter.messages.empty());
    // The start press refreshed the settings from the analyzer's frame.
    EXPECT_EQ(text("txtCenterFreq"), "80.000");
    EXPECT_EQ(text("cboSpan"), "1MHZ/DIV");
    EXPECT_EQ(text("cboRefLevel"), "0");
    EXPECT_EQ(text("cboRBW"), "220KHZ");
    for (const char* name : {"cboSpan", "cboRefLevel", "cboRBW"}) {
        auto* combo = rig_->find<QComboBox>(name);
        EXPECT_EQ(combo->currentIndex(), combo->findText(combo->currentText())) << name << ": entry and text agree";
    }
    ASSERT_TRUE(waitFor([&] { return traceDrawn(rig_->state()); }));
    // Ticks draw the trace in the trace colour (green by default).
    ASSERT_TRUE(waitFor([&] { return pixelsOf(rig_->display().picture(), qRgb(0, 255, 0)) > 400; }));
    EXPECT_EQ(rig_->program->mainWindow().linkStatus()->text(), "Acquiring");

    press("cmdStart");
    EXPECT_FALSE(rig_->state().TraceRunning);
    EXPECT_EQ(text("cmdStart"), "Start");
    EXPECT_EQ(rig_->panel().timer1Interval(), 0);
    EXPECT_TRUE(waitForHandlers());
}

TEST_F(PanelTest, TheLinkCheckPassesOnAFiveDigitSerialBelow99999) {
    const std::pair<const char*, bool> cases[] = {{"12345", true}, {"99999", false}};
    for (const auto& [serial, passes] : cases) {
        SCOPED_TRACE(serial);
        TearDown();
        start({"--no-pacing", "--serial", serial});
        press("cmdStart");
        ASSERT_TRUE(waitFor([&] { return rig_->state().TraceRunning || !rig_->presenter.messages.empty(); }));
        EXPECT_EQ(rig_->state().TraceRunning, passes);
        EXPECT_EQ(rig_->state().LinkOK, passes);
        if (!passes) {
            ASSERT_EQ(rig_->presenter.messages.size(), 1u);
            EXPECT_EQ(rig_->presenter.messages[0].text, "Communication Error!");
            EXPECT_EQ(rig_->presenter.messages[0].title, "Warring");
            EXPECT_EQ(text("cmdStart"), "Start");
        }
    }
}

TEST_F(PanelTest, StopStopsEvenWhenTheAnalyzerIsGone) {
    start();
    startAcquiring();
    sim_->stop();  // the line hangs up
    press("cmdStart");
    EXPECT_FALSE(rig_->state().TraceRunning);
    EXPECT_EQ(rig_->panel().timer1Interval(), 0);
    EXPECT_EQ(text("cmdStart"), "Start");
    ASSERT_TRUE(waitFor([&] { return !rig_->presenter.messages.empty(); }));
    EXPECT_EQ(rig_->presenter.messages.back().text, "Communication Error!");
}

TEST_F(PanelTest, StopAndFreezeTakeEffectAtOnceWhileTheAnalyzerIsSilent) {
    for (const char* button : {"cmdStart", "cmdFreeze"}) {
        SCOPED_TRACE(button);
        TearDown();
        start({});  // paced: a sweep takes 177 ms on the line
        startAcquiring();
        ASSERT_TRUE(waitFor([&] { return traceDrawn(rig_->state()); }));
        ASSERT_EQ(::kill(sim_->pid(), SIGUSR1), 0);  // the analyzer falls silent
        ASSERT_TRUE(waitFor([&] { return rig_->logic().acquisition().tickInFlight(); }));
        QTest::qWait(300);  // the fetch now hangs

        const auto pressed = Clock::now();
        press(button);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
        EXPECT_EQ(text("cmdStart"), "Start");
        EXPECT_EQ(rig_->panel().timer1Interval(), 0);
        EXPECT_FALSE(rig_->state().TraceRunning);
        EXPECT_LT(ms, 100.0) << "Stop must not wait for the line";

        // The window goes on serving events while the fetch hangs (a turn
        // every 20 ms would make 50 in a second).
        EventProbe probe;
        QTest::qWait(1000);
        EXPECT_GE(probe.ticks, 25);
        EXPECT_FALSE(rig_->program->linkIdle(std::chrono::milliseconds(0))) << "the fetch still hangs";

        // The line hangs up: the press's link check fails and says so.
        sim_->stop();
        ASSERT_TRUE(waitFor([&] { return !rig_->presenter.messages.empty(); }, 15000));
        EXPECT_EQ(rig_->presenter.messages.back().text, "Communication Error!");
        EXPECT_FALSE(rig_->state().TraceRunning);
    }
}

TEST_F(PanelTest, ASilentAnalyzerIsShownOnTheStatusLineAndTheDisplay) {
    start({});
    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return traceDrawn(rig_->state()); }));
    ASSERT_EQ(::kill(sim_->pid(), SIGUSR1), 0);
    QLabel* status = rig_->program->mainWindow().linkStatus();
    // A frame cut off on its way fails its checksum and says so at once;
    // otherwise the fetch is overdue ("Waiting ...") until it ends at the
    // library's whole-read limit, about ten seconds later, with nothing new.
    ASSERT_TRUE(
        waitFor([&] { return status->text().startsWith(QStringLiteral("No answer from the analyzer")); }, 25000));
    EXPECT_FALSE(rig_->panel().drawInputs().traceLive);
    EXPECT_EQ(text("cmdStart"), "Stop") << "acquisition goes on trying";

    // The analyzer answers again: live again.
    ASSERT_EQ(::kill(sim_->pid(), SIGUSR1), 0);
    ASSERT_TRUE(waitFor([&] { return status->text() == QStringLiteral("Acquiring"); }, 25000));
    EXPECT_TRUE(rig_->panel().drawInputs().traceLive);
}

TEST_F(PanelTest, AveragingOnAndOff) {
    start();
    startAcquiring();
    press("cmdAVG");
    EXPECT_TRUE(rig_->state().AverageOn);
    EXPECT_EQ(text("cmdAVG"), "AVG OFF");
    // The history fills up to the averaging count (4 on a first run).
    ASSERT_TRUE(waitFor([&] { return rig_->state().Average.AvgFilled() == 4; }));
    EXPECT_EQ(rig_->state().Average.count(), 4);
    press("cmdAVG");
    EXPECT_FALSE(rig_->state().AverageOn);
    EXPECT_EQ(text("cmdAVG"), "AVG  ON");
}

TEST_F(PanelTest, FreezeStopsAcquisitionAndAveraging) {
    start();
    startAcquiring();
    press("cmdAVG");
    press("cmdFreeze");
    EXPECT_EQ(rig_->panel().timer1Interval(), 0);
    EXPECT_FALSE(rig_->state().AverageOn);
    EXPECT_FALSE(rig_->state().TraceRunning);
    EXPECT_EQ(text("cmdStart"), "Start");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_TRUE(traceDrawn(rig_->state())) << "Freeze draws one fresh sweep";
    // Nothing ticks afterwards.
    const auto before = rig_->state().DisplayTrace;
    QTest::qWait(400);
    EXPECT_EQ(rig_->state().DisplayTrace, before);
}

TEST_F(PanelTest, EnterInTheCentreFrequencyIsSentAndConfirmed) {
    start();
    startAcquiring();
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    centre->setFocus();
    typeInto("txtCenterFreq", QStringLiteral("100"));
    QTest::keyClick(centre, Qt::Key_Return);
    EXPECT_EQ(centre->text(), "100.000");
    EXPECT_TRUE(rig_->find<QPushButton>("cmdStart")->hasFocus());
    ASSERT_TRUE(waitForHandlers());
    // The settle check fetched until the analyzer reported the new centre.
    EXPECT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 100.0);
    EXPECT_EQ(rig_->panel().timer1Interval(), 100) << "acquisition goes on";
}

// CENTER takes a frequency as technicians type it; a text that is none is
// refused with what is accepted, the box back at the last frequency and
// nothing sent. Before, "433920k" became 1150 MHz in zero span.
TEST_F(PanelTest, TheCentreTakesFrequenciesWithTheirUnitsAndRefusesOtherTexts) {
    start();
    startAcquiring();
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    const struct {
        const char* typed;
        const char* shown;
        double sent;
    } accepted[] = {{"433920k", "433.920", 433.92}, {"433.92M", "433.920", 433.92}, {"0.1G", "100.000", 100},
                    {"150000 kHz", "150.000", 150}, {"80", "80.000", 80},           {"0.43392g", "433.920", 433.92}};
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.typed);
        typeInto("txtCenterFreq", QString::fromLatin1(c.typed));
        QTest::keyClick(centre, Qt::Key_Return);
        EXPECT_EQ(centre->text(), QString::fromLatin1(c.shown));
        ASSERT_TRUE(waitForHandlers());
        EXPECT_NEAR(rig_->facade().FrameCenterFreq(), c.sent, 1e-9);
    }
    EXPECT_TRUE(rig_->presenter.messages.empty());

    for (const char* refused : {"433,92", "433.92 dBm", "abc", ""}) {
        SCOPED_TRACE(refused);
        rig_->presenter.messages.clear();
        typeInto("txtCenterFreq", QString::fromLatin1(refused));
        QTest::keyClick(centre, Qt::Key_Return);
        EXPECT_EQ(centre->text(), "433.920") << "back at the last frequency";
        ASSERT_EQ(rig_->presenter.messages.size(), 1u);
        EXPECT_EQ(rig_->presenter.messages[0].text,
                  "\"" + std::string(refused) +
                      "\" is not a frequency.\nType a number in MHz, or with its unit: 433.92, 433.92M, 433920k, "
                      "433920 kHz or 0.43392G (a point before the decimals).");
        ASSERT_TRUE(waitForHandlers());
        EXPECT_NEAR(rig_->facade().FrameCenterFreq(), 433.92, 1e-9) << "nothing else was sent";
    }
}

// The marker boxes take the same frequencies; a text that is none goes back
// to the last one accepted when Enter is pressed or the box is left.
TEST_F(PanelTest, TheMarkerBoxesTakeFrequenciesWithTheirUnitsAndRefuseOtherTexts) {
    start();
    startAcquiring();
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    rig_->find<QCheckBox>("chkMKR(0)")->setChecked(true);
    auto* box = rig_->find<QLineEdit>("txtMKR(0)");
    typeInto("txtMKR(0)", QStringLiteral("80500 kHz"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "80500 kHz");
    EXPECT_DOUBLE_EQ(rig_->state().Markers[0].freq.value, 80.5);
    EXPECT_TRUE(rig_->presenter.messages.empty());

    typeInto("txtMKR(0)", QStringLiteral("80,7"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "80500 kHz");
    EXPECT_DOUBLE_EQ(rig_->state().Markers[0].freq.value, 80.5);
    ASSERT_EQ(rig_->presenter.messages.size(), 1u);
    EXPECT_EQ(rig_->presenter.messages[0].text.rfind("\"80,7\" is not a frequency.", 0), 0u)
        << rig_->presenter.messages[0].text;

    // Left for another box: the same.
    rig_->presenter.messages.clear();
    box->setFocus();
    typeInto("txtMKR(0)", QStringLiteral("80.3X"));
    rig_->find<QLineEdit>("txtMKR(1)")->setFocus();
    EXPECT_TRUE(waitFor([&] { return box->text() == "80500 kHz"; })) << box->text().toStdString();
    EXPECT_EQ(rig_->presenter.messages.size(), 1u);

    // Empty is no marker frequency, and stands.
    rig_->presenter.messages.clear();
    typeInto("txtMKR(0)", QString());
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "");
    EXPECT_TRUE(rig_->presenter.messages.empty());
}

TEST_F(PanelTest, CentreOutsideTheRangeIsClamped) {
    start();
    startAcquiring();
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    typeInto("txtCenterFreq", QStringLiteral("5000"));
    QTest::keyClick(centre, Qt::Key_Return);
    // 1150 MHz fits only in zero span: the span narrows all the way.
    EXPECT_EQ(centre->text(), "1150.000");
    EXPECT_EQ(text("cboSpan"), "0HZ/DIV");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 1150.0);
}

TEST_F(PanelTest, SpanNarrowsOrCentreShiftsToKeepTheSweepInRange) {
    start();
    auto* span = rig_->find<SpinArrows>("updSpan");
    auto* centre = rig_->find<QLineEdit>("txtCenterFreq");
    // Stopped: centre 900 with 100 MHz/div narrows to 50 MHz/div when the
    // centre arrow is clicked, and the narrowed span is sent although
    // acquisition is stopped.
    typeInto("txtCenterFreq", QStringLiteral("900"));
    rig_->logic().settings().setSpinPosition(rva::panel::Spin::Span, 15);
    EXPECT_EQ(text("cboSpan"), "100MHZ/DIV");
    rig_->find<SpinArrows>("updCenterFreq")->clickDown();
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(text("cboSpan"), "50MHZ/DIV");
    EXPECT_EQ(centre->text(), "899.000");
    run(rig_->facade().WaitMs(300));
    run(rig_->facade().AcquireTrace(1));
    EXPECT_EQ(rig_->facade().FrameSpan(), "50MHZ/DIV");

    // Acquiring: centre 10 and a click up to 5 MHz/div would start at -15:
    // the centre moves to 25 and the span follows.
    startAcquiring();
    typeInto("txtCenterFreq", QStringLiteral("10"));
    QTest::keyClick(centre, Qt::Key_Return);
    ASSERT_TRUE(waitForHandlers());
    rig_->logic().settings().setSpinPosition(rva::panel::Spin::Span, 10);
    span->clickUp();
    EXPECT_EQ(text("cboSpan"), "5MHZ/DIV");
    EXPECT_EQ(centre->text(), "25.000");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameSpan(), "5MHZ/DIV");
    EXPECT_DOUBLE_EQ(rig_->facade().FrameCenterFreq(), 25.0);
}

TEST_F(PanelTest, ReferenceLevelAndRbwReachTheAnalyzer) {
    start();
    startAcquiring();
    rig_->find<SpinArrows>("updRefLevel")->clickDown();  // 0 dBm -> -10 dBm
    EXPECT_EQ(text("cboRefLevel"), "-10");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameRefLevel(), -10);

    // RBW only in zero span.
    auto* rbw = rig_->find<SpinArrows>("updRBW");
    EXPECT_FALSE(rbw->isEnabled());
    EXPECT_FALSE(rig_->find<QComboBox>("cboRBW")->isEnabled());
    auto* combo = rig_->find<QComboBox>("cboSpan");
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameSpan(), "0HZ/DIV");
    EXPECT_TRUE(rbw->isEnabled());
    EXPECT_TRUE(rig_->find<QComboBox>("cboRBW")->isEnabled());
    const int before = rbw->position();
    rbw->clickUp();
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameRBW(), std::string(rva::panel::kRbwNames[std::size_t(before + 1)]));
}

TEST_F(PanelTest, TheSelectorsChangeOnlyByAChoiceAndAlwaysShowTheirEntry) {
    start();
    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return text("cboSpan") == "1MHZ/DIV"; }));
    struct Case {
        const char* name;
        QString shown;
    };
    const Case cases[] = {{"cboSpan", "1MHZ/DIV"}, {"cboRefLevel", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* combo = rig_->find<QComboBox>(c.name);
        // A stray wheel notch changes nothing and sends nothing.
        wheel(combo, 1);
        wheel(combo, -3);
        EXPECT_EQ(combo->currentText(), c.shown);
        EXPECT_FALSE(rig_->state().EditPending);
        QTest::qWait(300);
        EXPECT_EQ(combo->currentText(), c.shown) << "the analyzer still reports the old value";
        EXPECT_EQ(combo->currentIndex(), combo->findText(c.shown));
    }

    // The Down key is a choice from the list: it acts like the arrows.
    auto* spanCombo = rig_->find<QComboBox>("cboSpan");
    spanCombo->setFocus();
    QTest::keyClick(spanCombo, Qt::Key_Down);
    EXPECT_EQ(spanCombo->currentText(), "2MHZ/DIV");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameSpan(), "2MHZ/DIV");
    EXPECT_EQ(spanCombo->currentIndex(), 10);

    // A choice with the mouse, likewise.
    auto* refCombo = rig_->find<QComboBox>("cboRefLevel");
    refCombo->setCurrentIndex(5);
    emit refCombo->activated(5);
    EXPECT_EQ(refCombo->currentText(), "20");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rig_->facade().FrameRefLevel(), 20);
    QTest::qWait(300);
    EXPECT_EQ(refCombo->currentText(), "20");
    EXPECT_EQ(refCombo->currentIndex(), 5);
}

TEST_F(PanelTest, PeakAndTheMarkerArrowsThroughTheWidgets) {
    start();
    startAcquiring();
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    // The simulator's carrier sits at the centre, 80 MHz, -30 dBm: the
    // highest point is the centre point 251 give or take a point of noise.
    press("cmdPeak");
    EXPECT_TRUE(rig_->find<QCheckBox>("chkMKR(0)")->isChecked());
    const double peak = leadingNumber(text("txtMKR(0)").toStdString());
    EXPECT_NEAR(peak, 80.0, 0.021);
    EXPECT_EQ(text("txtMKR(0)").size(), QStringLiteral("80.0000").size()) << "four decimals";
    EXPECT_TRUE(rig_->display().markerPicture(0)->isVisible());

    // One up click with the default 1 MHz step, then two down clicks.
    auto* arrows = rig_->find<SpinArrows>("updMKR(1)");
    typeInto("txtMKR(1)", QStringLiteral("80"));
    QTest::mouseClick(arrows->findChildren<QWidget*>().at(0), Qt::LeftButton);
    EXPECT_EQ(text("txtMKR(1)"), "81.000");
    arrows->clickDown();
    arrows->clickDown();
    EXPECT_EQ(text("txtMKR(1)"), "79.000");
    EXPECT_EQ(arrows->position(), 0);
}

// The entry chosen in a marker's reference list is read once, as a marker
// number: the display reads the delta to it, and "NONE" takes it away.
TEST_F(PanelTest, AReferenceChosenInTheListGivesTheDeltaReadout) {
    start();
    startAcquiring();
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    for (const char* box : {"chkMKR(0)", "chkMKR(1)"}) rig_->find<QCheckBox>(box)->setChecked(true);
    typeInto("txtMKR(0)", QStringLiteral("79"));
    QTest::keyClick(rig_->find<QLineEdit>("txtMKR(0)"), Qt::Key_Return);
    typeInto("txtMKR(1)", QStringLiteral("81.5"));
    QTest::keyClick(rig_->find<QLineEdit>("txtMKR(1)"), Qt::Key_Return);
    auto description = [&] { return accessibleDescription(&rig_->display()); };
    auto* reference = rig_->find<QComboBox>("cboMKR(1)");
    const auto choose = [&](const QString& entry) {
        const int index = reference->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        reference->setCurrentIndex(index);
        emit reference->activated(index);
    };
    choose(QStringLiteral("1"));
    EXPECT_TRUE(waitFor([&] { return description().contains(QStringLiteral("delta to marker 1: 2.500 MHz")); }))
        << description().toStdString();
    choose(QStringLiteral("NONE"));
    EXPECT_TRUE(waitFor([&] { return !description().contains(QStringLiteral("delta")); }))
        << description().toStdString();
}

TEST_F(PanelTest, DroppedMarkerTakesTheFrequencyUnderTheMouse) {
    start();
    startAcquiring();
    press("cmdStart");  // stopped on centre 80, 1 MHz/div
    ASSERT_TRUE(waitForHandlers());
    rig_->find<QCheckBox>("chkMKR(0)")->setChecked(true);
    struct Case {
        double x;
        const char* text;
    } cases[] = {{251.5, "80.020"}, {251.4, "80.000"}, {-20, "74.980"}, {600, "84.940"}};
    for (const auto& c : cases) {
        rig_->display().dropMarker(0, rig_->display().toPixel({c.x, 500}));
        EXPECT_EQ(text("txtMKR(0)"), c.text) << c.x;
    }
    EXPECT_TRUE(rig_->display().markerPicture(0)->isVisible());
}

TEST_F(PanelTest, ALimitFileInTheWorkingFolderIsDrawnFromItsSlot) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Working")));
    {
        // 75 MHz at -60 dBm, then 85 MHz at -60 dBm: a line across the screen.
        const unsigned char bytes[] = {0, 0, 0, 0, 0, 0xC0, 0x52, 0x40, 0, 0, 0, 0, 0, 0, 0x4E, 0xC0,
                                       0, 0, 0, 0, 0, 0x40, 0x55, 0x40, 0, 0, 0, 0, 0, 0, 0x4E, 0xC0};
        std::ofstream((dir_.path() + QStringLiteral("/Working/mask.lim")).toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    start();
    startAcquiring();
    press("cmdStart");
    ASSERT_TRUE(waitForHandlers());
    auto* combo = rig_->find<QComboBox>("cboLim(0)");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "mask");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(rig_->logic().limits().points(0), (std::vector<rva::panel::LimitPoint> {{75, -60}, {85, -60}}));
    const QRgb limitBlue = qRgb(0, 0, 192);
    EXPECT_EQ(pixelsOf(rig_->display().picture(), limitBlue), 0) << "not drawn while unchecked";
    rig_->find<QCheckBox>("chkLim(0)")->setChecked(true);
    EXPECT_GT(pixelsOf(rig_->display().picture(), limitBlue), 50);
}

// --- Closing -------------------------------------------------------------------------

TEST_F(PanelTest, ClosingTheMainWindowAtAnyMomentSavesOnceAndEndsCleanly) {
    enum class Moment { Stopped, MidTick, MidSettleCheck, SilentFetch };
    const std::pair<Moment, const char*> moments[] = {{Moment::Stopped, "stopped"},
                                                      {Moment::MidTick, "in the middle of a tick"},
                                                      {Moment::MidSettleCheck, "while a setting is confirmed"},
                                                      {Moment::SilentFetch, "while a fetch hangs"}};
    for (const auto& [moment, what] : moments) {
        SCOPED_TRACE(what);
        TearDown();
        start({});  // paced, so that a tick takes its time
        if (moment != Moment::Stopped) startAcquiring();
        if (moment == Moment::MidTick) {
            ASSERT_TRUE(waitFor([&] { return rig_->logic().acquisition().tickInFlight(); }));
        }
        if (moment == Moment::MidSettleCheck) {
            rig_->find<SpinArrows>("updRefLevel")->clickUp();
            ASSERT_EQ(rig_->logic().settings().pending(), 1u);
        }
        if (moment == Moment::SilentFetch) {
            ASSERT_EQ(::kill(sim_->pid(), SIGUSR1), 0);
            QTest::qWait(400);
            ASSERT_FALSE(rig_->program->linkIdle(std::chrono::milliseconds(0)));
        }

        const auto closing = Clock::now();
        rig_->program->mainWindow().close();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
        const QString file = dir_.path() + QStringLiteral("/RVA236.Log");
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(QFile(file).size(), 2052);
        EXPECT_LT(ms, 1000.0);
        ASSERT_TRUE(waitFor([&] { return rig_->quits == 1; }));
        // Events after closing: the tick, the settle check or the fetch
        // still finish on the link, and nothing touches a window.
        QTest::qWait(moment == Moment::Stopped ? 50 : 500);
        QFile::remove(file);
        rig_->panel().close();
        EXPECT_FALSE(QFile::exists(file)) << "the state is written once";
        EXPECT_FALSE(rig_->state().TraceRunning);
        EXPECT_TRUE(rig_->presenter.messages.empty());
    }
}

TEST_F(PanelTest, ClosingSavesTheStateAndTheNextStartRestoresIt) {
    start();
    typeInto("txtCenterFreq", QStringLiteral("123.450"));
    typeInto("txtMKR(2)", QStringLiteral("81.5"));
    rig_->panel().close();
    const QString file = dir_.path() + QStringLiteral("/RVA236.Log");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile(file).size(), 2052);

    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    EXPECT_EQ(text("txtCenterFreq"), "123.450");
    EXPECT_EQ(text("txtMKR(2)"), "81.5");
    EXPECT_EQ(rig_->state().Settings.ComPort, 1);
}

TEST_F(PanelTest, QuitFromTheFileMenuDoesNotSave) {
    start();
    typeInto("txtCenterFreq", QStringLiteral("321.000"));
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    QMenu* file = main.fileMenu();
    // Quit is the last item, under the saves and the setups.
    ASSERT_EQ(file->actions().size(), 5);
    EXPECT_EQ(file->actions().at(4), main.quitAction());
    main.quitAction()->trigger();
    EXPECT_EQ(rig_->quits, 1);
    rig_->panel().close();
    main.close();
    EXPECT_FALSE(QFile::exists(dir_.path() + QStringLiteral("/RVA236.Log")));
}

TEST_F(PanelTest, QuitButtonSavesOnce) {
    start();
    press("cmdQuit");
    ASSERT_TRUE(waitFor([&] { return rig_->quits == 1; }));
    const QString file = dir_.path() + QStringLiteral("/RVA236.Log");
    ASSERT_TRUE(QFile::exists(file));
    QFile::remove(file);
    rig_->panel().close();
    EXPECT_FALSE(QFile::exists(file)) << "the state is written once";
}

// --- Layout and reach ---------------------------------------------------------------

namespace {

// The panel's operating controls: every named button, check box, selector,
// entry field and arrow pair (labels and frames only show).
std::vector<QWidget*> layoutPanelControls(QWidget& panel) {
    std::vector<QWidget*> controls;
    for (QWidget* w : panel.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<SpinArrows*>(w))
            controls.push_back(w);
    }
    return controls;
}

QString layoutSizeName(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

TEST_F(PanelTest, TheWindowsFillTheAreaSideBySideAtEverySize) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    main.showNormal();
    auto* panelScroll = rig_->panel().findChild<QScrollArea*>(QStringLiteral("panelScroll"));
    ASSERT_NE(panelScroll, nullptr);
    const std::vector<QWidget*> controls = layoutPanelControls(rig_->panel());
    // The controls the operator cannot do without, all among those checked.
    for (const char* name :
         {"cmdStart",  "txtCenterFreq", "updCenterFreq", "cboRBW",     "chkMKR(4)", "txtMKR(4)",   "updMKR(4)",
          "cboMKR(4)", "cmdPeak",       "cmdLoadRecord", "cmdTGMode",  "cmdNormal", "updTGOffset", "chkLim(1)",
          "cboLim(1)", "cboLimRole(1)", "cboHold",       "cmdShutter", "cmdPrint",  "cmdQuit"}) {
        EXPECT_NE(std::find(controls.begin(), controls.end(), rig_->find<QWidget>(name)), controls.end()) << name;
    }
    // The distance from the first marker row to the last, per screen.
    std::map<int, int> markerRowsSpan;
    // A laptop's screen and larger ones: the whole panel at once; a smaller
    // screen: the panel scrolls, but every control can be scrolled to. The
    // laptop comes again last: the panel fits again after a larger screen
    // and a smaller one.
    for (const QSize size :
         {QSize(1366, 768), QSize(1600, 1000), QSize(1920, 1080), QSize(1024, 700), QSize(1366, 768)}) {
        SCOPED_TRACE(layoutSizeName(size).toStdString());
        main.resize(size);
        QCoreApplication::processEvents();
        const QSize area = main.mdiArea()->viewport()->size();
        const QRect panelFrame = rig_->program->panelWindow()->geometry();
        const QRect displayFrame = rig_->program->displayWindow()->geometry();
        EXPECT_EQ(panelFrame.right(), area.width() - 1) << "the panel ends at the area's right edge";
        EXPECT_EQ(panelFrame.top(), 0);
        EXPECT_EQ(panelFrame.height(), area.height());
        EXPECT_EQ(displayFrame.left(), 0);
        EXPECT_EQ(displayFrame.right() + 1, panelFrame.left());
        EXPECT_FALSE(main.mdiArea()->horizontalScrollBar()->isVisible());
        const bool fits = size.width() >= 1366 && size.height() >= 768;
        if (fits) {
            EXPECT_EQ(panelScroll->verticalScrollBar()->maximum(), 0) << "the panel does not scroll";
            EXPECT_LE(panelScroll->widget()->sizeHint().height(), panelScroll->viewport()->height())
                << "the rows stand at their full height, not squeezed";
            EXPECT_EQ(panelScroll->horizontalScrollBar()->maximum(), 0) << "nothing is cut off at the right";
            EXPECT_GT(displayFrame.width(), area.width() * 3 / 5) << "the display keeps most of the width";
        }
        markerRowsSpan[size.height()] = rig_->find<QWidget>("txtMKR(4)")->y() - rig_->find<QWidget>("txtMKR(0)")->y();
        const QRect view = panelScroll->viewport()->rect();
        for (QWidget* w : controls) {
            const std::string name = w->objectName().toStdString();
            EXPECT_TRUE(w->isVisibleTo(&rig_->panel())) << name;
            if (!fits) panelScroll->ensureWidgetVisible(w, 0, 0);
            const QRect inView(w->mapTo(panelScroll->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(view.contains(inView)) << name << " at " << inView.y() << ".." << inView.bottom()
                                               << " outside the view's height " << view.height();
        }
    }
    // Where the height allows, the rows stand further apart.
    EXPECT_GT(markerRowsSpan[1080], markerRowsSpan[768]);
    EXPECT_EQ(markerRowsSpan[700], markerRowsSpan[768]) << "close rows where the screen is low";
}

TEST_F(PanelTest, EveryControlHasANameAndAnAccessibleName) {
    start();
    for (QWidget* w : rig_->panel().findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QLabel*>(w)) continue;
        // What a screen reader hears: the control's own text, or the name
        // it is given where it shows none.
        EXPECT_FALSE(accessibleName(w).isEmpty()) << w->objectName().toStdString();
    }
    for (const char* name :
         {"cmdStart",    "cmdAVG",      "cmdFreeze", "txtCenterFreq", "updCenterFreq", "cboSpan",   "updSpan",
          "cboRefLevel", "updRefLevel", "cboRBW",    "updRBW",        "cmdPeak",       "cmdQuit",   "chkMKR(4)",
          "txtMKR(4)",   "updMKR(4)",   "cboMKR(4)", "cmdRecord",     "cmdTGMode",     "chkLim(1)", "cboLim(1)"}) {
        QWidget* w = rig_->panel().findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_NE(w->focusPolicy(), Qt::NoFocus) << name << " cannot be reached with the keyboard";
    }
    EXPECT_EQ(accessibleName(rig_->find<QLineEdit>("txtCenterFreq")), "CENTER (MHz)");
    // A drop-down list: named for the platforms that read the name, and
    // labelled by its caption through the relation Qt on Linux offers.
    auto* span = rig_->find<QComboBox>("cboSpan");
    EXPECT_EQ(span->accessibleName(), "SPAN (per division)");
    QStringList labels;
    for (const auto& [label, relation] : QAccessible::queryAccessibleInterface(span)->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    EXPECT_TRUE(labels.contains(QStringLiteral("SPAN"))) << labels.join(QLatin1String(", ")).toStdString();
}

}  // namespace
