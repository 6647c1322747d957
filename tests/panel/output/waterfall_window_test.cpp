// The Waterfall window on Qt's offscreen platform, fed directly: sweeps
// become rows newest at the top, a change of settings draws its separator,
// and the colour range recolours the rows.
#include "waterfall_window.h"

#include "waterfall_settings.h"

#include <QApplication>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using rva::panel::SweepAxis;
using rva::panel::SweepSettings;
using rva::panel::Trace;
using rva::panel::WaterfallWindow;

// Colours of the map: index 0 (the weakest), 127 and 255 (the strongest).
constexpr QRgb kWfViolet = 0xFF470155;
constexpr QRgb kWfMiddle = 0xFF1F908B;
constexpr QRgb kWfYellow = 0xFFFCE721;
constexpr QRgb kWfBackground = 0xFF000000;

const SweepSettings kWfAt100 {100, "1MHZ/DIV", -30, "220KHZ"};  // 95..105 MHz

// A sweep at count 0 (80 dB under the reference level) but for points
// 200..300 at count 1023 (the reference level).
Trace wfPeakedTrace() {
    Trace trace {};
    for (int n = 200; n <= 300; ++n) trace[static_cast<std::size_t>(n)] = 1023;
    return trace;
}

class WaterfallWindowTest : public ::testing::Test {
protected:
    WaterfallWindowTest() : window_(WaterfallWindow::Services {[this] { return axis_; }}) {
        window_.resize(700, 400);
        window_.show();
        QCoreApplication::processEvents();
    }
    // Paints the window now and returns its rows.
    const QImage& rows() {
        window_.view()->repaint();
        return window_.rowsImage();
    }
    QRgb middleOf(int y) { return rows().pixel(rows().width() / 2, y); }

    SweepAxis axis_ {95, 105};
    WaterfallWindow window_;
};

TEST_F(WaterfallWindowTest, EachSweepBecomesTheTopRowAndPushesTheOlderDown) {
    EXPECT_EQ(window_.objectName(), QStringLiteral("frmWaterfall"));
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Waterfall"));
    ASSERT_GT(rows().height(), 10);
    EXPECT_EQ(middleOf(0), kWfBackground) << "no sweep yet";

    window_.addSweep(wfPeakedTrace(), 46000.5, kWfAt100);
    EXPECT_EQ(middleOf(0), kWfYellow);
    EXPECT_EQ(rows().pixel(2, 0), kWfViolet);
    EXPECT_EQ(middleOf(1), kWfBackground);

    window_.addSweep(Trace {}, 46000.5 + 1.0 / 86400, kWfAt100);
    EXPECT_EQ(middleOf(0), kWfViolet) << "the newest sweep at the top";
    EXPECT_EQ(middleOf(1), kWfYellow) << "the older one below it";
    EXPECT_EQ(middleOf(2), kWfBackground);
    EXPECT_EQ(window_.ring().size(), 2u);
}

TEST_F(WaterfallWindowTest, RowsLineUpWithTheDisplaysAxis) {
    window_.addSweep(wfPeakedTrace(), 46000.5, kWfAt100);
    // The display moved to 100..110 MHz: the sweep's right half (100..105
    // MHz) fills the left half of the row, and nothing is known beyond.
    axis_ = {100, 110};
    window_.view()->invalidate();
    const QImage& image = rows();
    EXPECT_EQ(image.pixel(2, 0), kWfYellow) << "100 MHz, inside the peak";
    EXPECT_EQ(image.pixel(image.width() * 3 / 4, 0), kWfBackground) << "107.5 MHz, beyond the sweep";
}

TEST_F(WaterfallWindowTest, TheTopFollowsTheReferenceLevelUntilTheRangeIsSet) {
    window_.addSweep(wfPeakedTrace(), 46000.5, {100, "1MHZ/DIV", -10, "220KHZ"});
    EXPECT_EQ(window_.topDbm(), -10);
    EXPECT_EQ(window_.depthDb(), 80);
    EXPECT_FALSE(window_.colourRangeSet());

    auto* top = window_.findChild<QSpinBox*>(QStringLiteral("spnWaterfallTop"));
    ASSERT_NE(top, nullptr);
    top->setValue(-20);
    EXPECT_TRUE(window_.colourRangeSet());
    window_.addSweep(wfPeakedTrace(), 46000.6, {100, "1MHZ/DIV", 0, "220KHZ"});
    EXPECT_EQ(window_.topDbm(), -20) << "a range the user set stays";
}

TEST_F(WaterfallWindowTest, TheColourRangeControlsRecolourTheRows) {
    window_.addSweep(wfPeakedTrace(), 46000.5, kWfAt100);
    auto* top = window_.findChild<QSpinBox*>(QStringLiteral("spnWaterfallTop"));
    auto* depth = window_.findChild<QSpinBox*>(QStringLiteral("spnWaterfallDepth"));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(top->accessibleName(), QStringLiteral("Top"));
    EXPECT_EQ(depth->accessibleName(), QStringLiteral("Depth"));
    ASSERT_EQ(middleOf(0), kWfYellow);

    int changes = 0;
    QObject::connect(&window_, &WaterfallWindow::colourRangeChanged, [&changes] { ++changes; });
    // -30 dBm, kept as -30.156 dBm (the level code's step), now lies just
    // over 40 dB under a top of +10 dBm: bin 127 of the map's 256.
    top->setValue(10);
    EXPECT_EQ(middleOf(0), kWfMiddle);
    // Under a top of -40 dBm over 10 dB, -110 dBm is beyond the bottom and
    // -30 dBm above the top.
    top->setValue(-40);
    depth->setValue(10);
    EXPECT_EQ(middleOf(0), kWfYellow);
    EXPECT_EQ(rows().pixel(2, 0), kWfViolet);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(window_.topDbm(), -40);
    EXPECT_EQ(window_.depthDb(), 10);
}

TEST_F(WaterfallWindowTest, AChangeOfSettingsDrawsASeparatorUnderTheNewBand) {
    // Thirty rows of one band: its own label sits far below the top.
    for (int i = 0; i < 30; ++i) window_.addSweep(Trace {}, 46000.5 + i / 86400.0, kWfAt100);
    const QRect area = window_.rowsArea();
    // The row between the newest and the one below it, in the picture.
    auto whiteIn = [&](int y) {
        const QImage picture = window_.view()->grab().toImage();
        int n = 0;
        for (int x = area.left(); x <= area.right(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return n;
    };
    const int separatorY = area.top() + 1;
    EXPECT_EQ(whiteIn(separatorY), 0) << "one band: no separator between its rows";

    window_.addSweep(Trace {}, 46000.5 + 30.0 / 86400, {101, "1MHZ/DIV", -30, "220KHZ"});
    EXPECT_GT(whiteIn(separatorY), area.width() / 3) << "a dashed line across the rows";
    ASSERT_EQ(window_.ring().bands().size(), 2u);
    EXPECT_EQ(window_.ring().bands().back().change, "CF 100.000MHZ → 101.000MHZ");
}

TEST(WaterfallSettingsFile, WrittenAndReadBack) {
    using rva::panel::WaterfallSettings;
    const WaterfallSettings full {true, -12, 40, 720, 480, true, -45, 120};
    EXPECT_EQ(rva::panel::formatWaterfallSettings(full), "open=1\ngeometry=-12 40 720 480\nrange=-45 120\n");
    EXPECT_EQ(rva::panel::parseWaterfallSettings(rva::panel::formatWaterfallSettings(full)), full);
    EXPECT_EQ(rva::panel::formatWaterfallSettings(WaterfallSettings {}), "open=0\n");
}

TEST(WaterfallSettingsFile, MalformedLinesLeaveTheirValuesAtTheDefaults) {
    using rva::panel::WaterfallSettings;
    const struct {
        const char* text;
        WaterfallSettings expected;
    } cases[] = {
        {"", {}},
        {"open=1\r\nrange=-20 70\r\n", {.open = true, .rangeSet = true, .topDbm = -20, .depthDb = 70}},
        {"open=yes\n", {}},
        {"geometry=1 2 3\n", {}},
        {"geometry=1 2 0 5\n", {}},
        {"geometry=1,5 2 3 4\n", {}},
        {"range=-20\n", {}},
        {"range=-20  70\n", {}},
        {"colour=blue\nopen=1", {.open = true}},
        {"open 1\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(rva::panel::parseWaterfallSettings(c.text), c.expected) << c.text;
}

}  // namespace
