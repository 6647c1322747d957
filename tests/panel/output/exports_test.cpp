// "Save trace" and "Save picture" on a display drawn by DrawGrid and
// DrawTrace: the PNG file at the display's size with its pixels, the SVG
// drawing with the trace as a polyline of its points, the file type taken
// from the name or the dialog's filter, the replace question, and failed
// writes reported with path and reason, leaving nothing behind.
#include "exports.h"

#include "comma_locale.h"
#include "image_pixels.h"
#include "manual_disk_writer.h"
#include "manual_dispatcher.h"
#include "measurement_screen.h"
#include "recording_presenter.h"
#include "screen_fixture.h"
#include "snapshot.h"
#include "temp_folder.h"
#include "trace_export.h"

#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace rva::panel;
using namespace rvatest;
namespace fs = std::filesystem;

namespace {

// 5 December 2001 15:37:09.
const double kExportsTime = 37230 + 56229.0 / 86400;
// The same colour is looked for in the SVG as the text "#00c800" (200 is hex c8), so a change here
// has to be made there too.
constexpr QRgb kExportsTracePixel = qRgb(0, 200, 0);  // the fixture's kCurrentTrace
constexpr QRgb kExportsBackgroundPixel = qRgb(20, 20, 20);

// A presenter whose save dialog also says which filter entry was chosen.
class FilterChoosingPresenter : public RecordingPresenter {
public:
    // Title, start path and filters are noted before the answer is known, so a cancelled dialog
    // leaves its entries as well. The path itself comes from the inherited saveFile(), and no path
    // is passed on as nullopt, the sign of a cancelled dialog.
    std::optional<SaveChoice> saveFileWithType(const std::string& title, const std::string& startPath,
                                               const Filter& filter) override {
        titles.push_back(title);
        startPaths.push_back(startPath);
        filters.push_back(filter);
        auto path = saveFile(title, startPath, filter);
        if (!path) return std::nullopt;
        return SaveChoice {*path, filterIndex};
    }
    // An index into the filter list handed to the dialog: 0 is the PNG entry and 1 the SVG entry.
    // With -1 the dialog names no entry, and the type rests on the file name alone.
    int filterIndex = -1;
    std::vector<std::string> titles;
    std::vector<std::string> startPaths;
    std::vector<Filter> filters;
};

// The display at 570 x 765 pixels: a display unit is a pixel across and
// two counts down, point n at x = n + 50 and count c at y = (1100 - c) / 2.
// The trace lies at count 600 (y = 250) from point 1 to 497, point 0 at 700
// (y = 200) and point 498 at 294 (y = 403).
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        state_.DisplayTrace.fill(600);
        state_.DisplayTrace[0] = 700;
        state_.DisplayTrace[498] = 294;
        display_.setBaseColor(kBase);
        // The callback reads inputs_ and state_ afresh at each drawing, which is why a test can
        // change a marker and call redraw(). The clock is fixed, so two drawings of the same state
        // can be compared pixel by pixel.
        display_.setDrawScreen([this](DrawSurface& surface) {
            DrawGrid(surface, inputs_, state_, [] { return kExportsTime; });
            return DrawTrace(surface, inputs_, state_);
        });
        display_.resize(570, 765);
        display_.show();
        // The pixel positions in the tests hold only at one device pixel per logical pixel, and
        // the text sizes depend on the DPI. A fatal failure in SetUp keeps the test body from
        // running, so a wrong platform setting shows here and not as a puzzling pixel difference.
        ASSERT_EQ(display_.devicePixelRatioF(), 1.0);
        ASSERT_EQ(display_.logicalDpiY(), 96);
        display_.MakeMarker(kBackground, kMarker);
        display_.redraw();
    }

    std::string path(const std::string& name) const { return temp_.path() + "/" + name; }
    // Lists the top level of the folder alone, files and folders alike. Comparing the whole set
    // also catches a temporary file left beside the expected one.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(temp_.path())) names.insert(e.path().filename().string());
        return names;
    }
    // Binary mode keeps the "\r\n" line ends as they were written. A file that can't be opened
    // reads as an empty string, so a missing file fails a comparison of contents.
    static std::string readBytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs a whole save in one call: the presenter gets its answer first, savePicture() starts the
    // export, runAll() does the queued disk work, and runPending() then delivers what that work
    // posted back. The callback holds a reference to the local outcome, so both queues have to be
    // run before the return.
    ExportOutcome pictureAs(const std::string& name, int filterIndex = -1) {
        presenter_.paths.push_back(path(name));
        presenter_.filterIndex = filterIndex;
        ExportOutcome outcome;
        outcome.status = ExportOutcome::Status::Failed;  // until told
        savePicture(display_, state_.TraceTime, temp_.path(), presenter_, writer_,
                    [&outcome](const ExportOutcome& o) { outcome = o; });
        writer_.runAll();
        gui_.runPending();
        return outcome;
    }
    // Takes the same steps as pictureAs(), but with a record of the trace made at the time of the
    // call and no filter entry to choose from.
    ExportOutcome traceAs(const std::string& name) {
        presenter_.paths.push_back(path(name));
        ExportOutcome outcome;
        outcome.status = ExportOutcome::Status::Failed;
        saveTrace(shownTraceRecord(state_, inputs_.measure), LevelUnit::Dbm, temp_.path(), presenter_, writer_,
                  [&outcome](const ExportOutcome& o) { outcome = o; });
        writer_.runAll();
        gui_.runPending();
        return outcome;
    }

    TempFolder temp_;
    ManualDispatcher gui_;
    // The order of these members matters: writer_ is built on gui_ and display_ on state_, so each
    // has to follow the one it uses. Destruction runs backwards, and the display goes before the
    // state it was given.
    ManualDiskWriter writer_ {gui_};
    MeasurementState state_ = screenState();
    DrawInputs inputs_ = screenInputs();
    DisplayWindow display_ {state_};
    FilterChoosingPresenter presenter_;
};

// A polyline of the SVG drawing: its stroke colour (from the group around
// it) and its points.
struct SvgPolyline {
    QString stroke;
    std::vector<QPointF> points;
};

// Reads the drawing in one pass and keeps a stack of stroke colours, one entry for each open
// group, so that a polyline gets the colour of the innermost group around it. A stroke set on the
// polyline itself and any transform are not taken into account: the points are the numbers as
// written. viewBox may be null.
std::vector<SvgPolyline> svgPolylines(const QByteArray& svg, QString* viewBox) {
    std::vector<SvgPolyline> lines;
    // The empty entry at the bottom keeps back() valid for a polyline outside any group.
    std::vector<QString> strokes {QString()};
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // This has to come before the next line, which skips everything but start elements;
        // otherwise colours of closed groups would stay on the stack.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g")) strokes.pop_back();
        if (token != QXmlStreamReader::StartElement) continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("svg") && viewBox) *viewBox = attributes.value("viewBox").toString();
        if (xml.name() == QLatin1String("g")) {
            const QString stroke = attributes.value("stroke").toString();
            // A group without a stroke of its own pushes its parent's colour again, so that its
            // end tag always has an entry to pop.
            strokes.push_back(stroke.isEmpty() ? strokes.back() : stroke);
        }
        if (xml.name() != QLatin1String("polyline")) continue;
        SvgPolyline line {strokes.back(), {}};
        for (const QString& pair : attributes.value("points").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList xy = pair.split(QLatin1Char(','));
            // A pair that doesn't split into exactly two numbers is dropped. With decimal commas,
            // "50,5,200,0" would have four parts, and the missing point shows in the caller's
            // count.
            if (xy.size() == 2) line.points.emplace_back(xy[0].toDouble(), xy[1].toDouble());
        }
        lines.push_back(std::move(line));
    }
    // ASSERT_ needs a function returning void, so this is an EXPECT_. After a parse error the loop
    // ends and the polylines read so far are returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return lines;
}

int svgElementsNamed(const QByteArray& svg, const char* name) {
    int n = 0;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String(name)) ++n;
    return n;
}

TEST_F(ExportsTest, PngIsTheDisplayAtItsPixelSize) {
    // The sweep starts at 74.98 MHz with 0.02 MHz between points, so 80 MHz is point (80 - 74.98)
    // / 0.02 = 251, at x = 301.
    inputs_.markers[0] = {true, TypedNumber::typed("80.000"), 0};  // the marker picture over point 251
    display_.redraw();
    ASSERT_TRUE(display_.markerPicture(0)->isVisible());

    const ExportOutcome outcome = pictureAs("display.png");
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Saved);
    EXPECT_EQ(outcome.path, path("display.png"));
    EXPECT_TRUE(presenter_.messages.empty());
    ASSERT_EQ(presenter_.titles.size(), 1u);
    EXPECT_EQ(presenter_.titles[0], "Save Picture");
    // The suggested name comes from the sweep's time, not from the clock at saving: 56229 s after
    // midnight is 15 h 37 min 9 s.
    EXPECT_EQ(presenter_.startPaths[0], path("20011205_153709.png"));
    EXPECT_EQ(entries(), std::set<std::string> {"display.png"});

    QImageReader reader(QString::fromStdString(outcome.path));
    EXPECT_EQ(reader.format(), "png");
    // Both images are brought to the same format, because QImage's comparison should see pixels
    // and not a difference in how they are stored.
    const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(570, 765));
    // The graticule's background between grid lines, and the trace at
    // count 600 from point 50 to 230 (x 100..280), left of the marker.
    EXPECT_EQ(saved.pixel(320, 180), kExportsBackgroundPixel);
    // The strip is one pixel high and 181 wide (100 to 280 inclusive), so a count of 181 means an
    // unbroken line. The strip ten pixels higher must have none.
    EXPECT_EQ(countColor(saved, QRect(100, 250, 181, 1), kExportsTracePixel), 181);
    EXPECT_EQ(countColor(saved, QRect(100, 240, 181, 1), kExportsTracePixel), 0);
    // Lossless: every pixel as the snapshot takes it, marker picture included.
    EXPECT_EQ(saved, captureDisplay(display_).convertToFormat(QImage::Format_RGB32));
}

TEST_F(ExportsTest, SvgDrawsTheTraceAsAPolylineOfItsPoints) {
    CommaLocale comma;
    ASSERT_EQ(comma.error(), "");
    inputs_.markers[0] = {true, TypedNumber::typed("80.000"), 0};
    display_.redraw();
    // Taken before the export and compared at the end, since the export draws from the same state_
    // that holds the measurement.
    const TraceRecord before = shownTraceRecord(state_, inputs_.measure);

    const ExportOutcome outcome = pictureAs("display.svg");
    ASSERT_EQ(outcome.status, ExportOutcome::Status::Saved);
    const QByteArray svg = QByteArray::fromStdString(readBytes(path("display.svg")));
    QString viewBox;
    const std::vector<SvgPolyline> lines = svgPolylines(svg, &viewBox);
    // One drawing unit is one display pixel, so the points below can be checked against the
    // display's own coordinates.
    EXPECT_EQ(viewBox, "0 0 570 765");

    std::vector<const SvgPolyline*> traces;
    for (const SvgPolyline& line : lines)
        if (line.stroke.compare(QLatin1String("#00c800"), Qt::CaseInsensitive) == 0) traces.push_back(&line);
    ASSERT_EQ(traces.size(), 1u) << "one trace in the trace colour";
    const std::vector<QPointF>& points = traces[0]->points;
    // Points 0 to 498, so the last lies at x = 498 + 50 = 548.
    ASSERT_EQ(points.size(), 499u);
    EXPECT_NEAR(points.front().x(), 50, 0.01);
    EXPECT_NEAR(points.front().y(), 200, 0.01);
    EXPECT_NEAR(points[1].x(), 51, 0.01);
    EXPECT_NEAR(points[1].y(), 250, 0.01);
    EXPECT_NEAR(points.back().x(), 548, 0.01);
    EXPECT_NEAR(points.back().y(), 403, 0.01);
    // The texts stay texts; the one visible marker picture is an image.
    EXPECT_GT(svgElementsNamed(svg, "text"), 10);
    EXPECT_EQ(svgElementsNamed(svg, "image"), 1);
    // Drawing it again changed nothing of the measurement.
    EXPECT_EQ(state_.TraceTime, kExportsTime);
    EXPECT_EQ(shownTraceRecord(state_, inputs_.measure), before);
}

TEST_F(ExportsTest, FileTypeFollowsTheNameThenTheChosenFilter) {
    const struct {
        const char* chosen;
        int filterIndex;
        PictureTarget expected;
    } cases[] = {
        {"/p/a.png", -1, {"/p/a.png", PictureFormat::Png}}, {"/p/a.SVG", 0, {"/p/a.SVG", PictureFormat::Svg}},
        {"/p/a.Png", 1, {"/p/a.Png", PictureFormat::Png}},  {"/p/a", 1, {"/p/a.svg", PictureFormat::Svg}},
        {"/p/a", 0, {"/p/a.png", PictureFormat::Png}},      {"/p/a.jpg", -1, {"/p/a.jpg.png", PictureFormat::Png}},
    };
    // A known extension wins over the filter in any letter case: "a.Png" stays PNG with the SVG
    // entry chosen. Without an extension the entry decides. An unknown one such as ".jpg" is kept
    // as part of the name and ".png" is added.
    for (const auto& c : cases) EXPECT_EQ(pictureTarget(c.chosen, c.filterIndex), c.expected) << c.chosen;

    // Through the dialog: a name without extension and the SVG entry.
    const ExportOutcome outcome = pictureAs("drawing", 1);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Saved);
    EXPECT_EQ(entries(), std::set<std::string> {"drawing.svg"});
    // rfind with position 0 looks at the start alone, so this tests for a prefix.
    EXPECT_EQ(readBytes(path("drawing.svg")).rfind("<?xml", 0), 0u);
    ASSERT_EQ(presenter_.filters.size(), 1u);
    ASSERT_EQ(presenter_.filters[0].size(), 2u);
    EXPECT_EQ(presenter_.filters[0][0].second, "*.png");
    EXPECT_EQ(presenter_.filters[0][1].second, "*.svg");
}

TEST_F(ExportsTest, TraceIsWrittenAsCsvAndAnOldFileOnlyReplacedWhenAllowed) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the export looks for an old file.
    std::ofstream(path("trace.csv")) << "kept";
    presenter_.answers = {Presenter::Answer::No};
    EXPECT_EQ(traceAs("trace.csv").status, ExportOutcome::Status::Cancelled);
    ASSERT_EQ(presenter_.messages.size(), 1u);
    EXPECT_EQ(presenter_.messages[0].text, path("trace.csv") + " existed!\nReplace it?");
    EXPECT_EQ(presenter_.messages[0].buttons, Presenter::Buttons::YesNo);
    EXPECT_EQ(readBytes(path("trace.csv")), "kept");

    presenter_.answers = {Presenter::Answer::Yes};
    const ExportOutcome outcome = traceAs("trace.csv");
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Saved);
    const std::string csv = readBytes(path("trace.csv"));
    // Steps over the header line and its two end characters to the first data row.
    const std::size_t lineStart = csv.find("\r\n") + 2;
    EXPECT_EQ(csv.rfind("time,center_MHz,point0_MHz,step_MHz,rbw,ref_level_dBm,span,dBm_0,", 0), 0u);
    // Count 700 under -30 dBm: -30 - 323 x 0.078125 = -55.234375; count 600:
    // -63.046875; to 0.01 dB.
    EXPECT_EQ(csv.substr(lineStart, 74), "2001/12/05 15:37:09,80,74.98,0.02,220KHZ,-30,1MHZ/DIV,-55.23,-63.05,-63.05");
    EXPECT_EQ(entries(), std::set<std::string> {"trace.csv"});

    // A cancelled dialog writes nothing.
    presenter_.paths.clear();
    ExportOutcome cancelled;
    cancelled.status = ExportOutcome::Status::Failed;
    saveTrace(shownTraceRecord(state_, inputs_.measure), LevelUnit::Dbm, temp_.path(), presenter_, writer_,
              [&cancelled](const ExportOutcome& o) { cancelled = o; });
    // Neither queue has been run here: a cancelled dialog is reported from within saveTrace()
    // itself, with no disk work queued.
    EXPECT_EQ(cancelled.status, ExportOutcome::Status::Cancelled);
    EXPECT_EQ(writer_.queued(), 0u);
}

TEST_F(ExportsTest, FailedWritesAreReportedWithPathAndReasonAndLeaveNothing) {
    fs::create_directory(path("sub"));
    std::ofstream(path("plain")) << "a file, not a folder";
    const struct {
        bool picture;
        std::string name;
        std::string reason;
        const char* notSaved;
    } cases[] = {
        {false, "missing/trace.csv", "No such file or directory", "The trace was not saved."},
        {true, "missing/display.png", "No such file or directory", "The picture was not saved."},
        {true, "plain/display.svg", "Not a directory", "The picture was not saved."},
        {false, "sub", "Is a directory", "The trace was not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages add up across the cases, and the count below is meant for one case.
        presenter_.messages.clear();
        const ExportOutcome outcome = c.picture ? pictureAs(c.name) : traceAs(c.name);
        EXPECT_EQ(outcome.status, ExportOutcome::Status::Failed);
        EXPECT_EQ(outcome.error, path(c.name) + ": " + c.reason);
        ASSERT_EQ(presenter_.messages.size(), c.name == "sub" ? 2u : 1u);  // "sub" existed: asked first
        EXPECT_EQ(presenter_.messages.back().text, path(c.name) + ": " + c.reason + "\n" + c.notSaved);
        EXPECT_EQ(presenter_.messages.back().title, "Warning");
        EXPECT_EQ(presenter_.messages.back().buttons, Presenter::Buttons::Ok);
    }
    EXPECT_EQ(entries(), (std::set<std::string> {"plain", "sub"}));
    // entries() doesn't look into folders, so a file left inside "sub" would go unnoticed without
    // this check.
    EXPECT_TRUE(fs::is_empty(path("sub")));
}

}  // namespace
