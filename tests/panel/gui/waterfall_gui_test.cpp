// The Waterfall window through the real program on the simulator: opened
// once from the Utility menu, fed by every sweep the display shows (live,
// Freeze's, a replayed record) and by nothing else.
#include "main_window.h"
#include "panel_fixture.h"
#include "record_file.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <fstream>

namespace {

using namespace rvatest;

class WaterfallGui : public PanelTest {
protected:
    int waterfallSubWindows() {
        int n = 0;
        for (QMdiSubWindow* sub : rig_->program->mainWindow().mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmWaterfall")) ++n;
        return n;
    }
    std::size_t rows() { return rig_->program->waterfall()->ring().size(); }
    std::string wfPath(const char* name) const {
        return (dir_.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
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
    EXPECT_EQ(waterfallSubWindows(), 1);
    ASSERT_NE(rig_->program->waterfall(), nullptr);
    EXPECT_EQ(main.mdiArea()->activeSubWindow()->widget()->objectName(), QStringLiteral("frmWaterfall"));
    EXPECT_EQ(rows(), 0u);

    startAcquiring();
    ASSERT_TRUE(waitFor([&] { return rows() >= 3; }));
    const rva::panel::WaterfallRing::Row newest = rig_->program->waterfall()->ring().row(0);
    EXPECT_DOUBLE_EQ(newest.band->settings.centerMHz, 80.0);
    EXPECT_EQ(newest.band->settings.span, "1MHZ/DIV");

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
    EXPECT_EQ(second.band->settings.span, "2KHZ/DIV");
    EXPECT_EQ(second.band->settings.refLevelDbm, -20);
    EXPECT_DOUBLE_EQ(first.timeStamp, 46000 + 36000 / 86400.0);
    EXPECT_NE(first.band, second.band) << "a new centre frequency starts a new band";
}

}  // namespace
