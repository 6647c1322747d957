// The Measure window on Qt's offscreen platform, fed directly with made-up
// sweeps whose figures are worked out by hand: the texts it shows (also
// under a decimal-comma locale), the reasons it shows instead of a figure,
// the peak table and its click, and the settings file's text.
#include "measure_window.h"

#include "accessibility_events.h"
#include "comma_locale.h"
#include "measure_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace {

using rva::panel::LimitPoint;
using rva::panel::MeasureParameters;
using rva::panel::MeasureSettings;
using rva::panel::MeasureWindow;
using rva::panel::SweepSettings;
using rva::panel::Trace;

// 95..105 MHz, 20 kHz between points (point 251 at 100 MHz), RBW 220 kHz.
const SweepSettings kMwAt100 = SweepSettings::of(100, "1MHZ/DIV", -30, "220KHZ");

// Every point at the reference level (-30 dBm).
Trace mwFlatTrace() {
    // 1023 is the top count and stands for the reference level itself, so the same trace means -30
    // or -20 dBm depending on the settings it is sent with.
    Trace trace;
    trace.fill(1023);
    return trace;
}

// A peak of -30 dBm at point 251 (100 MHz) falling by 5 dB (64 counts) per
// point on either side.
Trace mwTriangleTrace() {
    Trace trace {};
    // The value is worked out as an int and cut off at 0 before it is narrowed. At 15 points from
    // the peak it is 1023 - 960 = 63, at 16 it would be -1, so the sides end in a floor at count
    // 0.
    for (int n = 0; n < rva::panel::kTracePoints; ++n)
        trace[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::max(0, 1023 - 64 * std::abs(n - 251)));
    return trace;
}

// Two single-point peaks on a floor 80 dB down: -40 dBm at point 151
// (98 MHz) and -30 dBm at point 351 (102 MHz).
Trace mwTwoPeaksTrace() {
    Trace trace {};
    // 64 counts are 5 dB, so 128 counts less than the top are 10 dB less. Point 151 lies 100
    // points of 20 kHz below the centre, which is 2 MHz.
    trace[151] = 1023 - 128;
    trace[351] = 1023;
    return trace;
}

// Holds a shown window together with the markers and limit line it asks for. Tests change markers_
// or upper_ directly, but the window isn't told: the new values count from the next measurement,
// such as one started by addSweep() or remeasure().
class MeasureWindowTest : public ::testing::Test {
protected:
    MeasureWindowTest() : window_(mwServices()) {
        window_.resize(520, 760);
        window_.show();
        QCoreApplication::processEvents();
    }
    // The callbacks capture the fixture and read its members when called, not when set up. A
    // marker missing from the map is reported as nullopt, which stands for "off", and an empty
    // upper_ means that there is no limit line.
    MeasureWindow::Services mwServices() {
        MeasureWindow::Services services;
        services.markerMHz = [this](int i) -> std::optional<double> {
            const auto at = markers_.find(i);
            if (at == markers_.end()) return std::nullopt;
            return at->second;
        };
        services.upperLimit = [this] { return upper_; };
        return services;
    }
    // Finds a widget by its object name. A missing one is reported with that name and returned as
    // null, because the fatal ASSERT macros can't be used in a function that returns a value.
    template <class W>
    W* mwChild(const char* name) {
        W* widget = window_.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // A missing label yields an empty text, so the caller's comparison fails instead of
    // dereferencing null.
    std::string mwText(const char* label) {
        QLabel* shown = mwChild<QLabel>(label);
        return shown ? shown->text().toStdString() : std::string {};
    }
    // Types `text` into a box and leaves it, as the user does.
    void mwType(const char* box, const QString& text) {
        // Selecting all makes the typed text replace the old one, and Return makes the box finish
        // its editing. The fatal check below leaves this helper, not the test that called it.
        QLineEdit* edit = mwChild<QLineEdit>(box);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    std::vector<std::vector<std::string>> mwRows() {
        std::vector<std::vector<std::string>> rows;
        QTableWidget* table = mwChild<QTableWidget>("tblMeasPeaks");
        if (!table) return rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < table->columnCount(); ++c)
                row.push_back(table->item(r, c) ? table->item(r, c)->text().toStdString() : "<none>");
            rows.push_back(row);
        }
        return rows;
    }

    // Keyed from 0: key 0 is the marker called 1 in the window's texts, key 1 is marker 2. Values
    // are in MHz.
    std::map<int, double> markers_;
    std::vector<LimitPoint> upper_;
    // Declared last, so markers_ and upper_ exist before the window is given callbacks that read
    // them, and are destroyed after it.
    MeasureWindow window_;
};

TEST_F(MeasureWindowTest, AFlatSweepShowsItsChannelPowerAndOccupiedBandwidthInEitherLocale) {
    EXPECT_EQ(window_.objectName(), QStringLiteral("frmMeasure"));
    EXPECT_EQ(window_.windowTitle(), QStringLiteral("Measure"));
    EXPECT_EQ(mwText("lblMeasFilterNote"), "Gaussian RBW filter, noise bandwidth 1.065 × RBW");
    EXPECT_EQ(mwText("lblMeasPower"), "Channel power: no sweep yet");

    // The channel is the display's 99.5..100.5 MHz: -30 dBm spread over
    // 1 MHz read through a 234.3 kHz noise bandwidth is -30 + 10 log10(1e6 /
    // 234300) = -23.70 dBm, and 1e-6 of it per Hz. 99 % of a flat channel
    // leaves 0.5 % (5 kHz) out at either end.
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"lblMeasPower", "Channel power: -23.70 dBm"},
        {"lblMeasDensity", "Density: -83.70 dBm/Hz"},
        {"lblMeasObw", "Occupied bandwidth (99 %): 0.990000 MHz, 99.505000 to 100.495000 MHz"},
        // The highest point is the first of the equal ones, point 0: the
        // level never falls on its left.
        {"lblMeasNdb", "3 dB bandwidth: lower edge outside the span"},
        {"lblMeasQ", "Q: lower edge outside the span"},
    };
    // The plain pass comes first and the comma pass second. The locale object lives in the
    // optional for one pass, and the sweep is sent again in each so that the figures are formatted
    // under the locale being tested.
    for (bool comma : {false, true}) {
        std::optional<rvatest::CommaLocale> locale;
        if (comma) {
            locale.emplace();
            ASSERT_EQ(locale->error(), "");
        }
        window_.addSweep(mwFlatTrace(), kMwAt100);
        const char* when = comma ? "comma locale" : "C locale";
        for (const auto& [label, text] : expected) EXPECT_EQ(mwText(label), text) << label << ", " << when;
        // With no channel typed in, the boxes show the display's: the centre frequency, and one
        // division of 1 MHz as the width.
        EXPECT_EQ(mwChild<QLineEdit>("txtMeasCenter")->text().toStdString(), "100") << when;
        EXPECT_EQ(mwChild<QLineEdit>("txtMeasWidth")->text().toStdString(), "1") << when;
        EXPECT_EQ(mwChild<QLineEdit>("txtMeasPercent")->text().toStdString(), "99") << when;
    }
}

TEST_F(MeasureWindowTest, TheNdbBandwidthOfAPeakAndItsQFollowN) {
    window_.addSweep(mwTriangleTrace(), kMwAt100);
    // 3 dB down lies 3/5 of the way to the next point (5 dB lower): the
    // edges are 1.2 points (24 kHz) apart around 100 MHz; Q = 100 / 0.024.
    // Inside the 220 kHz RBW that is the filter's width.
    const std::string filter = " — narrower than the RBW (220 kHz): the filter's shape rather than the signal's width";
    EXPECT_EQ(mwText("lblMeasNdb"), "3 dB bandwidth: 0.024000 MHz, centre 100.000000 MHz" + filter);
    EXPECT_EQ(mwText("lblMeasQ"), "Q: 4166.7" + filter);
    // 6 dB down: 1.2 points on either side, 48 kHz; Q = 100 / 0.048.
    mwType("txtMeasDrop", QStringLiteral("6"));
    EXPECT_EQ(window_.parameters().ndbDropDb, 6);
    EXPECT_EQ(mwText("lblMeasNdb"), "6 dB bandwidth: 0.048000 MHz, centre 100.000000 MHz" + filter);
    EXPECT_EQ(mwText("lblMeasQ"), "Q: 2083.3" + filter);
    // Not a number: the box shows the N in use again.
    mwType("txtMeasDrop", QStringLiteral("x"));
    EXPECT_EQ(mwChild<QLineEdit>("txtMeasDrop")->text().toStdString(), "6");
    // Around marker 1 while it is off.
    mwChild<QCheckBox>("chkMeasAtMarker")->click();
    EXPECT_TRUE(window_.parameters().ndbAtMarker);
    EXPECT_EQ(mwText("lblMeasNdb"), "6 dB bandwidth: marker 1 off");
    EXPECT_EQ(mwText("lblMeasQ"), "Q: marker 1 off");
    // On the peak it measures as around the peak.
    markers_[0] = 100.0;
    window_.remeasure();
    EXPECT_EQ(mwText("lblMeasNdb"), "6 dB bandwidth: 0.048000 MHz, centre 100.000000 MHz" + filter);
}

// A single point of -30 dBm on a floor of count 0 (79.921875 dB down) at
// "500KHZ/DIV" (10 kHz between points): -33 dBm lies 3 / 79.921875 of a
// point either side, 0.000750733 MHz in all, Q = 100 x 79.921875 / 0.06 =
// 133203.125; and 99 % of the power is in 99 % of its bin. The figures
// stay, and say that one point cannot resolve them.
TEST_F(MeasureWindowTest, AWidthBelowOnePointIsShownAsNotResolved) {
    Trace spike {};
    spike[251] = 1023;
    window_.addSweep(spike, SweepSettings::of(100, "500KHZ/DIV", -30, "220KHZ"));
    const std::string unresolved = " — below one point (10 kHz): not resolved";
    EXPECT_EQ(mwText("lblMeasNdb"), "3 dB bandwidth: 0.000751 MHz, centre 100.000000 MHz" + unresolved);
    EXPECT_EQ(mwText("lblMeasQ"), "Q: 133203.1" + unresolved);
    EXPECT_EQ(mwText("lblMeasObw"),
              "Occupied bandwidth (99 %): 0.009900 MHz, 99.995050 to 100.004950 MHz" + unresolved);
}

TEST_F(MeasureWindowTest, AFigureThatCannotBeMeasuredShowsWhy) {
    struct Case {
        const char* what;
        SweepSettings settings;
        MeasureParameters parameters;
        std::map<int, double> markers;
        std::string power;
        std::string obw;
    };
    MeasureParameters outside;
    outside.channelSet = true;
    outside.centerMHz = 110;
    outside.widthMHz = 1;
    MeasureParameters narrow = outside;
    narrow.centerMHz = 100;
    narrow.widthMHz = 0.01;
    MeasureParameters over100;
    over100.obwPercent = 120;
    MeasureParameters between;
    between.betweenMarkers = true;
    const Case cases[] = {
        {"zero span",
         SweepSettings::of(100, "0HZ/DIV", -30, "220KHZ"),
         {},
         {},
         "Channel power: zero span",
         "Occupied bandwidth (99 %): zero span"},
        {"no RBW",
         SweepSettings::of(100, "1MHZ/DIV", -30, ""),
         {},
         {},
         "Channel power: no resolution bandwidth",
         "Occupied bandwidth (99 %): no resolution bandwidth"},
        {"channel outside",
         kMwAt100,
         outside,
         {},
         "Channel power: channel outside the span",
         "Occupied bandwidth (99 %): channel outside the span"},
        {"narrow channel",
         kMwAt100,
         narrow,
         {},
         "Channel power: channel narrower than one point spacing",
         "Occupied bandwidth (99 %): channel narrower than one point spacing"},
        {"percentage",
         kMwAt100,
         over100,
         {},
         "Channel power: -23.70 dBm",
         "Occupied bandwidth (120 %): percentage outside 0..100"},
        {"marker 2 off",
         kMwAt100,
         between,
         {{0, 99.5}},
         "Channel power: marker 2 off",
         "Occupied bandwidth (99 %): marker 2 off"},
        {"marker 1 off",
         kMwAt100,
         between,
         {{1, 99.5}},
         "Channel power: marker 1 off",
         "Occupied bandwidth (99 %): marker 1 off"},
        // Markers 1 and 2 at the display's channel, in either order.
        {"between markers",
         kMwAt100,
         between,
         {{0, 100.5}, {1, 99.5}},
         "Channel power: -23.70 dBm",
         "Occupied bandwidth (99 %): 0.990000 MHz, 99.505000 to 100.495000 MHz"},
    };
    for (const Case& c : cases) {
        markers_ = c.markers;
        window_.setParameters(c.parameters);
        window_.addSweep(mwFlatTrace(), c.settings);
        EXPECT_EQ(mwText("lblMeasPower"), c.power) << c.what;
        EXPECT_EQ(mwText("lblMeasObw"), c.obw) << c.what;
        if (c.power.find("dBm") == std::string::npos) {
            const std::string reason = c.power.substr(std::string("Channel power: ").size());
            EXPECT_EQ(mwText("lblMeasDensity"), "Density: " + reason) << c.what;
        }
    }
}

TEST_F(MeasureWindowTest, TheChannelTypedInStaysAndTheDisplayChannelComesBack) {
    window_.addSweep(mwFlatTrace(), kMwAt100);
    mwType("txtMeasWidth", QStringLiteral("2"));
    // 2 MHz of -30 dBm: 3.01 dB more than 1 MHz.
    EXPECT_EQ(mwText("lblMeasPower"), "Channel power: -20.69 dBm");
    EXPECT_TRUE(window_.parameters().channelSet);
    window_.addSweep(mwFlatTrace(), SweepSettings::of(101, "1MHZ/DIV", -30, "220KHZ"));
    EXPECT_EQ(mwChild<QLineEdit>("txtMeasCenter")->text().toStdString(), "100") << "kept over a new centre";
    EXPECT_EQ(mwChild<QLineEdit>("txtMeasWidth")->text().toStdString(), "2");
    mwChild<QPushButton>("cmdMeasDisplayChannel")->click();
    EXPECT_FALSE(window_.parameters().channelSet);
    EXPECT_EQ(mwChild<QLineEdit>("txtMeasCenter")->text().toStdString(), "101");
    EXPECT_EQ(mwChild<QLineEdit>("txtMeasWidth")->text().toStdString(), "1");
    EXPECT_EQ(mwText("lblMeasPower"), "Channel power: -23.70 dBm");
}

TEST_F(MeasureWindowTest, ThePeakTableListsSortsAndJudgesAgainstTheUpperLimit) {
    window_.addSweep(mwTwoPeaksTrace(), kMwAt100);
    using Rows = std::vector<std::vector<std::string>>;
    // By default the strongest peak comes first, although it has the higher frequency. Without a
    // limit line the third column says so in place of a margin.
    EXPECT_EQ(mwRows(), (Rows {{"102.000000", "-30.00", "no Upper limit"}, {"98.000000", "-40.00", "no Upper limit"}}));
    EXPECT_EQ(mwText("lblMeasPeakStatus"), "Peaks: 2");

    // A line at -35 dBm from 90 to 101 MHz: the 102 MHz peak lies beyond it.
    upper_ = {{90, -35}, {101, -35}};
    // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(), so the test
    // sends the signal itself. Index 1 sorts by frequency.
    QComboBox* order = mwChild<QComboBox>("cboMeasOrder");
    order->setCurrentIndex(1);
    emit order->activated(1);
    EXPECT_TRUE(window_.parameters().peaksByFrequency);
    // The margin is the limit less the peak's level: -35 - (-40) = 5 dB. Where the line has no
    // value there is no margin to give. The row also shows that choosing the order reads the limit
    // anew.
    EXPECT_EQ(mwRows(), (Rows {{"98.000000", "-40.00", "5.00"}, {"102.000000", "-30.00", "beyond the line"}}));
    upper_ = {{90, -35}, {110, -35}};
    window_.remeasure();
    // With the line now reaching 110 MHz, the stronger peak gets -35 - (-30) = -5 dB; a negative
    // margin means that it exceeds the limit.
    EXPECT_EQ(mwRows(), (Rows {{"98.000000", "-40.00", "5.00"}, {"102.000000", "-30.00", "-5.00"}}));

    // The threshold lies between the two peaks, so the one at -40 dBm drops out. At -20 dBm both
    // do, and the status line explains the empty table.
    mwType("txtMeasThreshold", QStringLiteral("-35"));
    EXPECT_EQ(mwRows(), (Rows {{"102.000000", "-30.00", "-5.00"}}));
    mwType("txtMeasThreshold", QStringLiteral("-20"));
    EXPECT_EQ(mwRows(), Rows {});
    EXPECT_EQ(mwText("lblMeasPeakStatus"), "Peaks: no peak above the threshold");

    // Each spike stands 80 (and 70) dB above the floor.
    mwType("txtMeasThreshold", QStringLiteral("-200"));
    // The low threshold lets both peaks in again, so the excursion alone decides: the 75 dB lie
    // between the heights of the two spikes, and the weaker one goes.
    mwType("txtMeasExcursion", QStringLiteral("75"));
    EXPECT_EQ(mwRows(), (Rows {{"102.000000", "-30.00", "-5.00"}}));
}

// The span per division is held in single precision: 100KHZ/DIV is
// 0.10000000149 MHz. The boxes show the decimal the span text says.
TEST_F(MeasureWindowTest, TheChannelBoxesArePrefilledWithTheSpanTextsDecimal) {
    const struct Case {
        double centerMHz;
        const char* span;
        const char* centerText;
        const char* widthText;
    } cases[] = {
        {433.92, "100KHZ/DIV", "433.92", "0.1"}, {80, "2KHZ/DIV", "80", "0.002"},
        {915.2, "20KHZ/DIV", "915.2", "0.02"},   {100, "1MHZ/DIV", "100", "1"},
        {1.5, "5KHZ/DIV", "1.5", "0.005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        window_.addSweep(mwFlatTrace(), SweepSettings::of(c.centerMHz, c.span, -30, "3KHZ"));
        EXPECT_EQ(mwChild<QLineEdit>("txtMeasCenter")->text().toStdString(), c.centerText);
        EXPECT_EQ(mwChild<QLineEdit>("txtMeasWidth")->text().toStdString(), c.widthText);
    }
}

// The peak's frequency is the point's frequency as the display and
// rva236-sweep --measure peaks work it out: CF + (n - 251) x span / 50, not
// a start frequency rounded to single precision (433.920013).
TEST_F(MeasureWindowTest, APeaksFrequencyIsThePointsFrequencyOfTheDisplay) {
    const struct Case {
        double centerMHz;
        const char* span;
        int point;
        const char* freq;
    } cases[] = {
        {433.92, "100KHZ/DIV", 251, "433.920000"},
        {433.92, "100KHZ/DIV", 300, "434.018000"},
        {868.3, "20KHZ/DIV", 200, "868.279600"},
        {2.45, "1MHZ/DIV", 251, "2.450000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centerMHz << " " << c.span << " point " << c.point);
        Trace trace {};
        trace[static_cast<std::size_t>(c.point)] = 1023;
        window_.addSweep(trace, SweepSettings::of(c.centerMHz, c.span, -30, "3KHZ"));
        ASSERT_FALSE(mwRows().empty());
        EXPECT_EQ(mwRows()[0][0], c.freq);
        ASSERT_FALSE(window_.peaks().empty());
        EXPECT_EQ(window_.peaks()[0].point, static_cast<std::size_t>(c.point));
    }
}

TEST_F(MeasureWindowTest, ClickingAPeakAsksForMarker1There) {
    window_.addSweep(mwTwoPeaksTrace(), kMwAt100);
    QTableWidget* table = mwChild<QTableWidget>("tblMeasPeaks");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    QSignalSpy chosen(&window_, &MeasureWindow::peakChosen);
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the table. Row 1 is the weaker peak at 98 MHz, and the click lands in its level
    // column, not on the frequency.
    const QRect second = table->visualItemRect(table->item(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_NEAR(chosen.at(0).at(0).toDouble(), 98.0, 1e-9);
}

TEST_F(MeasureWindowTest, AScreenReaderHearsTheControlsAndEachNewFigure) {
    rvatest::AccessibilityEvents events;
    const std::set<QString> seen = rvatest::expectTextsAreNames(window_);
    for (const char* name :
         {"txtMeasCenter", "txtMeasWidth", "chkMeasMarkers", "cmdMeasDisplayChannel", "lblMeasPower", "lblMeasDensity",
          "lblMeasFilterNote", "txtMeasPercent", "lblMeasObw", "txtMeasDrop", "chkMeasAtMarker", "lblMeasNdb",
          "lblMeasQ", "txtMeasThreshold", "txtMeasExcursion", "cboMeasOrder", "lblMeasPeakStatus"})
        EXPECT_TRUE(seen.count(QLatin1String(name))) << name;
    EXPECT_EQ(rvatest::accessibleName(mwChild<QTableWidget>("tblMeasPeaks")), QStringLiteral("Peaks"));

    QLabel* power = mwChild<QLabel>("lblMeasPower");
    window_.addSweep(mwFlatTrace(), kMwAt100);
    window_.addSweep(mwFlatTrace(), kMwAt100);
    // 10 dB higher: the same channel 10 dB stronger.
    window_.addSweep(mwFlatTrace(), SweepSettings::of(100, "1MHZ/DIV", -20, "220KHZ"));
    EXPECT_EQ(rvatest::accessibleName(power), QStringLiteral("Channel power: -13.70 dBm"));
    if (rvatest::AccessibilityEvents::available()) {
        EXPECT_EQ(
            events.namesHeard(power, QAccessible::NameChanged),
            (QStringList {QStringLiteral("Channel power: -23.70 dBm"), QStringLiteral("Channel power: -13.70 dBm")}))
            << "a figure that stays is not said again";
    }
}

TEST(MeasureSettingsTest, TheFileKeepsWindowAndParameters) {
    MeasureSettings settings;
    settings.open = true;
    settings.x = -4;
    settings.y = 20;
    settings.width = 520;
    settings.height = 700;
    settings.place = rva::panel::WindowPlace::Bottom;
    settings.dockSize = 240;
    MeasureParameters& p = settings.parameters;
    p.channelSet = true;
    p.centerMHz = 80.1;
    p.widthMHz = 0.03;
    p.betweenMarkers = true;
    p.obwPercent = 99.5;
    p.ndbDropDb = 6;
    p.ndbAtMarker = true;
    p.thresholdDbm = -72.25;
    p.excursionDb = 3;
    p.peaksByFrequency = true;
    const std::string text = rva::panel::formatMeasureSettings(settings);
    EXPECT_EQ(text,
              "open=1\ngeometry=-4 20 520 700\nplace=bottom\ndock=240\nchannel=80.1 0.03\nmarkers=1\nobw=99.5\nndb=6 "
              "1\npeaks=-72.25 3 1\n");
    EXPECT_EQ(rva::panel::parseMeasureSettings(text), settings);
    {
        rvatest::CommaLocale comma;
        ASSERT_EQ(comma.error(), "");
        EXPECT_EQ(rva::panel::formatMeasureSettings(settings), text);
        EXPECT_EQ(rva::panel::parseMeasureSettings(text), settings);
    }

    // The defaults: closed, at the right, no frame, the display's channel.
    EXPECT_EQ(rva::panel::formatMeasureSettings({}),
              "open=0\nplace=right\nmarkers=0\nobw=99\nndb=3 0\npeaks=-200 6 0\n");
    EXPECT_EQ(rva::panel::parseMeasureSettings(""), MeasureSettings {});
}

TEST(MeasureSettingsTest, MalformedLinesLeaveTheirValuesAtTheDefaults) {
    const MeasureSettings read = rva::panel::parseMeasureSettings(
        "open=yes\r\ngeometry=1 2 0 5\nchannel=80,1 0,03\nobw=\nndb=6\npeaks=-90 4 1 7\nunknown=1\nmarkers=1\r\n"
        "place=docked\ndock=0\ndock=12 3\n");
    MeasureSettings expected;
    expected.parameters.betweenMarkers = true;
    EXPECT_EQ(read, expected);
}

}  // namespace
