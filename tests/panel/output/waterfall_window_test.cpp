// The Waterfall window on Qt's offscreen platform, fed directly: sweeps
// become rows newest at the top, a change of settings draws its separator,
// and the colour range recolours the rows.
#include "waterfall_window.h"

#include "accessibility_events.h"
#include "disk_writer.h"
#include "manual_dispatcher.h"
#include "record_file.h"
#include "recording_presenter.h"
#include "waterfall_settings.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>

namespace {

using rva::panel::SweepAxis;
using rva::panel::SweepSettings;
using rva::panel::Trace;
using rva::panel::WaterfallWindow;

// Colours of the map: index 0 (the weakest), 127 and 255 (the strongest).
constexpr QRgb kWfViolet = 0xFF470155;
constexpr QRgb kWfMiddle = 0xFF1F908B;
constexpr QRgb kWfYellow = 0xFFFCE721;
// Black stands for no data: a row with no sweep yet, or frequencies beyond the sweep's own range.
// It differs from violet, which is a measured level at or under the bottom of the colour range.
constexpr QRgb kWfBackground = 0xFF000000;

// Its 95..105 MHz is the same as the fixture's axis_, so a sweep with these settings spans a whole
// row.
const SweepSettings kWfAt100 = SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ");  // 95..105 MHz

// A sweep at count 0 (80 dB under the reference level) but for points
// 200..300 at count 1023 (the reference level).
Trace wfPeakedTrace() {
    Trace trace {};
    // The points lie around the middle of the sweep, so on a matching axis the burst covers the
    // centre column while the left edge stays at count 0. The tests probe just these two places.
    for (int n = 200; n <= 300; ++n) trace[static_cast<std::size_t>(n)] = 1023;
    return trace;
}

class WaterfallWindowTest : public ::testing::Test {
protected:
    WaterfallWindowTest() : window_(wfServices()) {
        window_.resize(700, 400);
        window_.show();
        // Lets the pending show and resize events through, so that the tests read the geometry of
        // the size asked for.
        QCoreApplication::processEvents();
    }
    // Paints the window now and returns its rows.
    const QImage& rows() {
        // repaint() paints before it returns, where update() would only schedule it. The reference
        // handed back is to the window's own image, so a test that compares two pictures takes a
        // copy() of the first.
        window_.view()->repaint();
        return window_.rowsImage();
    }
    // Samples the centre column, where the burst of wfPeakedTrace() falls while sweep and display
    // share an axis.
    QRgb middleOf(int y) { return rows().pixel(rows().width() / 2, y); }

    WaterfallWindow::Services wfServices() {
        WaterfallWindow::Services services;
        // Reads axis_ at each call, so a test moves the display just by assigning to axis_. The
        // window is not told of it: rows already painted need invalidate() as well.
        services.displayAxis = [this] { return axis_; };
        services.presenter = &presenter_;
        services.writer = &writer_;
        return services;
    }

    SweepAxis axis_ {95, 105};
    rva::panel::RecordingPresenter presenter_;
    rva::panel::ManualDispatcher gui_;
    // Built over gui_, so a test that saves a picture runs gui_.runUntilIdle() before it looks for
    // the outcome. For the same reason gui_ has to be declared before it.
    rva::panel::InlineDiskWriter writer_ {gui_};
    WaterfallWindow window_;
};

TEST_F(WaterfallWindowTest, EachSweepBecomesTheTopRowAndPushesTheOlderDown) {
    EXPECT_EQ(window_.objectName(), QStringLiteral("frmWaterfall"));
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Waterfall"));
    ASSERT_GT(rows().height(), 10);
    EXPECT_EQ(middleOf(0), kWfBackground) << "no sweep yet";

    window_.addSweep(wfPeakedTrace(), 46000.5, kWfAt100);
    EXPECT_EQ(middleOf(0), kWfYellow);
    // Pixel 2 is near the left edge, well before point 200, so it shows count 0: 80 dB under the
    // reference level, which is the bottom of the default 80 dB range.
    EXPECT_EQ(rows().pixel(2, 0), kWfViolet);
    EXPECT_EQ(middleOf(1), kWfBackground);

    // Time stamps count days, so 1.0 / 86400 makes this sweep one second later. An empty trace is
    // count 0 throughout, which tells its row from the yellow one before it.
    window_.addSweep(Trace {}, 46000.5 + 1.0 / 86400, kWfAt100);
    EXPECT_EQ(middleOf(0), kWfViolet) << "the newest sweep at the top";
    EXPECT_EQ(middleOf(1), kWfYellow) << "the older one below it";
    EXPECT_EQ(middleOf(2), kWfBackground);
    EXPECT_EQ(window_.ring().size(), 2u);
}

// A live sweep moves the rows painted down and paints only its own row:
// after many sweeps, some painted one at a time and some several at once,
// the picture is the one a whole paint gives.
TEST_F(WaterfallWindowTest, RowsAddedSweepBySweepPaintAsTheWholePictureDoes) {
    for (int i = 0; i < 40; ++i) {
        Trace trace {};
        // The remainder keeps each value in 0..1023. From one sweep to the next a point moves by
        // 97 counts, about 7.6 dB of the 80 shown, so a row painted at the wrong height would
        // differ visibly from the right one.
        for (int n = 0; n <= 498; ++n)
            trace[static_cast<std::size_t>(n)] = static_cast<std::int16_t>((n * 7 + i * 97) % 1024);
        window_.addSweep(trace, 46000.5 + i / 86400.0, kWfAt100);
        // No paint after sweeps 2, 5, 8 and so on: sweep 2, for example, is first painted together
        // with sweep 3, which makes the window move its rows by two at once. Sweep 39 is painted
        // here, so nothing is pending after the loop.
        if (i % 3 != 2) rows();  // every third one comes together with the next
    }
    // The copy keeps this picture apart from the repaint that follows invalidate().
    const QImage stepByStep = rows().copy();
    window_.view()->invalidate();
    const QImage whole = rows().copy();
    ASSERT_EQ(stepByStep.size(), whole.size());
    EXPECT_EQ(stepByStep, whole);
    // Guards the comparison above: if neighbouring rows looked alike, a picture moved down by the
    // wrong number of rows could still compare equal.
    EXPECT_NE(stepByStep.pixel(10, 0), stepByStep.pixel(10, 1)) << "the rows differ from one another";
}

TEST_F(WaterfallWindowTest, RowsLineUpWithTheDisplaysAxis) {
    window_.addSweep(wfPeakedTrace(), 46000.5, kWfAt100);
    // The display moved to 100..110 MHz: the sweep's right half (100..105
    // MHz) fills the left half of the row, and nothing is known beyond.
    axis_ = {100, 110};
    // Makes the window lay out the old row again on the new axis; without it the row painted for
    // 95..105 MHz could be reused.
    window_.view()->invalidate();
    const QImage& image = rows();
    // Pixel 2 is just over 100 MHz, and the burst runs on to point 300, about 101 MHz.
    EXPECT_EQ(image.pixel(2, 0), kWfYellow) << "100 MHz, inside the peak";
    EXPECT_EQ(image.pixel(image.width() * 3 / 4, 0), kWfBackground) << "107.5 MHz, beyond the sweep";
}

TEST_F(WaterfallWindowTest, TheTopFollowsTheReferenceLevelUntilTheRangeIsSet) {
    window_.addSweep(wfPeakedTrace(), 46000.5, SweepSettings::of(100, "1MHZ/DIV", -10, "220KHZ"));
    // With no range set, the top is taken from the sweep's own reference level, here -10 dBm,
    // while the depth is 80 dB.
    EXPECT_EQ(window_.topDbm(), -10);
    EXPECT_EQ(window_.depthDb(), 80);
    EXPECT_FALSE(window_.colourRangeSet());

    auto* top = window_.findChild<QSpinBox*>(QStringLiteral("spnWaterfallTop"));
    ASSERT_NE(top, nullptr);
    // Setting the spin box's value emits valueChanged just as typing does, so the window takes it
    // as the user's choice.
    top->setValue(-20);
    EXPECT_TRUE(window_.colourRangeSet());
    // The reference level of 0 dBm would move a top that still followed the sweeps; the next check
    // shows that it no longer does.
    window_.addSweep(wfPeakedTrace(), 46000.6, SweepSettings::of(100, "1MHZ/DIV", 0, "220KHZ"));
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
    // Counts the signals over the whole test. The three setValue() calls below each give a new
    // value, so three signals are expected, one for each.
    QObject::connect(&window_, &WaterfallWindow::colourRangeChanged, [&changes] { ++changes; });
    // -30 dBm, kept as -30.156 dBm (the level code's step), now lies just
    // over 40 dB under a top of +10 dBm: bin 127 of the map's 256.
    top->setValue(10);
    // The range now runs from -70 to +10 dBm: (-30.156 + 70) / 80 × 256 = 127.5, so bin 127. No
    // new sweep came in, so the row must have been coloured again from its levels.
    EXPECT_EQ(middleOf(0), kWfMiddle);
    // Under a top of -40 dBm over 10 dB, -110 dBm is beyond the bottom and
    // -30 dBm above the top.
    top->setValue(-40);
    depth->setValue(10);
    // The range is now -50..-40 dBm. Levels outside it take the colour of the nearer end: yellow
    // for -30 dBm, violet for -110 dBm.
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
        // rowsArea() is in the view's coordinates, so the pixels are looked up in a grab of the
        // whole view and not in rows(), whose row 0 is the top of the area. Each call grabs afresh
        // and so sees sweeps added since the last one.
        const QImage picture = window_.view()->grab().toImage();
        int n = 0;
        // The mask drops the alpha byte, so that only the colour is compared; the bool adds 1 for
        // each white pixel.
        for (int x = area.left(); x <= area.right(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return n;
    };
    const int separatorY = area.top() + 1;
    // Has to be checked before the settings change: it shows that white pixels found later at this
    // height come from the separator.
    EXPECT_EQ(whiteIn(separatorY), 0) << "one band: no separator between its rows";

    // Only the centre frequency differs from the thirty sweeps before, which is why the band's
    // change text below names CF alone.
    window_.addSweep(Trace {}, 46000.5 + 30.0 / 86400, SweepSettings::of(101, "1MHZ/DIV", -30, "220KHZ"));
    // A dashed line leaves gaps, so a third of the width is asked for and not all of it.
    EXPECT_GT(whiteIn(separatorY), area.width() / 3) << "a dashed line across the rows";
    ASSERT_EQ(window_.ring().bands().size(), 2u);
    EXPECT_EQ(window_.ring().bands().back().change, "CF 100.000MHZ → 101.000MHZ");
}

TEST_F(WaterfallWindowTest, TheLegendRunsFromTheStrongestColourDownToTheWeakestAtEverySize) {
    const auto& colours = rva::panel::viridisColours();
    // Accepts two neighbouring colours because the exact index depends on the bar's height. On a
    // bar 400 pixels high the middle of the second pixel is 1.5 / 400 × 256 = 0.96 colours down,
    // still index 255; at 200 pixels it is 1.92 down, index 254.
    auto oneOf = [&](QRgb pixel, std::size_t a, std::size_t b) { return pixel == colours[a] || pixel == colours[b]; };
    auto check = [&](const char* when) {
        // Asked for again at each check, since both the rows' area and the legend beside it change
        // with the window's size.
        const QRect area = window_.rowsArea();
        const QImage picture = window_.view()->grab().toImage();
        // Inside the bar's frame: one pixel in from its edges.
        const int x = area.right() + 8 + 7;
        EXPECT_TRUE(oneOf(picture.pixel(x, area.top() + 1), 254, 255)) << when << ": the top";
        EXPECT_TRUE(oneOf(picture.pixel(x, area.top() + area.height() / 2), 127, 128)) << when << ": the middle";
        EXPECT_TRUE(oneOf(picture.pixel(x, area.bottom() - 1), 0, 1)) << when << ": the bottom";
    };
    check("as opened");
    // Grows and then shrinks the window, so a legend that kept the scale of an earlier size would
    // miss a colour at the middle or the bottom. The events must run before each check for the new
    // layout to be in place.
    window_.resize(700, 600);
    QCoreApplication::processEvents();
    check("taller");
    window_.resize(700, 300);
    QCoreApplication::processEvents();
    check("shorter");
}

TEST(WaterfallSettingsFile, WrittenAndReadBack) {
    using rva::panel::WaterfallSettings;
    // The numbers all differ from one another, so two fields swapped in writing or reading would
    // show. The negative x is a window partly off the left of the screen and must keep its sign.
    const WaterfallSettings full {.open = true,
                                  .place = rva::panel::WindowPlace::Floating,
                                  .displayHeight = 400,
                                  .waterfallHeight = 250,
                                  .x = -12,
                                  .y = 40,
                                  .width = 720,
                                  .height = 480,
                                  .rangeSet = true,
                                  .topDbm = -45,
                                  .depthDb = 120};
    // Fixes the order within a line: geometry is x, y, width, height; split is the display's
    // height, then the waterfall's; range is top, then depth.
    EXPECT_EQ(rva::panel::formatWaterfallSettings(full),
              "open=1\ngeometry=-12 40 720 480\nplace=floating\nsplit=400 250\nrange=-45 120\n");
    EXPECT_EQ(rva::panel::parseWaterfallSettings(rva::panel::formatWaterfallSettings(full)), full);
    // With nothing set, the geometry, split and range lines are left out, so a reader of the file
    // finds no values that were never chosen.
    EXPECT_EQ(rva::panel::formatWaterfallSettings(WaterfallSettings {}), "open=0\nplace=docked\n");
}

TEST(WaterfallSettingsFile, MalformedLinesLeaveTheirValuesAtTheDefaults) {
    using rva::panel::WaterfallSettings;
    // Each case gives a text and the settings it must yield. A line counts as a whole or not at
    // all: a missing number, a zero size, a comma, a doubled space or a word in the wrong case
    // leaves that line's fields at their defaults. Other lines still count, as open=1 does after
    // an unknown key. A carriage return before the line's end and a last line without a newline
    // are both accepted.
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
        {"place=floating\n", {.place = rva::panel::WindowPlace::Floating}},
        {"place=left\n", {}},
        {"place=Floating\n", {}},
        {"split=400 0\n", {}},
        {"split=400\n", {}},
        {"split=400 250\n", {.displayHeight = 400, .waterfallHeight = 250}},
    };
    // EXPECT_EQ goes on after a failure, so one run reports every case that differs, each with its
    // text.
    for (const auto& c : cases) EXPECT_EQ(rva::panel::parseWaterfallSettings(c.text), c.expected) << c.text;
}

// A recording of `count` records a second apart from 10:00:00: the first
// half at 100 MHz, the rest at 101 MHz, every record at count 0 but the
// newest, whose points 200..300 are at the reference level.
void wfWriteRecording(const std::string& path, int count, std::int16_t refLevel = -30) {
    // Binary mode, because the slots are raw bytes and must not have their line ends translated.
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < count; ++k) {
        rva::panel::TraceRecord r;
        // 36000 seconds after midnight is 10:00:00; dividing by the 86400 seconds of a day turns
        // the sum into the fraction of a day that the time stamp holds.
        r.TimeStamp = 46000 + (36000 + k) / 86400.0;
        // With 40 records, 0..19 are at 100 MHz and 20..39 at 101 MHz. An odd count gives the
        // larger half to 101 MHz: of 5 records, 2 and 3.
        r.CenterFreq = k < count / 2 ? 100 : 101;
        r.Span = "1MHZ/DIV";
        r.RefLevel = refLevel;
        r.RBW = "220KHZ";
        if (k == count - 1) r.Points = wfPeakedTrace();
        const auto slot = rva::panel::encodeTraceRecord(r);
        // The encoded records follow one another from the oldest to the newest with nothing
        // between them, so a record's place in the file is its number.
        out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
    }
}

// Adds a recording on disk to the live window. dir_ must be declared before file_, whose
// initialiser reads its path; both are ready when the constructor's body writes the 40 records.
class WaterfallRecordingTest : public WaterfallWindowTest {
protected:
    WaterfallRecordingTest() { wfWriteRecording(file_, 40); }
    // Opens the file through the window's button and waits for its picture.
    void openThroughTheButton() {
        // Queues the answer to the question for a file that the click makes the window put to the
        // presenter; it has to be there before the click.
        presenter_.paths.push_back(file_);
        QTest::mouseClick(button("cmdWaterfallOpen"), Qt::LeftButton);
        // ASSERT_ macros can only be used in functions that return void, which is why this helper
        // and press() return nothing.
        ASSERT_TRUE(settled());
        ASSERT_TRUE(window_.showingRecording());
    }
    bool settled() {
        // Runs the event loop while it waits, so the reduction's results can reach the window.
        // Gives false if it is still reducing after ten seconds.
        return QTest::qWaitFor([&] { return !window_.reducing(); }, 10000);
    }
    QPushButton* button(const char* name) { return window_.findChild<QPushButton*>(QLatin1String(name)); }
    QString status() { return window_.findChild<QLabel*>(QStringLiteral("lblWaterfallStatus"))->text(); }
    // The range is half open and counts from 0, while the status line counts from 1: {10, 30}
    // reads "records 11 to 30".
    std::pair<std::uint64_t, std::uint64_t> shown() { return {window_.firstRecord(), window_.endRecord()}; }
    // Waits until the reduction that the click may have started is over, so a test can read the
    // new range and picture right after it.
    void press(const char* name) {
        QTest::mouseClick(button(name), Qt::LeftButton);
        ASSERT_TRUE(settled());
    }

    QTemporaryDir dir_;
    std::string file_ = (dir_.path() + QStringLiteral("/run.spf")).toStdString();
};

TEST_F(WaterfallRecordingTest, TheWholeFileIsShownNewestAtTheTop) {
    // A live sweep from before the file is opened. It must be out of sight while the recording is
    // shown and come back with Live.
    window_.addSweep(Trace {}, 46000.9, kWfAt100);
    openThroughTheButton();
    EXPECT_EQ(window_.recordCount(), 40u);
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {0}, std::uint64_t {40}));
    EXPECT_EQ(status(), QStringLiteral("run.spf: records 1 to 40 of 40"));
    EXPECT_FALSE(window_.findChild<QProgressBar*>(QStringLiteral("prgWaterfall"))->isVisible());
    // 40 records on more than 40 pixel rows: the records stretched to fill
    // the picture, the newest at the top, on the axis of the newest settings
    // (96..106 MHz).
    const int height = rows().height();
    // More than 80 pixel rows give each of the 40 records at least two, so the newest one's band
    // has a measurable height.
    ASSERT_GT(height, 80);
    const int middle = rows().width() / 2;
    int yellow = 0;
    while (yellow < height && rows().pixel(middle, yellow) == kWfYellow) ++yellow;
    // The height need not divide by 40: at 330 pixels a record gets 8.25, so its band is 8 or 9
    // rows high.
    EXPECT_GE(yellow, height / 40) << "the newest record, a fortieth of the picture";
    EXPECT_LE(yellow, height / 40 + 1);
    EXPECT_EQ(rows().pixel(middle, yellow), kWfViolet);
    EXPECT_EQ(rows().pixel(middle, height - 1), kWfViolet) << "the oldest record at the bottom";
    // About 105.8 MHz: beyond the older half's sweep (100 MHz, its last
    // point at 104.94 MHz), inside the newer half's.
    const int right = rows().width() * 98 / 100;
    EXPECT_EQ(rows().pixel(right, height - 1), kWfBackground);
    EXPECT_EQ(rows().pixel(right, yellow), kWfViolet);

    QTest::mouseClick(button("cmdWaterfallLive"), Qt::LeftButton);
    EXPECT_FALSE(window_.showingRecording());
    EXPECT_EQ(status(), QStringLiteral("Live"));
    EXPECT_EQ(rows().pixel(middle, 0), kWfViolet) << "the live sweep again";
    // Only the one live sweep is there: the recording's rows were not added to the live ones.
    EXPECT_EQ(rows().pixel(middle, 1), kWfBackground);
}

TEST_F(WaterfallRecordingTest, AClickedRowHandsOverItsRecord) {
    openThroughTheButton();
    // Collects the records handed over; each signal carries one TraceRecord as its only argument
    // read here.
    QSignalSpy picked(&window_, &WaterfallWindow::recordPicked);
    const QRect area = window_.rowsArea();
    // The picture is filled by the 40 records, a fortieth of its height
    // each: the middle of the k-th fortieth from the top shows record 39 - k.
    const int height = area.height();
    // The first two cases are the newest and the oldest record. The last two lie on either side of
    // the change of settings: the band at 20 is record 19, the last at 100 MHz, and the band at 19
    // is record 20, the first at 101 MHz.
    const struct {
        int fortieth;
        double timeStamp;
        double centerMHz;
        std::int16_t point250;
    } cases[] = {
        {0, 46000 + 36039 / 86400.0, 101, 1023},
        {39, 46000 + 36000 / 86400.0, 100, 0},
        {20, 46000 + 36019 / 86400.0, 100, 0},
        {19, 46000 + 36020 / 86400.0, 101, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fortieth);
        picked.clear();
        // The middle of the band: at a height of 320, band 19 covers pixels 152..159 and the click
        // lands on 39 × 320 / 80 = 156.
        const int y = (2 * c.fortieth + 1) * height / 80;
        QTest::mouseClick(window_.view(), Qt::LeftButton, {}, QPoint(area.center().x(), area.top() + y));
        // wait() counts only signals that come after it has started, so this relies on the record
        // arriving later through the event loop and not during the click itself.
        ASSERT_TRUE(picked.wait(5000));
        const auto record = picked.front().front().value<rva::panel::TraceRecord>();
        EXPECT_DOUBLE_EQ(record.TimeStamp, c.timeStamp);
        EXPECT_DOUBLE_EQ(record.CenterFreq, c.centerMHz);
        EXPECT_EQ(record.Points[250], c.point250);
    }
    // The bottom pixel row is the oldest record's.
    picked.clear();
    // QRect::bottom() is top + height - 1, the last pixel row still inside the area.
    QTest::mouseClick(window_.view(), Qt::LeftButton, {}, QPoint(area.center().x(), area.bottom()));
    ASSERT_TRUE(picked.wait(5000));
    EXPECT_DOUBLE_EQ(picked.front().front().value<rva::panel::TraceRecord>().TimeStamp, 46000 + 36000 / 86400.0);
}

TEST_F(WaterfallRecordingTest, TheTopFollowsTheRecordingsReferenceLevelUnlessTheRangeIsSet) {
    const std::string tenBelow = (dir_.path() + QStringLiteral("/ref-10.spf")).toStdString();
    wfWriteRecording(tenBelow, 5, -10);
    window_.openRecordingFile(tenBelow);
    ASSERT_TRUE(settled());
    EXPECT_EQ(window_.topDbm(), -10);

    // Fixes the range from code, with the same effect as the spin boxes: file_ has a reference
    // level of -30 dBm, yet the top stays at -20.
    window_.setColourRange(-20, 60);
    window_.openRecordingFile(file_);
    ASSERT_TRUE(settled());
    EXPECT_EQ(window_.topDbm(), -20);
    EXPECT_EQ(window_.depthDb(), 60);
}

TEST_F(WaterfallRecordingTest, ZoomAndScrollReduceTheRangeShownAgain) {
    openThroughTheButton();
    // Zooming by button halves the range about its middle: 40 records around 20 become [10, 30).
    press("cmdWaterfallZoomIn");
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {10}, std::uint64_t {30}));
    EXPECT_EQ(status(), QStringLiteral("run.spf: records 11 to 30 of 40"));
    // A step is a tenth of the range shown, here 2 of 20 records.
    press("cmdWaterfallLater");
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {12}, std::uint64_t {32}));
    press("cmdWaterfallEarlier");
    press("cmdWaterfallEarlier");
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {8}, std::uint64_t {28}));
    // Doubling [8, 28) about its middle at 18 would give [-2, 38). The range keeps its length of
    // 40 and is moved to start at 0.
    press("cmdWaterfallZoomOut");
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {0}, std::uint64_t {40}));
    press("cmdWaterfallLater");
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {0}, std::uint64_t {40})) << "the whole file cannot move";

    // Ctrl and the wheel at the top zoom in keeping the newest where it is;
    // the wheel alone scrolls towards older records.
    const QRect area = window_.rowsArea();
    const QPointF top(area.center().x(), area.top());
    // 120 is one notch of the wheel. The point under the pointer stays in place, here the top
    // edge, so the end stays at 40 while the length halves to 20.
    QWheelEvent zoomIn(top, window_.view()->mapToGlobal(top), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window_.view(), &zoomIn);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {20}, std::uint64_t {40}));
    // Two notches down, each a tenth of the 20 records shown: 2 × 2 = 4 records older.
    QWheelEvent older(top, window_.view()->mapToGlobal(top), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window_.view(), &older);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {16}, std::uint64_t {36}));
    // The newest of the range shown is record 35, at count 0 everywhere.
    EXPECT_EQ(rows().pixel(rows().width() / 2, 0), kWfViolet);
}

TEST_F(WaterfallRecordingTest, AFileThatCannotBeReadIsReportedWithItsPath) {
    const std::string missing = (dir_.path() + QStringLiteral("/none.spf")).toStdString();
    window_.openRecordingFile(missing);
    ASSERT_TRUE(settled());
    ASSERT_EQ(presenter_.messages.size(), 1u);
    // rfind() from position 0 finds the text only at the very start, so this checks that the
    // message begins with the path and leaves the reason after it open.
    EXPECT_EQ(presenter_.messages[0].text.rfind(missing + ": ", 0), 0u) << presenter_.messages[0].text;
    EXPECT_FALSE(window_.showingRecording());
    EXPECT_EQ(status(), QStringLiteral("Live"));
}

TEST_F(WaterfallRecordingTest, ACancelledReductionLeavesThePictureAsItWas) {
    // Returns while the reduction is still going on, which the next line checks; settled() is not
    // called, since it would let the reduction finish.
    window_.openRecordingFile(file_);
    EXPECT_TRUE(window_.reducing());
    EXPECT_TRUE(button("cmdWaterfallCancel")->isVisible());
    QTest::mouseClick(button("cmdWaterfallCancel"), Qt::LeftButton);
    EXPECT_FALSE(window_.reducing());
    // Runs the event loop a while longer, so a result already on its way has time to arrive and be
    // ignored. Without the wait the checks below would pass too early to mean anything.
    QTest::qWait(300);
    EXPECT_FALSE(window_.showingRecording()) << "the result that came after Cancel is dropped";
    EXPECT_EQ(status(), QStringLiteral("Live"));
    EXPECT_FALSE(button("cmdWaterfallCancel")->isVisible());
    EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(WaterfallRecordingTest, SavePictureWritesThePictureAsPngOrSaysWhyNot) {
    window_.addSweep(wfPeakedTrace(), 46000.5, kWfAt100);
    QSignalSpy saved(&window_, &WaterfallWindow::pictureSaved);
    // The name has no extension; the window is expected to add .png, and the signal to give the
    // full name.
    const std::string target = (dir_.path() + QStringLiteral("/fall")).toStdString();
    presenter_.paths.push_back(target);
    QTest::mouseClick(button("cmdWaterfallSave"), Qt::LeftButton);
    // Runs what the save has queued on gui_; only then are the signal and the file looked for.
    gui_.runUntilIdle();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.front().at(0).toString().toStdString(), target + ".png");
    // The signal's second argument is the error text, empty when the picture was written.
    EXPECT_TRUE(saved.front().at(1).toString().isEmpty());
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(target + ".png"), "PNG"));
    // The picture is of the whole view, legend included, so rowsArea() gives the place of the rows
    // in it.
    EXPECT_EQ(png.size(), window_.view()->size());
    const QRect area = window_.rowsArea();
    // The alpha byte is set by hand, so that the comparison with an opaque constant depends on the
    // colour alone.
    EXPECT_EQ(png.pixel(area.left() + area.width() / 2, area.top()) | 0xFF000000, kWfYellow);
    EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("fall*")}, QDir::Files),
              QStringList {QStringLiteral("fall.png")})
        << "no temporary file left behind";

    // The folder "missing" does not exist, so the file cannot be created. The message must give
    // the path asked for, followed by the system's reason.
    const std::string nowhere = (dir_.path() + QStringLiteral("/missing/fall.png")).toStdString();
    window_.savePicture(nowhere);
    gui_.runUntilIdle();
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, nowhere + ": No such file or directory");
    EXPECT_EQ(presenter_.messages[0].title, "Waterfall");
}

TEST_F(WaterfallRecordingTest, AScreenReaderHearsTheControlsAndEverySourceShown) {
    // Must exist before the recording is opened, since it collects the events from which the order
    // of the label's names is read at the end.
    rvatest::AccessibilityEvents events;
    const std::set<QString> seen = rvatest::expectTextsAreNames(window_);
    for (const char* name : {"spnWaterfallTop", "spnWaterfallDepth", "cmdWaterfallOpen", "cmdWaterfallLive",
                             "cmdWaterfallSave", "picWaterfall", "lblWaterfallStatus"})
        EXPECT_TRUE(seen.count(QLatin1String(name))) << name;

    QLabel* label = window_.findChild<QLabel*>(QStringLiteral("lblWaterfallStatus"));
    openThroughTheButton();
    QTest::mouseClick(button("cmdWaterfallLive"), Qt::LeftButton);
    EXPECT_EQ(rvatest::accessibleName(label), QStringLiteral("Live"));
    // The events can only be checked where the platform reports them; the label's name itself is
    // checked above in either case.
    if (rvatest::AccessibilityEvents::available()) {
        // Compares the whole list, so a text announced twice, left out or in the wrong order fails
        // as well.
        EXPECT_EQ(events.namesHeard(label, QAccessible::NameChanged),
                  (QStringList {QStringLiteral("Reading run.spf..."), QStringLiteral("run.spf: records 1 to 40 of 40"),
                                QStringLiteral("Live")}));
    }
}

TEST_F(WaterfallRecordingTest, TheKeyboardChoosesARowSaysWhichAndShowsIt) {
    openThroughTheButton();
    QWidget* view = window_.view();
    view->setFocus();
    QSignalSpy picked(&window_, &WaterfallWindow::recordPicked);
    // Rows count from the newest at 0, so row r is record 40 - r as the status line numbers it.
    // The first Down, with no row chosen yet, goes to row 0, and Up at row 0 stays there. A key
    // moves by one record, though each record fills several pixel rows.
    const struct {
        Qt::Key key;
        int row;
        const char* status;
    } steps[] = {
        {Qt::Key_Down, 0, "run.spf: record 40 of 40 at 10:00:39"},
        {Qt::Key_Down, 1, "run.spf: record 39 of 40 at 10:00:38"},
        {Qt::Key_Up, 0, "run.spf: record 40 of 40 at 10:00:39"},
        {Qt::Key_Up, 0, "run.spf: record 40 of 40 at 10:00:39"},
        {Qt::Key_Down, 1, "run.spf: record 39 of 40 at 10:00:38"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(view, step.key);
        EXPECT_EQ(window_.cursorRow(), step.row);
        EXPECT_EQ(status(), QString::fromUtf8(step.status));
    }
    // Return hands over the chosen row's record, as a click does: row 1 is record 38 counted from
    // 0, at 10:00:38.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(picked.wait(5000));
    EXPECT_DOUBLE_EQ(picked.front().front().value<rva::panel::TraceRecord>().TimeStamp, 46000 + 36038 / 86400.0);

    // Plus zooms in: a new range, no row chosen in it yet.
    QTest::keyClick(view, Qt::Key_Plus);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {10}, std::uint64_t {30}));
    // -1 means that no row is chosen. The status line goes back from the single record to the
    // range.
    EXPECT_EQ(window_.cursorRow(), -1);
    EXPECT_EQ(status(), QStringLiteral("run.spf: records 11 to 30 of 40"));
    // Page Up moves towards newer records by the same tenth of the range as the Later button: 2 of
    // 20.
    QTest::keyClick(view, Qt::Key_PageUp);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {12}, std::uint64_t {32}));
}

TEST_F(WaterfallRecordingTest, ARecordingsChangeOfSettingsDrawsItsSeparator) {
    openThroughTheButton();
    const QRect area = window_.rowsArea();
    // One picture serves the whole scan below, which reads every pixel row of the area.
    const QImage picture = window_.picture();
    auto whiteIn = [&](int y) {
        int n = 0;
        for (int x = area.left(); x <= area.right(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return n;
    };
    // Record 20, the first at 101 MHz: the 20 records from it up fill the
    // upper half of the picture, and one separator runs along the half's
    // bottom edge; the row above it keeps its colours (the label stands
    // above it).
    std::vector<int> separators;
    // Stores distances from the top of the rows, so that they can be compared with the area's
    // height whatever its place in the view.
    for (int y = area.top(); y <= area.bottom(); ++y)
        if (whiteIn(y) > area.width() / 3) separators.push_back(y - area.top());
    ASSERT_EQ(separators.size(), 1u);
    // One pixel either way allows for an odd height, where the half falls between two rows.
    EXPECT_NEAR(separators.front(), area.height() / 2, 1);
    EXPECT_EQ(whiteIn(area.top() + separators.front() - 1), 0);
}

// A long recording, fifty records to each row of the picture: every record
// at count 0 but for points 200..300 at the reference level, except the
// rows' first records (0, 50, 100, ...), which have no burst. A picture of
// the rows' first records shows no burst; their reduction shows it in
// every row.
class WaterfallLongRecordingTest : public WaterfallRecordingTest {
protected:
    // The base classes have built and shown the window by now, so its height in rows is known, and
    // the file is made to fit it: exactly 50 records to each row. A change of the window's size in
    // a test would break that match.
    WaterfallLongRecordingTest() {
        rowCount_ = window_.rowsArea().height();
        records_ = 50 * rowCount_;
        wfWriteLong(long_, records_);
        // Records each picture at the moment the window announces it. The state and the status are
        // taken here, because they may have changed by the time settled() returns.
        QObject::connect(&window_, &WaterfallWindow::pictureShown, [this] {
            const QImage& image = rows();
            Picture p {window_.reducing(), status(), image.copy(), 0, true};
            // Rows with the burst, counted from the bottom (oldest) up, and
            // whether they are all at the bottom.
            bool above = false;
            // From the bottom up, two burst rows and then plain ones give burstRows 2 and leave
            // fromTheBottom true; a burst row above a plain one makes it false. A picture with no
            // burst at all keeps it true.
            for (int y = image.height() - 1; y >= 0; --y) {
                const bool burst = image.pixel(image.width() / 2, y) == kWfYellow;
                if (burst && above) p.fromTheBottom = false;
                if (burst && !above) ++p.burstRows;
                if (!burst) above = true;
            }
            pictures_.push_back(std::move(p));
        });
    }
    static void wfWriteLong(const std::string& path, int count) {
        std::ofstream out(path, std::ios::binary);
        for (int k = 0; k < count; ++k) {
            rva::panel::TraceRecord r;
            r.TimeStamp = 46000 + (36000 + k) / 86400.0;
            r.CenterFreq = 100;
            r.Span = "1MHZ/DIV";
            r.RefLevel = -30;
            r.RBW = "220KHZ";
            // Leaves the burst out of records 0, 50, 100 and so on: with 50 records to a row,
            // these are the ones that a sample of first records shows.
            if (k % 50 != 0) r.Points = wfPeakedTrace();
            const auto slot = rva::panel::encodeTraceRecord(r);
            out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
        }
    }
    // Rows, top down, whose middle pixel is `colour`.
    int rowsOf(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) n += image.pixel(image.width() / 2, y) == colour;
        return n;
    }

    struct Picture {
        bool reducing = false;
        QString status;
        QImage rows;
        int burstRows = 0;
        bool fromTheBottom = true;
    };
    std::vector<Picture> pictures_;
    int rowCount_ = 0;
    int records_ = 0;
    std::string long_ = (dir_.path() + QStringLiteral("/long.spf")).toStdString();
};

TEST_F(WaterfallLongRecordingTest, TheFirstPictureIsASampleAndTheReductionRefinesItFromTheOldestEnd) {
    // Makes sure of more than 5000 records, so the file is long for its picture.
    ASSERT_GT(rowCount_, 100);
    const QString all = QStringLiteral("long.spf: records 1 to ") + QString::number(records_) + QStringLiteral(" of ") +
                        QString::number(records_);
    window_.openRecordingFile(long_);
    ASSERT_TRUE(settled());
    ASSERT_GE(pictures_.size(), 2u) << "a sampled picture, then the refined one";

    const Picture& first = pictures_.front();
    EXPECT_TRUE(first.reducing) << "the first picture comes before the reduction has ended";
    EXPECT_EQ(first.status, all + QStringLiteral(", refining..."));
    // Fails as soon as one row shows a burst, so it proves that the picture is the sample and not
    // an early part of the reduction.
    EXPECT_EQ(rowsOf(first.rows, kWfViolet), rowCount_) << "each row shows its first record: no burst";

    // Rows the reduction has passed show the burst, oldest first.
    for (const Picture& p : pictures_) {
        SCOPED_TRACE(p.status.toStdString());
        EXPECT_TRUE(p.fromTheBottom);
    }
    const Picture& last = pictures_.back();
    EXPECT_FALSE(last.reducing);
    EXPECT_EQ(last.status, all);
    EXPECT_EQ(status(), all);
    EXPECT_EQ(rowsOf(rows(), kWfYellow), rowCount_) << "the reduction: the burst in every row";
    EXPECT_FALSE(window_.findChild<QProgressBar*>(QStringLiteral("prgWaterfall"))->isVisible());
}

TEST_F(WaterfallLongRecordingTest, ZoomAndScrollShowASampleAtOnceAndCancelKeepsIt) {
    window_.openRecordingFile(long_);
    ASSERT_TRUE(settled());
    const std::uint64_t n = static_cast<std::uint64_t>(records_);

    // The ranges for a file of 15000 records: zoom in gives [3750, 11250), Earlier moves it by 750
    // to [3000, 10500), and zoom out would give [-750, 14250), which is moved to [0, 15000).
    const struct {
        const char* button;
        bool cancel;
    } steps[] = {{"cmdWaterfallZoomIn", false}, {"cmdWaterfallEarlier", false}, {"cmdWaterfallZoomOut", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        // Drops the pictures of the step before, so that front() is the first one this click
        // brings.
        pictures_.clear();
        QMetaObject::Connection cancelAtOnce;
        if (step.cancel)
            cancelAtOnce = QObject::connect(&window_, &WaterfallWindow::pictureShown, [this] {
                // Presses Cancel from inside the signal, at the sampled picture. The fixture's own
                // slot was connected earlier and so runs first: it stores the picture while the
                // window is still reducing.
                if (window_.reducing()) QTest::mouseClick(button("cmdWaterfallCancel"), Qt::LeftButton);
            });
        QTest::mouseClick(button(step.button), Qt::LeftButton);
        ASSERT_TRUE(settled());
        // For the steps without a cancel the connection is empty and this does nothing.
        QObject::disconnect(cancelAtOnce);
        ASSERT_FALSE(pictures_.empty());
        EXPECT_TRUE(pictures_.front().reducing) << "the range is pictured before it is reduced";
        EXPECT_TRUE(pictures_.front().status.endsWith(QStringLiteral(", refining...")))
            << pictures_.front().status.toStdString();
        if (!step.cancel) {
            // Zoomed in, a row covers 25 records, of which at most one lacks the burst, so each
            // reduced row must show it.
            EXPECT_EQ(rowsOf(rows(), kWfYellow), rowCount_) << "refined: the burst in every row";
            EXPECT_FALSE(status().endsWith(QStringLiteral("refining..."))) << status().toStdString();
        }
    }
    // Zoom in: [n/4, 3n/4); Earlier: a tenth of that older; Zoom out from
    // there: the whole file, cancelled at its sample, which stays.
    EXPECT_EQ(shown(), std::make_pair(std::uint64_t {0}, n));
    // Just the sample: after Cancel no refined picture may follow, and the wait below gives a late
    // one time to show up.
    ASSERT_EQ(pictures_.size(), 1u);
    QTest::qWait(300);
    EXPECT_FALSE(window_.reducing());
    EXPECT_TRUE(window_.showingRecording());
    EXPECT_EQ(rows(), pictures_.front().rows) << "the sampled picture stays";
    EXPECT_EQ(rowsOf(rows(), kWfViolet), rowCount_);
    EXPECT_EQ(status(), QStringLiteral("long.spf: records 1 to ") + QString::number(n) + QStringLiteral(" of ") +
                            QString::number(n) + QStringLiteral(", a sample"));
    EXPECT_FALSE(button("cmdWaterfallCancel")->isVisible());

    // A click on a sampled row hands over that row's first record: the top
    // row's is record n - 50.
    QSignalSpy picked(&window_, &WaterfallWindow::recordPicked);
    const QRect area = window_.rowsArea();
    // The top row covers records n - 50 to n - 1. The first of them is a multiple of 50 and has no
    // burst, so its point 250 is 0, where any other record of the row would give 1023.
    QTest::mouseClick(window_.view(), Qt::LeftButton, {}, QPoint(area.center().x(), area.top()));
    ASSERT_TRUE(picked.wait(5000));
    const auto record = picked.front().front().value<rva::panel::TraceRecord>();
    EXPECT_DOUBLE_EQ(record.TimeStamp, 46000 + (36000 + static_cast<double>(n) - 50) / 86400.0);
    EXPECT_EQ(record.Points[250], 0);
}

// A reading of 60 000 records: its progress reaches the window, and a
// screen reader, at most about ten times a second, however many blocks of
// records it takes.
TEST_F(WaterfallRecordingTest, TheProgressOfALongReadingComesAtMostTenTimesASecond) {
    const std::string path = (dir_.path() + QStringLiteral("/long.spf")).toStdString();
    wfWriteRecording(path, 60000);
    rvatest::AccessibilityEvents events;
    auto* bar = window_.findChild<QProgressBar*>(QStringLiteral("prgWaterfall"));
    int values = 0;
    QObject::connect(bar, &QProgressBar::valueChanged, [&values] { ++values; });

    // The limit grows with the time really taken, so the test holds on slow and fast machines
    // alike: a reading of half a second may bring 10 × 0.5 + 3 = 8 values.
    const auto from = std::chrono::steady_clock::now();
    window_.openRecordingFile(path);
    ASSERT_TRUE(settled());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    // Ten a second, and the first and the last besides.
    const double most = 10 * seconds + 3;
    // Without at least one value the upper limit would hold for a bar that was never used.
    EXPECT_GE(values, 1);
    EXPECT_LE(values, most) << "over " << seconds << " s";
    if (rvatest::AccessibilityEvents::available()) {
        // Counts only the bar's own changes of value; the label's new names are in the same list.
        const auto heard = std::count_if(events.heard().begin(), events.heard().end(), [bar](const auto& e) {
            return e.object == bar && e.type == QAccessible::ValueChanged;
        });
        EXPECT_LE(heard, most) << "over " << seconds << " s";
    }
}

// Checks the same limit on the reader alone, without a window: here each call of the progress
// callback counts, even one that would leave a progress bar's value unchanged.
TEST(WaterfallRecordingReader, PostsItsProgressAtMostTenTimesASecond) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/long.spf")).toStdString();
    wfWriteRecording(path, 60000);
    int progress = 0;
    bool ended = false;
    rva::panel::RecordingReader reader({[&progress](std::uint64_t, std::uint64_t) { ++progress; },
                                        [&ended](bool, const std::string&) { ended = true; },
                                        {}});
    const auto from = std::chrono::steady_clock::now();
    reader.open(path, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    // An ASSERT, because the next line follows the pointer.
    ASSERT_NE(reader.shown(), nullptr);
    // Shows that the reading went through to the last record, so the few progress calls are not
    // due to an early end.
    EXPECT_EQ(reader.shown()->reduction.recordsDone, 60000u);
    EXPECT_LE(progress, 10 * seconds + 3) << "over " << seconds << " s";
}

TEST_F(WaterfallWindowTest, AccessKeysDifferFromOneAnotherAndFromTheMenuBars) {
    QStringList captions;
    // Gathers the captions that can carry an access key: the buttons' own, and those of labels
    // with a buddy, since a label's key moves the focus to its buddy.
    for (QPushButton* button : window_.findChildren<QPushButton*>()) captions << button->text();
    for (QLabel* label : window_.findChildren<QLabel*>())
        if (label->buddy()) captions << label->text();
    // Keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GE(captions.size(), 10);
    // The main window's menu bar: &File, &Edit, &Setting, &Utility, &About, &Help.
    QSet<QKeySequence> keys {
        QKeySequence::mnemonic(QStringLiteral("&F")), QKeySequence::mnemonic(QStringLiteral("&E")),
        QKeySequence::mnemonic(QStringLiteral("&S")), QKeySequence::mnemonic(QStringLiteral("&U")),
        QKeySequence::mnemonic(QStringLiteral("&A")), QKeySequence::mnemonic(QStringLiteral("&H"))};
    for (const QString& caption : captions) {
        SCOPED_TRACE(caption.toStdString());
        // mnemonic() gives an empty sequence for a caption without an access key, which the next
        // check turns into a failure.
        const QKeySequence key = QKeySequence::mnemonic(caption);
        EXPECT_FALSE(key.isEmpty());
        EXPECT_FALSE(keys.contains(key)) << "taken already";
        // Each key joins the set, so a later caption with the same one fails just as one that
        // clashes with the menu bar does.
        keys.insert(key);
    }
}

}  // namespace
