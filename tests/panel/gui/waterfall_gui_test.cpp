// The Waterfall window through the real program on the simulator: opened
// once from the Utility menu, fed by every sweep the display shows (live,
// Freeze's, a replayed record) and by nothing else.
#include "display_window.h"
#include "image_pixels.h"
#include "main_window.h"
#include "panel_fixture.h"
#include "record_file.h"
#include "waterfall_window.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace rvatest;

class WaterfallGui : public PanelTest {
protected:
    int waterfallWindows() {
        return static_cast<int>(rig_->program->mainWindow().findChildren<rva::panel::WaterfallWindow*>().size());
    }
    std::size_t rows() { return rig_->program->waterfall()->ring().size(); }
    std::string wfRead(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string wfPath(const char* name) const {
        return (dir_.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }
    // Three records at 150, 151 and 152 MHz, 2KHZ/DIV, -10 dBm, levels 100,
    // 200 and 300.
    void writeThreeRecords(const std::string& path) {
        std::ofstream out(path, std::ios::binary);
        for (int k = 0; k < 3; ++k) {
            rva::panel::TraceRecord r;
            r.TimeStamp = 46000 + (36000 + k) / 86400.0;
            r.CenterFreq = 150 + k;
            r.Span = "2KHZ/DIV";
            r.RefLevel = -10;
            r.RBW = "3KHZ";
            r.Points.fill(static_cast<std::int16_t>(100 * (k + 1)));
            const auto slot = rva::panel::encodeTraceRecord(r);
            out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
        }
    }
    // Opens the file in the waterfall and clicks its middle row (record 1).
    void pickMiddleRow(rva::panel::WaterfallWindow& window, const std::string& path) {
        rig_->presenter.paths.push_back(path);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdWaterfallOpen")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return window.showingRecording(); }));
        const QRect area = window.rowsArea();
        QTest::mouseClick(window.view(), Qt::LeftButton, {}, QPoint(area.center().x(), area.top() + area.height() / 2));
    }
};

TEST_F(WaterfallGui, TheUtilityMenuOpensOneWindowThatLiveSweepsFeedUntilStop) {
    start();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    main.updateCommandActions();
    QAction* item = main.waterfallAction();
    EXPECT_EQ(item->objectName(), QStringLiteral("mnuWaterfall"));
    EXPECT_EQ(item->text(), QStringLiteral("&Waterfall"));
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(waterfallWindows(), 1);
    ASSERT_NE(rig_->program->waterfall(), nullptr);
    // Under the display, in the display window.
    EXPECT_EQ(rig_->program->waterfall()->parentWidget(), rig_->program->displaySplit());
    EXPECT_EQ(rig_->program->displaySplit()->parentWidget(), rig_->program->displayWindow());
    EXPECT_TRUE(rig_->program->waterfall()->isVisible());
    EXPECT_EQ(rows(), 0u);

    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return rows() >= 3; }));
    const rva::panel::WaterfallRing::Row newest = rig_->program->waterfall()->ring().row(0);
    EXPECT_DOUBLE_EQ(newest.band->settings.centerMHz, 80.0);
    EXPECT_EQ(newest.band->settings.span.shown, "1MHZ/DIV");
    // The rows lie on the display's axis (75..85 MHz), which the sweeps
    // cover from the left edge across the middle.
    rva::panel::WaterfallWindow& window = *rig_->program->waterfall();
    window.view()->repaint();
    const QImage& image = window.rowsImage();
    EXPECT_NE(image.pixel(1, 0), 0xFF000000u);
    EXPECT_NE(image.pixel(image.width() / 2, 0), 0xFF000000u);

    press("cmdStart");
    ASSERT_TRUE(waitForHandlers());
    const std::size_t stopped = rows();
    QTest::qWait(600);
    EXPECT_EQ(rows(), stopped) << "no rows after Stop; the rows stay";

    // Freeze takes and shows one sweep: one row more, then nothing.
    press("cmdFreeze");
    ASSERT_TRUE(waitForHandlers());
    EXPECT_EQ(rows(), stopped + 1);
    QTest::qWait(400);
    EXPECT_EQ(rows(), stopped + 1);
}

TEST_F(WaterfallGui, ReplayedRecordsBecomeRowsUnderTheirOwnSettings) {
    {
        std::ofstream out(wfPath("two.spf"), std::ios::binary);
        for (int k = 0; k < 2; ++k) {
            rva::panel::TraceRecord r;
            r.TimeStamp = 46000 + (36000 + k) / 86400.0;
            r.CenterFreq = 120 + k;
            r.Span = "2KHZ/DIV";
            r.RefLevel = -20;
            r.RBW = "3KHZ";
            r.Points.fill(500);
            const auto slot = rva::panel::encodeTraceRecord(r);
            out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
        }
    }
    start();
    rig_->program->openWaterfall();
    rig_->presenter.paths.push_back(wfPath("two.spf"));
    press("cmdLoadRecord");
    ASSERT_TRUE(waitFor([&] { return rig_->find<QPushButton>("cmdPlayRecord")->isEnabled(); }));
    rig_->state().Settings.RecordSetting.RecordInterval = "0.1";
    press("cmdPlayRecord");
    ASSERT_TRUE(waitFor([&] { return rows() >= 2; }));
    press("cmdPlayRecord");
    const rva::panel::WaterfallRing& ring = rig_->program->waterfall()->ring();
    // The first two rows are records 0 and 1, in that order.
    const rva::panel::WaterfallRing::Row first = ring.row(ring.size() - 1);
    const rva::panel::WaterfallRing::Row second = ring.row(ring.size() - 2);
    EXPECT_DOUBLE_EQ(first.band->settings.centerMHz, 120.0);
    EXPECT_DOUBLE_EQ(second.band->settings.centerMHz, 121.0);
    EXPECT_EQ(second.band->settings.span.shown, "2KHZ/DIV");
    EXPECT_EQ(second.band->settings.refLevelDbm, -20);
    EXPECT_DOUBLE_EQ(first.timeStamp, 46000 + 36000 / 86400.0);
    EXPECT_NE(first.band, second.band) << "a new centre frequency starts a new band";
}

// Floated and then minimised, the window keeps the frame it had: the next
// run opens it at its size, not as a title bar.
TEST_F(WaterfallGui, AMinimisedFloatingWindowIsRememberedAtItsFormerFrame) {
    start();
    rig_->program->openWaterfall();
    rig_->program->waterfallHost().floatOut();
    QWidget* window = rig_->program->waterfall();
    ASSERT_TRUE(window->isWindow());
    window->setGeometry(30, 40, 600, 380);
    const std::string file = rig_->program->waterfallSettingsPath();
    ASSERT_TRUE(waitFor([&] { return wfRead(file).find("geometry=30 40 600 380") != std::string::npos; }))
        << wfRead(file);
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    window->move(0, 300);
    QTest::qWait(800);
    EXPECT_NE(wfRead(file).find("geometry=30 40 600 380"), std::string::npos) << wfRead(file);
}

// Docked: the splitter's share is remembered; floated: the window's frame;
// closed: that it was closed. Each comes back at the next start, and the
// operation state file is never touched.
TEST_F(WaterfallGui, WhereTheWindowStandsAndItsRangeAreRememberedInAFileOfTheirOwn) {
    start();
    const std::string state = wfPath("RVA236.Log");
    const bool stateBefore = std::filesystem::exists(state);
    const std::string stateBytes = stateBefore ? wfRead(state) : std::string();

    rva::panel::WaterfallWindow& window = rig_->program->openWaterfall();
    QSplitter* split = rig_->program->displaySplit();
    QCoreApplication::processEvents();
    const int total = split->sizes().value(0) + split->sizes().value(1);
    ASSERT_GT(total, 300);
    split->setSizes({total - 150, 150});
    emit split->splitterMoved(total - 150, 1);
    window.setColourRange(-5, 60);
    const std::string file = rig_->program->waterfallSettingsPath();
    EXPECT_EQ(file, wfPath("rvapanel-waterfall.ini"));
    const std::string docked = "open=1\nplace=docked\nsplit=" + std::to_string(total - 150) + " 150\nrange=-5 60\n";
    ASSERT_TRUE(waitFor([&] { return wfRead(file) == docked; })) << wfRead(file);
    EXPECT_EQ(std::filesystem::exists(state), stateBefore);
    if (stateBefore) {
        EXPECT_EQ(wfRead(state), stateBytes) << "the operation state file is left alone";
    }

    // The next run docks it again with the same share, in the same range.
    rig_->panel().skipSaving();
    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    ASSERT_TRUE(waitFor([&] { return rig_->program->waterfall() != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig_->program->waterfall()->parentWidget(), rig_->program->displaySplit());
    EXPECT_EQ(rig_->program->displaySplit()->sizes(), (QList<int> {total - 150, 150}));
    EXPECT_EQ(rig_->program->waterfall()->topDbm(), -5);
    EXPECT_EQ(rig_->program->waterfall()->depthDb(), 60);
    EXPECT_TRUE(rig_->program->waterfall()->colourRangeSet());

    // Floated by its context menu, for a second monitor.
    QAction* place = rig_->program->waterfallHost().placeAction();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->text(), QStringLiteral("&Float as a window"));
    EXPECT_TRUE(rig_->program->waterfall()->actions().contains(place));
    place->trigger();
    QWidget* floating = rig_->program->waterfall();
    ASSERT_TRUE(floating->isWindow());
    EXPECT_TRUE(floating->isVisible());
    EXPECT_EQ(floating->windowTitle(), QStringLiteral("Waterfall"));
    EXPECT_EQ(place->text(), QStringLiteral("&Dock under the display"));
    floating->setGeometry(30, 40, 600, 380);
    ASSERT_TRUE(waitFor([&] { return wfRead(file).rfind("open=1\ngeometry=30 40 600 380\nplace=floating\n", 0) == 0; }))
        << wfRead(file);

    // Closing the main window closes it with it, but it was open when the
    // program ended: it opens again, floating where it stood.
    rig_->panel().skipSaving();
    rig_->program->mainWindow().close();
    ASSERT_TRUE(waitForDisk());
    QTest::qWait(400);
    ASSERT_TRUE(waitForDisk());
    EXPECT_EQ(wfRead(file).rfind("open=1\ngeometry=30 40 600 380\nplace=floating\n", 0), 0u) << wfRead(file);
    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    ASSERT_TRUE(waitFor([&] { return rig_->program->waterfall() != nullptr; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig_->program->waterfall()->isWindow());
    EXPECT_EQ(rig_->program->waterfall()->geometry(), QRect(30, 40, 600, 380));

    // Docked back, it stands under the display again.
    rig_->program->waterfallHost().placeAction()->trigger();
    EXPECT_EQ(rig_->program->waterfall()->parentWidget(), rig_->program->displaySplit());
    EXPECT_TRUE(rig_->program->waterfall()->isVisible());

    // Closed, it stays closed at the next start.
    rig_->program->waterfallHost().closeAction()->trigger();
    EXPECT_FALSE(rig_->program->waterfall()->isVisible());
    ASSERT_TRUE(waitFor([&] { return wfRead(file).rfind("open=0\n", 0) == 0; })) << wfRead(file);
    rig_->panel().skipSaving();
    rig_.reset();
    rig_ = std::make_unique<ProgramRig>(dir_.path().toStdString());
    QTest::qWait(300);
    EXPECT_EQ(rig_->program->waterfall(), nullptr);
}

// On a laptop's screen and on larger ones, the display, the waterfall under
// it, the control panel and the Measure readouts are all in sight at once
// and none covers another; on a large screen the display keeps the most
// room; and the
// waterfall's columns stand under the graticule's, so that a signal's
// trace peak and its streak are in one pixel column.
TEST_F(WaterfallGui, OnEveryDeskTheDisplayTheWaterfallThePanelAndTheReadoutsShareTheScreen) {
    start();
    startAcquiring();
    rva::panel::MainWindow& main = rig_->program->mainWindow();
    main.showNormal();
    rig_->program->openMeasure();
    rva::panel::WaterfallWindow& waterfall = rig_->program->openWaterfall();
    ASSERT_TRUE(waitFor([&] { return rows() >= 2; }));
    rva::panel::DisplayWindow& display = rig_->display();
    const auto inMain = [&](const QWidget* w) { return QRect(w->mapTo(&main, QPoint(0, 0)), w->size()); };
    const auto xInMain = [&](const QWidget* w, double x) { return w->mapTo(&main, QPointF(x, 0)).x(); };

    for (const QSize size : {QSize(1366, 768), QSize(1600, 1000), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        main.resize(size);
        QTest::qWait(100);
        const struct {
            const char* what;
            QRect rect;
        } parts[] = {{"display", inMain(&display)},
                     {"waterfall", inMain(&waterfall)},
                     {"control panel", inMain(&rig_->panel())},
                     {"Measure", inMain(rig_->program->measureHost().dock())}};
        for (const auto& part : parts) {
            EXPECT_FALSE(part.rect.isEmpty()) << part.what;
            EXPECT_TRUE(main.rect().contains(part.rect)) << part.what << " lies on the screen";
            for (const auto& other : parts) {
                if (&other == &part) continue;
                EXPECT_FALSE(part.rect.intersects(other.rect)) << part.what << " / " << other.what;
            }
            // On a large screen the trace keeps the most room.
            if (size.width() >= 1920 && std::string(part.what) != "display") {
                const auto area = [](const QRect& r) { return r.width() * r.height(); };
                EXPECT_GT(area(parts[0].rect), area(part.rect)) << part.what;
            }
        }
        EXPECT_GE(display.width(), 500) << "the display at least about its first width";

        // The rows from the graticule's x = 0 to x = 499, one pixel either way.
        waterfall.view()->repaint();
        const QRect rowsArea = waterfall.rowsArea();
        const double rowsLeft = xInMain(waterfall.view(), rowsArea.left());
        const double rowsEnd = xInMain(waterfall.view(), rowsArea.left() + rowsArea.width());
        EXPECT_NEAR(rowsLeft, xInMain(&display, display.toWindow({0, 0}).x()), 1.0);
        EXPECT_NEAR(rowsEnd, xInMain(&display, display.toWindow({499, 0}).x()), 1.0);

        // The newest row's strongest point: its column, and where the
        // display draws that point of the trace.
        const rva::panel::WaterfallRing::Row newest = waterfall.ring().row(0);
        const auto strongest = std::max_element(newest.codes.begin(), newest.codes.end());
        const int point = static_cast<int>(strongest - newest.codes.begin());
        const rva::panel::WaterfallPalette palette(waterfall.topDbm(), waterfall.depthDb());
        const QImage& image = waterfall.rowsImage();
        int column = -1;
        for (int x = 0; x < image.width() && column < 0; ++x)
            if (image.pixel(x, 0) == palette.colour(*strongest)) column = x;
        ASSERT_GE(column, 0) << "the strongest point's colour is in the newest row";
        EXPECT_NEAR(rowsLeft + column, std::floor(xInMain(&display, display.toWindow({double(point), 0}).x())), 1.0)
            << "point " << point;
    }
}

TEST_F(WaterfallGui, ARowOfAnOpenedRecordingClickedShowsItsRecordOnTheDisplay) {
    writeThreeRecords(wfPath("three.spf"));
    start();
    rva::panel::MeasureWindow& measure = rig_->program->openMeasure();
    rva::panel::WaterfallWindow& window = rig_->program->openWaterfall();
    // The three records fill the picture, a third each: the middle third is
    // record 1.
    pickMiddleRow(window, wfPath("three.spf"));
    ASSERT_TRUE(waitFor([&] { return text("txtCenterFreq") == QStringLiteral("151"); }));
    EXPECT_EQ(text("cboSpan").trimmed(), QStringLiteral("2KHZ/DIV"));
    EXPECT_EQ(text("cboRefLevel"), QStringLiteral("-10"));
    EXPECT_EQ(rig_->state().DisplayTrace[250], 200);
    EXPECT_TRUE(rig_->state().TraceShown);
    EXPECT_EQ(rows(), 0u) << "a record looked at is no new sweep";
    // It is the trace on screen, so it is the one measured: the channel
    // follows its centre.
    auto* centre = measure.findChild<QLineEdit*>(QStringLiteral("txtMeasCenter"));
    ASSERT_NE(centre, nullptr);
    EXPECT_TRUE(waitFor([&] { return centre->text() == QStringLiteral("151"); })) << centre->text().toStdString();
}

// While recording, a picked row is a look: laid over the live trace until
// Live, it changes no setting shown and nothing that is recorded.
TEST_F(WaterfallGui, ARowPickedWhileRecordingLeavesTheRecordingAndTheSettingsAlone) {
    writeThreeRecords(wfPath("three.spf"));
    start();
    startAcquiring();
    rig_->state().Settings.RecordSetting.RecordInterval = "0.2";
    rig_->state().Settings.RecordSetting.RecordTime = "Continuous";
    rig_->presenter.paths.push_back(wfPath("run.spf"));
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] { return text("cmdRecord") == "Stop"; }));
    const QString centre = text("txtCenterFreq");
    const QString span = text("cboSpan");
    rva::panel::WaterfallWindow& window = rig_->program->openWaterfall();
    pickMiddleRow(window, wfPath("three.spf"));
    ASSERT_TRUE(waitFor([&] { return rig_->panel().records().picked.has_value(); }));
    EXPECT_EQ(rig_->panel().records().picked->CenterFreq, 151);
    // Records go on being taken of the live sweeps meanwhile.
    QTest::qWait(1200);
    EXPECT_EQ(text("txtCenterFreq"), centre);
    EXPECT_EQ(text("cboSpan"), span);
    const QRgb play =
        qRgb(int(rig_->state().Settings.PlayColor & 0xFF), int(rig_->state().Settings.PlayColor >> 8 & 0xFF),
             int(rig_->state().Settings.PlayColor >> 16 & 0xFF));
    EXPECT_TRUE(waitFor([&] { return pixelsOf(rig_->display().picture(), play) > 300; }))
        << "the picked record lies over the live trace";
    press("cmdRecord");
    ASSERT_TRUE(waitFor([&] {
        const auto& records = rig_->panel().records();
        return records.RecordFileCount == records.RecordIndex;
    }));
    const rva::panel::RecordLoadResult kept = rva::panel::loadRecordFile(wfPath("run.spf"));
    ASSERT_GE(kept.records.size(), 5u);
    for (std::size_t k = 0; k < kept.records.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE(kept.records[k].CenterFreq, 151);
        const auto flat = std::count(kept.records[k].Points.begin(), kept.records[k].Points.end(), 200);
        EXPECT_LT(flat, 400) << "no record holds the picked trace (all points at 200)";
    }
    // Live takes the look away.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdWaterfallLive")), Qt::LeftButton);
    EXPECT_FALSE(rig_->panel().records().picked.has_value());
}

}  // namespace
