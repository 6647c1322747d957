// The Measure window through the real program on the simulator: opened
// once from the Utility menu, measuring every sweep the display shows, a
// peak clicked putting marker 1 there through the panel, and its frame and
// parameters kept in a file of its own.
#include "display_window.h"
#include "image_pixels.h"
#include "main_window.h"
#include "panel_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace rvatest;

class MeasureGui : public PanelTest {
protected:
    int measureWindows() {
        return static_cast<int>(rig_->program->mainWindow().findChildren<rva::panel::MeasureWindow*>().size());
    }
    QString measureText(const char* name) {
        auto* label = rig_->program->measure()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<no such label>");
    }
    std::string mgRead(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string mgPath(const char* name) const {
        return (dir_.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }
};

TEST_F(MeasureGui, TheUtilityMenuOpensOneWindowThatMeasuresTheSweepsShown) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    main.updateCommandActions();
    QAction* item = main.measureAction();
    EXPECT_EQ(item->objectName(), QStringLiteral("mnuMeasure"));
    EXPECT_EQ(item->text(), QStringLiteral("&Measure"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(measureWindows(), 1);
    ASSERT_NE(rig_->program->measure(), nullptr);
    // In its dock, shown, and in no MDI window over the others.
    ASSERT_NE(rig_->program->measureHost().dock(), nullptr);
    EXPECT_TRUE(rig_->program->measureHost().dock()->isAncestorOf(rig_->program->measure()));
    EXPECT_TRUE(rig_->program->measure()->isVisible());
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        EXPECT_FALSE(sub->isAncestorOf(rig_->program->measure()));
    EXPECT_EQ(measureText("lblMeasPower"), QStringLiteral("Channel power: no sweep yet"));

    // Freeze shows one sweep: measured, on the display's channel (80 MHz,
    // one division of 1 MHz).
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasPower").endsWith(QStringLiteral(" dBm")); }))
        << measureText("lblMeasPower").toStdString();
    EXPECT_TRUE(measureText("lblMeasDensity").endsWith(QStringLiteral(" dBm/Hz")));
    auto* center = rig_->program->measure()->findChild<QLineEdit*>(QStringLiteral("txtMeasCenter"));
    auto* width = rig_->program->measure()->findChild<QLineEdit*>(QStringLiteral("txtMeasWidth"));
    ASSERT_TRUE(center && width);
    EXPECT_EQ(center->text(), QStringLiteral("80"));
    EXPECT_EQ(width->text(), QStringLiteral("1"));

    // A peak clicked: marker 1 on, at that peak's frequency.
    const std::vector<rva::panel::TracePeak> peaks = rig_->program->measure()->peaks();
    ASSERT_FALSE(peaks.empty()) << "the simulator's sweep has a peak";
    auto* table = rig_->program->measure()->findChild<QTableWidget*>(QStringLiteral("tblMeasPeaks"));
    ASSERT_NE(table, nullptr);
    auto* marker1 = rig_->find<QCheckBox>("chkMKR(0)");
    ASSERT_NE(marker1, nullptr);
    EXPECT_FALSE(marker1->isChecked());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    EXPECT_TRUE(marker1->isChecked());
    EXPECT_NEAR(text("txtMKR(0)").toDouble(), peaks[0].freqMHz, 1e-5) << text("txtMKR(0)").toStdString();
    EXPECT_EQ(text("txtMKR(0)"), table->item(0, 0)->text().left(text("txtMKR(0)").size()))
        << "the marker's text is the row's frequency";

    // Live sweeps keep it measuring: a different channel typed in is
    // measured on the next sweep.
    width->setText(QStringLiteral("0.001"));
    width->setModified(true);
    emit width->editingFinished();
    startAcquiring();
    ASSERT_TRUE(waitFor([&] {
        return measureText("lblMeasPower") == QStringLiteral("Channel power: channel narrower than one point spacing");
    }));
    press("cmdStart");
    ASSERT_TRUE(waitForHandlers());
}

TEST_F(MeasureGui, AMarkerSwitchedOnIsMeasuredWithoutWaitingForASweep) {
    start();
    rva::panel::MeasureWindow& window = rig_->program->openMeasure();
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasPower").endsWith(QStringLiteral(" dBm")); }));
    rva::panel::MeasureParameters parameters = window.parameters();
    parameters.betweenMarkers = true;
    window.setParameters(parameters);
    EXPECT_EQ(measureText("lblMeasPower"), QStringLiteral("Channel power: marker 1 off"));

    // Markers 1 and 2 around the display's centre, switched on by hand.
    auto* at1 = rig_->find<QLineEdit>("txtMKR(0)");
    auto* at2 = rig_->find<QLineEdit>("txtMKR(1)");
    ASSERT_TRUE(at1 && at2);
    typeInto("txtMKR(0)", QStringLiteral("79.5"));
    typeInto("txtMKR(1)", QStringLiteral("80.5"));
    rig_->find<QCheckBox>("chkMKR(0)")->click();
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasPower") == QStringLiteral("Channel power: marker 2 off"); }))
        << measureText("lblMeasPower").toStdString();
    rig_->find<QCheckBox>("chkMKR(1)")->click();
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasPower").endsWith(QStringLiteral(" dBm")); }))
        << measureText("lblMeasPower").toStdString();
    // Marker 2 moved past the span's end.
    typeInto("txtMKR(1)", QStringLiteral("90"));
    ASSERT_TRUE(waitFor([&] {
        return measureText("lblMeasPower") == QStringLiteral("Channel power: channel outside the span");
    })) << measureText("lblMeasPower").toStdString();
}

// While the window is open the display shows the channel's edges: one
// division around 80 MHz runs from point 226 to point 276, in yellow
// dotted lines; closed, they go.
TEST_F(MeasureGui, TheChannelsEdgesStandOnTheDisplayWhileTheWindowIsOpen) {
    start();
    const QRgb edge = qRgb(255, 255, 0);
    rva::panel::DisplayWindow& display = rig_->display();
    // Pixels of the edge colour in the column of display point x, over the
    // graticule's height.
    const auto edgePixelsAt = [&](double x) {
        const QPointF top = display.toPixel({x, 1023});
        const QPointF bottom = display.toPixel({x, 0});
        const int column = static_cast<int>(std::lround(top.x()));
        return countColor(
            display.picture(),
            QRect(QPoint(column - 1, static_cast<int>(top.y())), QPoint(column + 1, static_cast<int>(bottom.y()))),
            edge);
    };
    rig_->program->openMeasure();
    QCoreApplication::processEvents();
    ASSERT_EQ(pixelsOf(display.picture(), edge), 0) << "no channel before the first sweep";
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    ASSERT_TRUE(waitFor([&] { return edgePixelsAt(226) > 50 && edgePixelsAt(276) > 50; }))
        << edgePixelsAt(226) << " " << edgePixelsAt(276);
    const int height = static_cast<int>(display.toPixel({0, 0}).y() - display.toPixel({0, 1023}).y());
    EXPECT_LT(edgePixelsAt(226), height) << "dotted, not solid";
    EXPECT_EQ(edgePixelsAt(251), 0) << "nothing between the edges";
    EXPECT_EQ(pixelsOf(display.picture(), edge), edgePixelsAt(226) + edgePixelsAt(276)) << "only the two edges";

    // A channel typed in: the edges follow it.
    auto* width = rig_->program->measure()->findChild<QLineEdit*>(QStringLiteral("txtMeasWidth"));
    ASSERT_NE(width, nullptr);
    width->setText(QStringLiteral("2"));
    width->setModified(true);
    emit width->editingFinished();
    ASSERT_TRUE(waitFor([&] { return edgePixelsAt(201) > 50 && edgePixelsAt(301) > 50; }));
    EXPECT_EQ(edgePixelsAt(226), 0);

    rig_->program->measureHost().dock()->close();
    ASSERT_TRUE(waitFor([&] { return pixelsOf(display.picture(), edge) == 0; })) << "closed: no edges";
}

// Peak switches marker 1 on by itself, without its check box's signal, and
// may leave its frequency as it was: the figures around marker 1 follow at
// once, with no sweep coming after Freeze.
TEST_F(MeasureGui, PeakSwitchingMarker1OnIsMeasuredWithoutASweep) {
    start();
    rva::panel::MeasureWindow& window = rig_->program->openMeasure();
    rva::panel::MeasureParameters parameters = window.parameters();
    parameters.ndbAtMarker = true;
    window.setParameters(parameters);
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasNdb") == QStringLiteral("3 dB bandwidth: marker 1 off"); }))
        << measureText("lblMeasNdb").toStdString();
    press("cmdPeak");
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasNdb").endsWith(QStringLiteral(" MHz")); }))
        << measureText("lblMeasNdb").toStdString();
    const QString atPeak = text("txtMKR(0)");
    rig_->find<QCheckBox>("chkMKR(0)")->click();
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasNdb") == QStringLiteral("3 dB bandwidth: marker 1 off"); }))
        << measureText("lblMeasNdb").toStdString();
    // Peak again: the same frequency, only the check box changes.
    press("cmdPeak");
    EXPECT_EQ(text("txtMKR(0)"), atPeak);
    EXPECT_TRUE(rig_->find<QCheckBox>("chkMKR(0)")->isChecked());
    EXPECT_TRUE(waitFor([&] { return measureText("lblMeasNdb").endsWith(QStringLiteral(" MHz")); }))
        << measureText("lblMeasNdb").toStdString();
}

// On a laptop's screen the window opens inside the area beside the display
// and every figure is whole: the long ones wrap instead of running past the
// window's edge.
TEST_F(MeasureGui, OnALaptopScreenTheWindowFitsAndEveryFigureIsWhole) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    main.showNormal();
    main.resize(1366, 768);
    QCoreApplication::processEvents();
    rva::panel::MeasureWindow& window = rig_->program->openMeasure();
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    ASSERT_TRUE(waitFor([&] { return measureText("lblMeasObw").endsWith(QStringLiteral(" MHz")); }))
        << measureText("lblMeasObw").toStdString();
    QCoreApplication::processEvents();

    // A dock beside the display and the control panel, not over them.
    const QDockWidget* dock = rig_->program->measureHost().dock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Measure"));
    EXPECT_EQ(main.dockWidgetArea(const_cast<QDockWidget*>(dock)), Qt::RightDockWidgetArea);
    const QRect frame = dock->geometry();
    const QRect area(main.mdiArea()->mapTo(&main, QPoint(0, 0)), main.mdiArea()->size());
    EXPECT_TRUE(main.rect().contains(frame));
    EXPECT_FALSE(frame.intersects(area)) << "the dock lies beside the display and the control panel";
    EXPECT_LE(frame.width(), main.width() / 3) << "most of the room stays with the display";

    const char* const figures[] = {"lblMeasPower", "lblMeasDensity", "lblMeasObw",
                                   "lblMeasNdb",   "lblMeasQ",       "lblMeasPeakStatus"};
    // The room a label's text needs at the label's width.
    auto needed = [](const QLabel* label) {
        return label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000), Qt::TextWordWrap,
                                                 label->text());
    };
    auto whole = [&](const QLabel* label) {
        const QRect room = label->contentsRect();
        return needed(label).width() <= room.width() && needed(label).height() <= room.height();
    };
    // A new text is laid out over a few turns of the event loop.
    waitFor([&] {
        for (const char* name : figures) {
            const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
            if (!label || !whole(label)) return false;
        }
        return true;
    });
    for (const char* name : figures) {
        SCOPED_TRACE(name);
        auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << "the label lies inside the window";
        EXPECT_TRUE(whole(label)) << label->text().toStdString() << ": needs " << needed(label).width() << "x"
                                  << needed(label).height() << ", has " << label->contentsRect().width() << "x"
                                  << label->contentsRect().height();
    }
}

TEST_F(MeasureGui, TheWindowItsFrameAndParametersAreRememberedInAFileOfTheirOwn) {
    start();
    const std::string state = mgPath("RVA236.Log");
    const bool stateBefore = std::filesystem::exists(state);
    const std::string stateBytes = stateBefore ? mgRead(state) : std::string();

    rva::panel::MeasureWindow& window = rig_->program->openMeasure();
    // Floated by its context menu, for a second monitor.
    QAction* place = rig_->program->measureHost().placeAction();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->text(), QStringLiteral("&Float as a window"));
    EXPECT_TRUE(window.actions().contains(place));
    place->trigger();
    QDockWidget* dock = rig_->program->measureHost().dock();
    ASSERT_TRUE(dock->isFloating());
    EXPECT_EQ(place->text(), QStringLiteral("&Dock at the side"));
    dock->setGeometry(30, 40, 500, 600);
    rva::panel::MeasureParameters parameters;
    parameters.obwPercent = 90;
    parameters.ndbDropDb = 6;
    parameters.peaksByFrequency = true;
    window.setParameters(parameters);
    emit window.parametersChanged();
    const std::string file = rig_->program->measureSettingsPath();
    EXPECT_EQ(file, mgPath("rvapanel-measure.ini"));
    const std::string expected =
        "open=1\ngeometry=30 40 500 600\nplace=floating\nmarkers=0\nobw=90\nndb=6 0\npeaks=-200 6 1\n";
    ASSERT_TRUE(waitFor([&] { return mgRead(file) == expected; })) << mgRead(file);
    EXPECT_EQ(std::filesystem::exists(state), stateBefore);
    if (stateBefore) {
        EXPECT_EQ(mgRead(state), stateBytes) << "the operation state file is left alone";
    }

    // The next run opens it again where it stood, with its parameters.
    rig_->panel().skipSaving();
    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    ASSERT_TRUE(waitFor([&] { return rig_->program->measure() != nullptr; }));
    QCoreApplication::processEvents();
    dock = rig_->program->measureHost().dock();
    ASSERT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->geometry(), QRect(30, 40, 500, 600));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(rig_->program->measure()->parameters(), parameters);

    // Docked back at the side it came from, with its width remembered.
    rig_->program->measureHost().placeAction()->trigger();
    ASSERT_FALSE(dock->isFloating());
    EXPECT_EQ(rig_->program->mainWindow().dockWidgetArea(dock), Qt::RightDockWidgetArea);
    ASSERT_TRUE(waitFor([&] { return mgRead(file).find("place=right\ndock=") != std::string::npos; })) << mgRead(file);

    // Closed, it stays closed at the next start.
    dock->close();
    ASSERT_TRUE(waitFor([&] { return mgRead(file).rfind("open=0\n", 0) == 0; })) << mgRead(file);
    rig_->panel().skipSaving();
    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    QTest::qWait(300);
    EXPECT_EQ(rig_->program->measure(), nullptr);
}

}  // namespace
