// The printed report: the page composed on an image (where the graticule,
// the marker pictures, the logo and the header land), the marker pictures
// given back their colours, the text of a PDF file printed through the
// dialog step, and a cancelled or failing printer.
#include "report.h"

#include "image_pixels.h"
#include "measurement_screen.h"
#include "screen_fixture.h"
#include "temp_folder.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace rva::panel;
using namespace rvatest;
namespace fs = std::filesystem;

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
// On paper the marker pictures and the grid take the paper's colours
// (kPaperMarkerColor, kPaperGridColor), whatever the screen's are.
constexpr QRgb kMarkerPixel = qRgb(176, 0, 0);
constexpr QRgb kBackgroundPixel = qRgb(20, 20, 20);  // kBackground
constexpr QRgb kGridPixel = qRgb(110, 110, 110);
constexpr QRgb kLogoTop = qRgb(30, 160, 70);
constexpr QRgb kLogoBottom = qRgb(200, 60, 200);

int countDark(const QImage& image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
    }
    return n;
}

// The report on a 900 x 3500 image: one pixel per display unit both ways,
// display x X at column X + 200 and display y Y at row 1500 - Y.
//
// The display window is 570 x 765 pixels (display x X at column X + 50,
// display y Y at row (1100 - Y) / 2); its marker pictures are 13 x 20
// pixels, 6.5 x 2 by 40 display units. Marker 1 at 80.000 MHz stands over
// point 251 with its lower edge on the trace at 512: top-left corner
// (244.5, 552), pixel (294.5, 274), which the window rounds to (295, 274),
// display (245, 552). On the page: columns 445..457, rows 948..987.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        state_.DisplayTrace.fill(512);
        inputs_.markers[0] = {true, TypedNumber::typed("80.000"), 0};
        inputs_.markers[2] = {true, TypedNumber::typed("84.000"), 0};
        display_.setBaseColor(kBase);
        display_.setDrawScreen([this](DrawSurface& surface) {
            DrawGrid(surface, inputs_, state_);
            return DrawTrace(surface, inputs_, state_);
        });
        display_.resize(570, 765);
        display_.show();
        ASSERT_EQ(display_.devicePixelRatioF(), 1.0);
        ASSERT_EQ(display_.size(), QSize(570, 765));
        display_.MakeMarker(kBackground, kMarker);
        display_.redraw();
        ASSERT_TRUE(display_.markerPicture(2)->isVisibleTo(&display_));
        // Marker 3 is switched off again: its picture keeps its place, hidden.
        inputs_.markers[2].on = false;
        display_.redraw();
        ASSERT_FALSE(display_.markerPicture(2)->isVisibleTo(&display_));
        ASSERT_TRUE(display_.markerPicture(0)->isVisibleTo(&display_));
        ASSERT_EQ(display_.markerPicture(0)->pos(), QPoint(295, 274));
        ASSERT_FLOAT_EQ(state_.MarkerHalfWidth, 6.5f);
        ASSERT_FLOAT_EQ(state_.MarkerHeight, 40);
    }

    std::string path(const std::string& name) const { return temp_.path() + "/" + name; }

    QImage printOnImage() {
        QImage page(900, 3500, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        PrintOut(painter, inputs_, state_, display_);
        painter.end();
        return page;
    }

    // A logo: 40 x 100 pixels, the upper half kLogoTop, the lower kLogoBottom.
    std::string writeLogo() {
        QImage logo(40, 100, QImage::Format_RGB32);
        logo.fill(kLogoTop);
        for (int y = 50; y < 100; ++y) {
            for (int x = 0; x < 40; ++x) logo.setPixel(x, y, kLogoBottom);
        }
        const std::string file = path("logo.png");
        EXPECT_TRUE(logo.save(QString::fromStdString(file), "PNG"));
        return file;
    }

    QImage markerImage(int index) const {
        return static_cast<QLabel*>(display_.markerPicture(index))->pixmap().toImage();
    }

    rvatest::TempFolder temp_;
    MeasurementState state_ = screenState();
    DrawInputs inputs_ = screenInputs();
    DisplayWindow display_ {state_};
};

// The logo from (-20, 1350) to (60, 1120) covers columns 180..259 and rows
// 150..379; the upper half of the picture rows 150..264.
const QRect kLogoArea(180, 150, 80, 230);
const QRect kAroundLogo(170, 140, 100, 250);
// The header at (100, 1260) in 14 points: 19 pixels high from row 240 on,
// from column 300.
const QRect kHeaderArea(300, 238, 400, 26);

TEST_F(ReportTest, PageHoldsScreenMarkerLogoAndHeader) {
    state_.Settings.RecordSetting.LogoFile = "  " + writeLogo() + "  ";
    state_.Settings.RecordSetting.ReportHeader = "  Field Test 7  ";
    const QImage markerBefore = markerImage(0);

    const QImage page = printOnImage();

    // The graticule's frame from (0, 0) to (498, 1023): columns 200 and 698,
    // rows 477 and 1500, on white paper inside and out.
    EXPECT_EQ(page.pixel(200, 1000), kGridPixel);
    EXPECT_EQ(page.pixel(698, 1000), kGridPixel);
    EXPECT_EQ(page.pixel(425, 477), kGridPixel);
    EXPECT_EQ(page.pixel(425, 1500), kGridPixel);
    EXPECT_EQ(page.pixel(425, 1000), kWhite);
    EXPECT_EQ(page.pixel(196, 1000), kWhite);
    EXPECT_EQ(page.pixel(702, 1000), kWhite);
    EXPECT_EQ(page.pixel(425, 470), kWhite);
    EXPECT_EQ(page.pixel(425, 1504), kWhite);
    // Nothing inside the frame in the display's background colour (the
    // header's smoothed edges may pass through it elsewhere).
    EXPECT_EQ(countColor(page, QRect(201, 478, 497, 1022), kBackgroundPixel), 0);

    // Marker 1's picture on white, opaque over the grid line at column 450,
    // with the triangle's upper edge (row 10 of 20, doubled) in the marker
    // colour around rows 968..969.
    const QRect marker(445, 948, 13, 40);
    EXPECT_EQ(page.pixel(445, 948), kWhite);
    EXPECT_EQ(page.pixel(445, 987), kWhite);
    EXPECT_EQ(page.pixel(457, 987), kWhite);
    EXPECT_EQ(countColor(page, marker, kGridPixel), 0);
    EXPECT_EQ(page.pixel(450, 940), kGridPixel);  // the grid line above it
    EXPECT_GE(countColor(page, QRect(445, 966, 13, 6), kMarkerPixel), 12);
    // The marker colour nowhere else: hidden marker 3 is not printed.
    EXPECT_EQ(countColor(page, page.rect(), kMarkerPixel), countColor(page, marker, kMarkerPixel));

    // The logo, stretched to its place, upright.
    EXPECT_EQ(page.pixel(180, 150), kLogoTop);
    EXPECT_EQ(page.pixel(259, 150), kLogoTop);
    EXPECT_EQ(page.pixel(220, 264), kLogoTop);
    EXPECT_EQ(page.pixel(220, 265), kLogoBottom);
    EXPECT_EQ(page.pixel(180, 379), kLogoBottom);
    EXPECT_EQ(page.pixel(259, 379), kLogoBottom);
    EXPECT_EQ(page.pixel(179, 150), kWhite);
    EXPECT_EQ(page.pixel(260, 150), kWhite);
    EXPECT_EQ(page.pixel(180, 149), kWhite);
    EXPECT_EQ(page.pixel(180, 380), kWhite);
    EXPECT_EQ(countColor(page, kAroundLogo, kLogoTop), 80 * 115);
    EXPECT_EQ(countColor(page, kAroundLogo, kLogoBottom), 80 * 115);

    // The header in black, nothing above it.
    EXPECT_GT(countDark(page, kHeaderArea), 40);
    EXPECT_EQ(countDark(page, QRect(300, 200, 400, 36)), 0);

    // The marker pictures are back on the display's background colour.
    const QImage markerAfter = markerImage(0);
    EXPECT_EQ(markerAfter.pixel(0, 19), kBackgroundPixel);
    EXPECT_EQ(markerAfter, markerBefore);
}

double luma(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

// The screen's colours are for a dark screen: the fixture's grid (168, 172,
// 88), a light green trace and a yellow limit line would hardly show on
// paper. The page is drawn in dark ink, none of it lighter than luma 140,
// while the screen's colours stay as they are.
TEST_F(ReportTest, PaperColoursLeaveNoLightInkOnWhite) {
    state_.Settings.TraceColor = rgb(128, 255, 128);
    state_.CurrentTraceColor = rgb(128, 255, 128);
    state_.Settings.TextColor = rgb(0, 255, 255);
    inputs_.limits[0] = {true, "mask", {{75, -60}, {85, -60}}, rgb(255, 255, 0), LimitRole::Upper};
    const SettingsRecord screenSettings = state_.Settings;

    QImage page(900, 3500, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // Whole pixels only: smoothed edges of text would be light by nature.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QFont whole = painter.font();
    whole.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(whole);
    PrintOut(painter, inputs_, state_, display_);
    painter.end();

    const QRect markerPicture(445, 948, 13, 40);
    int light = 0, ink = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            if (c == kWhite) continue;
            ++ink;
            // Marker 1's picture is smoothed on white by its own drawing.
            if (luma(c) > 140 && !markerPicture.contains(x, y)) {
                if (light < 5) ADD_FAILURE() << "light " << std::hex << c << std::dec << " at " << x << "," << y;
                ++light;
            }
        }
    }
    EXPECT_GT(ink, 5000);
    EXPECT_EQ(light, 0);
    // The frame in the paper's grid grey, the trace (count 512, row 988)
    // in its dark blue, the limit line's yellow darkened.
    EXPECT_EQ(page.pixel(200, 1000), qRgb(110, 110, 110));
    EXPECT_EQ(page.pixel(300, 988), qRgb(0, 0, 170));
    EXPECT_EQ(paperInk(rgb(255, 255, 0)), rgb(158, 158, 0));
    EXPECT_EQ(paperInk(rgb(0, 0, 192)), rgb(0, 0, 192));
    // The screen keeps its colours.
    EXPECT_EQ(state_.Settings.TraceColor, screenSettings.TraceColor);
    EXPECT_EQ(state_.Settings.TextColor, screenSettings.TextColor);
    EXPECT_EQ(state_.Settings.GridColor, screenSettings.GridColor);
    EXPECT_EQ(state_.CurrentTraceColor, rgb(128, 255, 128));
}

// On a 300 dpi page the trace is at least 0.5 mm wide (5.9 pixels); the
// grid lines 0.2 mm (2.4 pixels).
TEST_F(ReportTest, TraceIsHalfAMillimetreWide) {
    QImage page(900, 3500, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    page.fill(Qt::white);
    QPainter painter(&page);
    PrintOut(painter, inputs_, state_, display_);
    painter.end();
    // Display x 100 (column 300), between grid lines and markers; the flat
    // trace at count 512 crosses it around row 988.
    int traceRows = 0;
    for (int y = 960; y < 1020; ++y) traceRows += page.pixel(300, y) == qRgb(0, 0, 170);
    EXPECT_GE(traceRows, 6);
    EXPECT_LE(traceRows, 8);
    // A vertical grid line at display x 50 (column 250), away from the trace.
    int gridColumns = 0;
    for (int x = 240; x < 260; ++x) gridColumns += page.pixel(x, 700) == qRgb(110, 110, 110);
    EXPECT_GE(gridColumns, 2);
    EXPECT_LE(gridColumns, 3);
}

// The marker table's headings each end before the next begins: on paper
// "Delta Freq.(MHz)" at 9 points ran into "Delta Level".
TEST_F(ReportTest, MarkerTableHeadingsDoNotRunIntoEachOther) {
    // Black on screen too, so that only the headings' places count here.
    state_.Settings.TextColor = rgb(0, 0, 0);
    const QImage page = printOnImage();
    // The header row at y = -128: rows 1628 on, 9 points at most (12 rows).
    const int top = 1628, bottom = 1642;
    const int xs[] = {5, 55, 155, 230, 305, 405};
    for (std::size_t k = 0; k < std::size(xs); ++k) {
        SCOPED_TRACE(xs[k]);
        const int column = xs[k] + 200;
        // Something is written from the heading's own place on,
        EXPECT_GT(countDark(page, QRect(column, top, 30, bottom - top)), 5);
        // and nothing in the few columns before it.
        if (k > 0) EXPECT_EQ(countDark(page, QRect(column - 3, top - 2, 3, bottom - top + 4)), 0);
    }
    EXPECT_EQ(countDark(page, QRect(700 - 3, top - 2, 3, bottom - top + 4)), 0) << "past the graticule's edge";
}

TEST_F(ReportTest, SettingsTableRows) {
    using Rows = std::vector<ReportRow>;
    const Rows basic {
        {"Centre frequency", "80.000 MHz"}, {"Span", "1MHZ/DIV"}, {"RBW", "220KHZ"},
        {"Reference level", "-30 dBm"},     {"Averaging", "off"},
    };
    EXPECT_EQ(reportRows(inputs_, state_), basic);

    // dBu, averaging over 8 sweeps, the tracking generator on, and an upper
    // limit at -70 dBm that the flat trace (512 counts: -30 - 511 x
    // 0.078125 = -69.921875 dBm) crosses by 0.078125 dB.
    state_.Settings.LevelUnit = "dBu";
    state_.AverageOn = true;
    state_.Average.restart(8);
    state_.TGModeOn = true;
    state_.TGOutputOn = true;
    state_.TGLevel = TypedNumber::typed("-20");
    state_.TGOffset = TypedNumber::typed("5");
    inputs_.limits[0] = {true, "mask", {{75, -70}, {85, -70}}, rgb(0, 0, 192), LimitRole::Upper};
    Rows all = basic;
    all[3].value = "77 dBu";
    all[4].value = "8 sweeps";
    all.push_back({"Tracking generator", "output on, -20 dBm, offset 5 kHz"});
    all.push_back({"Limit verdict", "FAIL 75.000MHZ +0.1dB"});
    EXPECT_EQ(reportRows(inputs_, state_), all);

    // Passing, the verdict tells how close the trace came: 1.921875 dB
    // under a line at -68 dBm, first at 75 MHz.
    inputs_.limits[0].points = {{75, -68}, {85, -68}};
    all.back().value = "PASS, closest 1.9 dB inside the line at 75.000 MHz";
    EXPECT_EQ(reportRows(inputs_, state_), all);
}

TEST_F(ReportTest, NoLogoToReadLeavesItsPlaceEmpty) {
    std::ofstream(path("notes.png")) << "this is text, not a picture";
    fs::create_directory(path("folder.png"));
    ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string logoFile;
    } cases[] = {
        {"none given", ""},
        {"missing", path("missing.png")},
        {"not a picture", path("notes.png")},
        {"a folder", path("folder.png")},
        {"a pipe nobody writes to", path("pipe.png")},
    };
    state_.Settings.RecordSetting.ReportHeader = "Field Test 7";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state_.Settings.RecordSetting.LogoFile = c.logoFile;
        const QImage page = printOnImage();
        EXPECT_EQ(countColor(page, kAroundLogo, kWhite), kAroundLogo.width() * kAroundLogo.height());
        // The rest of the page is there.
        EXPECT_GT(countDark(page, kHeaderArea), 40);
        EXPECT_EQ(page.pixel(200, 1000), kGridPixel);
        EXPECT_EQ(markerImage(0).pixel(0, 19), kBackgroundPixel);
    }
}

TEST_F(ReportTest, AnEmptyHeaderPrintsNothing) {
    for (const char* header : {"", "        "}) {
        SCOPED_TRACE(std::string("\"") + header + "\"");
        state_.Settings.RecordSetting.ReportHeader = header;
        const QImage page = printOnImage();
        EXPECT_EQ(countDark(page, QRect(280, 200, 500, 100)), 0);
        EXPECT_EQ(page.pixel(200, 1000), kGridPixel);
    }
}

TEST_F(ReportTest, PrintedToAPdfFileHoldsHeaderAndAnnotations) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    state_.Settings.RecordSetting.ReportHeader = "Field Test 7";
    const std::string pdf = path("report.pdf");

    int inputsTaken = 0;
    ReportPrinter report(
        [this, &inputsTaken] {
            ++inputsTaken;
            return inputs_;
        },
        state_, display_);
    QPrinter* asked = nullptr;
    // What the dialog does when the user prints to a PDF file.
    report.setChoosePrinter([&](QPrinter& printer) {
        asked = &printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });

    EXPECT_TRUE(report.print());
    EXPECT_EQ(asked, &report.printer());
    EXPECT_EQ(inputsTaken, 1);
    ASSERT_TRUE(fs::is_regular_file(pdf));

    QProcess reader;
    reader.start(pdftotext, {QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const std::string text = reader.readAllStandardOutput().toStdString();
    for (const char* expected : {"Field Test 7", "HALVORN RVA-236", "CF = 80.000MHZ", "RBW = 220KHZ", "Freq. (MHz)",
                                 "Centre frequency", "80.000 MHz", "Reference level", "Averaging"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    }
    EXPECT_EQ(markerImage(0).pixel(0, 19), kBackgroundPixel);
}

TEST_F(ReportTest, CancelledOrFailingPrinterPrintsNothing) {
    const QImage markerBefore = markerImage(0);
    const std::string pdf = path("report.pdf");
    const std::string unreachable = path("missing/report.pdf");
    struct Case {
        const char* what;
        bool accept;
        std::string outputFile;
    } cases[] = {
        {"cancelled", false, pdf},
        {"printer cannot start", true, unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(c.outputFile));
        int inputsTaken = 0;
        int asked = 0;
        const bool printed = printReport(
            printer,
            [&] {
                ++inputsTaken;
                return inputs_;
            },
            state_, display_,
            [&](QPrinter& chosen) {
                ++asked;
                EXPECT_EQ(&chosen, &printer);
                return c.accept;
            });
        EXPECT_FALSE(printed);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(inputsTaken, 0);
        EXPECT_FALSE(fs::exists(c.outputFile));
        EXPECT_EQ(markerImage(0), markerBefore);
    }
    EXPECT_TRUE(fs::is_empty(temp_.path()));
}

}  // namespace
