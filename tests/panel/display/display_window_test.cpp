// The display window frmCRT on Qt's offscreen platform: the picture and the
// marker sizes that follow the window size, redrawing onto the persistent
// picture, placing and painting the marker pictures, and dropping one.
#include "display_window.h"

#include "accessibility_events.h"
#include "drawing_list.h"
#include "image_pixels.h"
#include "measurement_screen.h"
#include "qpainter_surface.h"
#include "recording_surface.h"
#include "screen_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace rva::panel;
using namespace rvatest;

namespace {

// Each colour the window is given, and the pixel it makes on a picture.
constexpr Color kFill = rgb(200, 100, 0);
constexpr QRgb kFillPixel = qRgb(200, 100, 0);
constexpr Color kPatch = rgb(0, 90, 220);
constexpr QRgb kPatchPixel = qRgb(0, 90, 220);
constexpr QRgb kWindowBasePixel = qRgb(40, 40, 80);  // the fixture's kBase

// How many pixels of the rectangle are nearer to `ink` than to `paper`.
int countInk(const QImage& image, QRect area, QRgb ink, QRgb paper) {
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += distance(image.pixel(x, y), ink) < distance(image.pixel(x, y), paper);
        }
    }
    return n;
}

// The window's literals take Qt's offscreen platform as it is: 96 dots per
// inch and a device pixel ratio of 1, so a twip (1/1440 inch) is 1/15 pixel
// and the picture has the window's size in pixels. A display point (X, Y)
// lands on pixel ((X + 50) x W / 570, (1100 - Y) x H / 1530) of a W x H
// picture.

class DisplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.setBaseColor(kBase);
        window_.setDrawScreen([this](DrawSurface& surface) {
            ++draws_;
            return draw_(surface);
        });
        window_.resize(1000, 800);
        window_.show();
        ASSERT_EQ(window_.logicalDpiX(), 96);
        ASSERT_EQ(window_.logicalDpiY(), 96);
        ASSERT_EQ(window_.devicePixelRatioF(), 1.0);
        ASSERT_EQ(window_.size(), QSize(1000, 800));
    }

    // The colour of the picture at a pixel.
    QRgb at(int x, int y) const { return window_.picture().pixel(x, y); }

    MeasurementState state_ = screenState();
    DisplayWindow window_ {state_};
    int draws_ = 0;
    std::function<std::array<MarkerPicture, 5>(DrawSurface&)> draw_ = [](DrawSurface&) {
        return std::array<MarkerPicture, 5> {};
    };
};

TEST_F(DisplayWindowTest, NamesAndFixedMarkerPictures) {
    EXPECT_EQ(window_.objectName(), "frmCRT");
    EXPECT_EQ(window_.accessibleName(), "Display");
    EXPECT_EQ(window_.windowTitle(), "Display");
    // 200 x 300 twips at 96 dpi, whatever the window size: 13.33 rounded to
    // 13 by 20 pixels.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QWidget* picture = window_.markerPicture(i);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->parentWidget(), &window_);
        EXPECT_EQ(picture->objectName(), QStringLiteral("picMKR(%1)").arg(i));
        EXPECT_EQ(picture->accessibleName(), QStringLiteral("Marker %1").arg(i + 1));
        EXPECT_FALSE(picture->isVisibleTo(&window_));
        EXPECT_EQ(picture->size(), QSize(13, 20));
    }
    EXPECT_EQ(window_.markerPicture(-1), nullptr);
    EXPECT_EQ(window_.markerPicture(5), nullptr);
}

// The picture has no text a screen reader could take: the window is named,
// and described by what its annotations say. The time stamp moves on with
// every second of acquisition; only a change of what the screen says is
// announced.
TEST_F(DisplayWindowTest, TheDescriptionSaysWhatTheScreenShowsAndOnlyItsChangesAreAnnounced) {
    rvatest::AccessibilityEvents events;
    constexpr double kDec1st2026 = 46357.354166666664;  // 08:30:00
    double now = kDec1st2026;
    DrawInputs inputs = screenInputs();
    draw_ = [&](DrawSurface& surface) {
        DrawGrid(surface, inputs, state_, [&] { return now; });
        return DrawTrace(surface, inputs, state_);
    };
    EXPECT_EQ(rvatest::accessibleName(&window_), "Display");

    const QString settings = QStringLiteral(
        "REF LVL = -30 dBm; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  84.940MHz");
    struct Step {
        const char* what;
        std::function<void()> change;
        QString description;
        bool announced;
    };
    const std::vector<Step> steps {
        {"first drawing", [] {}, settings + "; Dec. 01 / 2026  08:30:00", true},
        {"the same screen a minute later", [&] { now += 60.0 / 86400; }, settings + "; Dec. 01 / 2026  08:31:00",
         false},
        {"the analyzer falls silent", [&] { inputs.traceLive = false; },
         "TRACE NOT LIVE; " + settings + "; Dec. 01 / 2026  08:31:00", true},
        {"another centre", [&] { inputs.measure.center = CenterSetting::typed("81.000"); },
         QStringLiteral("TRACE NOT LIVE; REF LVL = -30 dBm; CF = 81.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; "
                        "Start:  75.980MHz; Stop:  85.940MHz; Dec. 01 / 2026  08:31:00"),
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        events.clear();
        step.change();
        window_.redraw();
        EXPECT_EQ(window_.screenDescription(), step.description);
        EXPECT_EQ(rvatest::accessibleDescription(&window_), step.description);
        if (!rvatest::AccessibilityEvents::available()) continue;
        const QStringList heard = events.descriptionsHeard(&window_, QAccessible::DescriptionChanged);
        EXPECT_EQ(heard, step.announced ? QStringList {step.description} : QStringList {});
    }
}

TEST_F(DisplayWindowTest, ResizeTakesTheMarkerSizeInDisplayUnitsAndRedraws) {
    // The picture keeps its 13 x 20 pixels: half its width is 13 x 570 / W / 2
    // display units, its height 20 x 1530 / H.
    struct Case {
        QSize window;
        float halfWidth, height;
    } cases[] = {
        {{500, 800}, 7.41f, 38.25f},      {{1000, 400}, 3.705f, 76.5f},
        {{2000, 1600}, 1.8525f, 19.125f}, {{333, 997}, 11.126126f, 30.692076f},  // 3705 / 333, 30600 / 997
        {{1000, 800}, 3.705f, 38.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.window.width()).arg(c.window.height()).toStdString());
        const int drawsBefore = draws_;
        window_.resize(c.window);
        EXPECT_EQ(draws_, drawsBefore + 1);
        EXPECT_EQ(window_.picture().size(), c.window);
        EXPECT_FLOAT_EQ(state_.MarkerHalfWidth, c.halfWidth);
        EXPECT_FLOAT_EQ(state_.MarkerHeight, c.height);
        // The resize cleared the picture before drawing (nothing drawn here).
        EXPECT_EQ(countColor(window_.picture(), window_.picture().rect(), kWindowBasePixel),
                  window_.picture().width() * window_.picture().height());
    }
}

TEST_F(DisplayWindowTest, WhatIsDrawnStaysUntilCleared) {
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({0, 0}, {498, 1023}, kFill);
        return std::array<MarkerPicture, 5> {};
    };
    window_.redraw();
    // On the 1000 x 800 picture: (249, 511) is pixel (524.56, 307.97),
    // (-25, 1060) is (43.86, 20.92), (250, -200) is (526.32, 679.74).
    EXPECT_EQ(at(524, 307), kFillPixel);
    EXPECT_EQ(at(43, 20), kWindowBasePixel);
    EXPECT_EQ(at(526, 679), kWindowBasePixel);

    // Without clearing, the earlier picture stays around the new patch.
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({100, 100}, {200, 200}, kPatch);
        return std::array<MarkerPicture, 5> {};
    };
    window_.redraw(false);
    // (150, 150) is pixel (350.88, 496.73), (400, 800) is (789.47, 156.86).
    EXPECT_EQ(at(350, 496), kPatchPixel);
    EXPECT_EQ(at(789, 156), kFillPixel);
    EXPECT_EQ(at(43, 20), kWindowBasePixel);

    window_.redraw(true);
    EXPECT_EQ(at(350, 496), kPatchPixel);
    EXPECT_EQ(at(789, 156), kWindowBasePixel);

    // Clearing uses the base colour set last, all over the picture.
    window_.setBaseColor(rgb(1, 2, 3));
    window_.clearSurface();
    const QImage& picture = window_.picture();
    EXPECT_EQ(countColor(picture, picture.rect(), qRgb(1, 2, 3)), picture.width() * picture.height());
}

TEST_F(DisplayWindowTest, PaintShowsThePicture) {
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({0, 0}, {498, 1023}, kFill);
        return std::array<MarkerPicture, 5> {};
    };
    window_.redraw();
    const QImage shown = window_.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(1000, 800));
    // (249, 511) at pixel (524.56, 307.97), rounded; (-25, 1060) at (43.86, 20.92).
    EXPECT_EQ(shown.pixel(525, 308), kFillPixel);
    EXPECT_EQ(shown.pixel(44, 21), kWindowBasePixel);
}

TEST_F(DisplayWindowTest, RedrawShowsHidesAndPlacesTheMarkerPictures) {
    std::array<MarkerPicture, 5> places {};
    places[0] = {true, {100, 600}};
    places[2] = {true, {-50, 1100}};          // the top-left corner of the window
    places[3] = {true, {240, 99999 + 40.0}};  // a level off the scale: far above
    places[4] = {false, {300, 300}};
    draw_ = [&places](DrawSurface&) { return places; };
    window_.redraw();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window_.markerPicture(i)->isVisibleTo(&window_), places[std::size_t(i)].visible);
    }
    // Rounded to the nearest pixel: (100, 600) at (263.16, 261.44); (240,
    // 100039) at (508.77, -51732.81).
    EXPECT_EQ(window_.markerPicture(0)->pos(), QPoint(263, 261));
    EXPECT_EQ(window_.markerPicture(2)->pos(), QPoint(0, 0));
    EXPECT_EQ(window_.markerPicture(3)->pos(), QPoint(509, -51733));

    places[0].visible = false;
    places[1] = {true, {498, 0}};
    window_.redraw(false);
    EXPECT_FALSE(window_.markerPicture(0)->isVisibleTo(&window_));
    EXPECT_TRUE(window_.markerPicture(1)->isVisibleTo(&window_));
    EXPECT_EQ(window_.markerPicture(1)->pos(), QPoint(961, 575));  // (961.40, 575.16)
}

// The real screen: marker 1 at 80 MHz stands over point 251 with the tip of
// its triangle on the trace, at any window size.
TEST_F(DisplayWindowTest, MarkerPictureStandsOverItsPointAtAnySize) {
    DrawInputs inputs = screenInputs();
    inputs.markers[0] = {true, TypedNumber::typed("80.000"), 0};
    state_.DisplayTrace.fill(512);
    draw_ = [this, &inputs](DrawSurface& surface) {
        DrawGrid(surface, inputs, state_);
        return DrawTrace(surface, inputs, state_);
    };
    // The pixel of display point (251, 512): 301 x W / 570, 588 x H / 1530.
    struct Case {
        QSize size;
        QPointF point;
    } cases[] = {
        {{1000, 800}, {528.07, 307.45}},
        {{500, 800}, {264.04, 307.45}},
        {{700, 1200}, {369.65, 461.18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()).toStdString());
        window_.resize(c.size);
        window_.redraw();
        const QWidget* picture = window_.markerPicture(0);
        ASSERT_TRUE(picture->isVisibleTo(&window_));
        EXPECT_NEAR(picture->x() + picture->width() / 2.0, c.point.x(), 1.0);
        EXPECT_NEAR(picture->y() + picture->height(), c.point.y(), 1.0);
    }
}

TEST_F(DisplayWindowTest, MakeMarkerPaintsNumberAndTriangle) {
    constexpr Color kMarkerBack = rgb(10, 20, 30);
    constexpr QRgb kMarkerBackPixel = qRgb(10, 20, 30);
    constexpr Color kMarkerLine = rgb(250, 40, 40);
    constexpr QRgb kMarkerLinePixel = qRgb(250, 40, 40);
    window_.MakeMarker(kMarkerBack, kMarkerLine);
    std::vector<QImage> images;
    for (int i = 0; i < 5; ++i) images.push_back(window_.markerPicture(i)->grab().toImage());

    // 200 x 300 twips at 96 dpi, 15 twips a pixel.
    const QImage& first = images[0];
    ASSERT_EQ(first.size(), QSize(13, 20));
    const int w = 13;
    const int h = 20;
    // The triangle's upper edge at 150 twips: pixel row 10.
    const int baseRow = 10;
    // Row by row below the upper edge down to the point at (89, 290) twips:
    // each slanted edge within a pixel of where it should run, and nothing
    // in between. Row r's middle lies d = ((r + 0.5) x 15 - 150) / 140 of
    // the way down to the point (row 18: 277.5 twips; row 19 would be past
    // 290); the left edge at 89 x d / 15 pixels, the right one at
    // (180 - 91 x d) / 15, cut to whole pixels. Row 11: d = 0.1607, edges
    // at 0.95 and 11.03; row 18: d = 0.9107, edges at 5.40 and 6.48.
    struct EdgeRow {
        int row, left, right;
    };
    const EdgeRow edges[] = {
        {11, 0, 11}, {12, 1, 10}, {13, 2, 9}, {14, 2, 9}, {15, 3, 8}, {16, 4, 7}, {17, 4, 7}, {18, 5, 6},
    };
    auto checkSlantedEdges = [&](const QImage& image) {
        for (const EdgeRow& e : edges) {
            SCOPED_TRACE(e.row);
            EXPECT_GT(countColor(image, QRect(e.left - 1, e.row, 3, 1).intersected(image.rect()), kMarkerLinePixel), 0);
            EXPECT_GT(countColor(image, QRect(e.right - 1, e.row, 3, 1).intersected(image.rect()), kMarkerLinePixel),
                      0);
            const QRect inside(e.left + 2, e.row, e.right - e.left - 3, 1);
            if (!inside.isEmpty()) {
                EXPECT_EQ(countColor(image, inside, kMarkerBackPixel), inside.width());
            }
        }
    };
    // Split at the triangle's upper edge: the number above, the triangle below.
    const QRect numberArea(0, 0, w, baseRow);
    const QRect triangleArea(0, baseRow, w, h - baseRow);

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QImage& image = images[std::size_t(i)];
        ASSERT_EQ(image.size(), first.size());
        // Corners beside the triangle's point keep the background.
        EXPECT_EQ(image.pixel(0, h - 1), kMarkerBackPixel);
        EXPECT_EQ(image.pixel(w - 1, h - 1), kMarkerBackPixel);
        EXPECT_EQ(image.pixel(0, 0), kMarkerBackPixel);
        // The upper edge runs over 180 of the 200 twips: 12 pixels.
        EXPECT_GE(countColor(image, QRect(0, baseRow, w, 1), kMarkerLinePixel), 12);
        checkSlantedEdges(image);
        // The number is written in the marker colour (its edges smoothed
        // into the background).
        EXPECT_GE(countInk(image, numberArea, kMarkerLinePixel, kMarkerBackPixel), 4);
        // Same triangle on every picture, a different number on each.
        EXPECT_EQ(image.copy(triangleArea), first.copy(triangleArea));
        for (int j = 0; j < i; ++j) EXPECT_NE(image.copy(numberArea), images[std::size_t(j)].copy(numberArea)) << j;
    }

    // Painting them again (white for the report) replaces the old colours.
    window_.MakeMarker(rgb(255, 255, 255), kMarkerLine);
    const QImage again = window_.markerPicture(0)->grab().toImage();
    EXPECT_EQ(again.pixel(0, h - 1), qRgb(255, 255, 255));
    EXPECT_EQ(countColor(again, again.rect(), kMarkerBackPixel), 0);
}

// Mouse down on the picture at (6, 15) pixels: the grab offset in display
// units, kept under the mouse when the picture is dropped.
class DisplayWindowDropTest : public DisplayWindowTest {
protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        QObject::connect(&window_, &DisplayWindow::markerDropped, [this](int index, double x) {
            drops_.push_back({index, x});
        });
    }
    struct Drop {
        int index;
        double x;
    };
    std::vector<Drop> drops_;
    const QPointF grab_ {6, 15};
};

TEST_F(DisplayWindowDropTest, DropClampsXAndKeepsTheGrabOffset) {
    // The mouse at display y = 300, pixel y (1100 - 300) x 800 / 1530 =
    // 418.30, and display x X at pixel x (X + 50) x 1000 / 570. The picture's
    // corner keeps the grab offset from the clamped point: 6 pixels left of
    // it and 15 above (y 403.30).
    struct Case {
        double dropX;    // display x of the mouse
        double mouseX;   // its pixel
        double markerX;  // what the panel is told
        double cornerX;  // pixel x of the picture's corner
    } cases[] = {
        {-30, 35.0877, 0, 81.72},  // left of the graticule: point 0
        {-0.2, 87.3684, 0, 81.72},        {0, 87.7193, 0, 81.72},
        {251.4, 528.7719, 251.4, 522.77},                                // inside: the display x itself, unrounded
        {498, 961.4035, 498, 955.40},     {510, 982.4561, 498, 955.40},  // right of it: point 498
    };
    const double tolerance = 0.57;  // one pixel in display x: 570 / 1000
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropX);
        index = (index + 1) % 5;
        window_.grabMarker(index, grab_);
        drops_.clear();
        window_.dropMarker(index, {c.mouseX, 418.3007});
        ASSERT_EQ(drops_.size(), 1u);
        EXPECT_EQ(drops_[0].index, index);
        EXPECT_NEAR(drops_[0].x, c.markerX, tolerance);
        EXPECT_GE(drops_[0].x, 0);
        EXPECT_LE(drops_[0].x, 498);
        EXPECT_NEAR(window_.markerPicture(index)->x(), c.cornerX, 1.0);
        EXPECT_NEAR(window_.markerPicture(index)->y(), 403.30, 1.0);
    }
}

TEST_F(DisplayWindowDropTest, NotANumberDropsAtZeroAndBadIndexDoesNothing) {
    window_.grabMarker(2, grab_);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    window_.dropMarker(2, {nan, 400});
    ASSERT_EQ(drops_.size(), 1u);
    EXPECT_EQ(drops_[0].x, 0);

    const QPoint before = window_.markerPicture(0)->pos();
    window_.dropMarker(5, {500, 400});
    window_.dropMarker(-1, {500, 400});
    EXPECT_EQ(drops_.size(), 1u);
    EXPECT_EQ(window_.markerPicture(0)->pos(), before);
}

TEST_F(DisplayWindowDropTest, DropEventTakesOnlyMarkerDrags) {
    auto mimeOf = [](const char* type, QByteArray payload) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QString::fromLatin1(type), payload);
        return mime;
    };
    const QPointF mouse {263.1579, 313.7255};  // display point (100, 500)
    struct Case {
        const char* type;
        QByteArray payload;
        bool accepted;
    } cases[] = {
        {DisplayWindow::kMarkerMimeType, "3", true},
        {DisplayWindow::kMarkerMimeType, "0", true},
        {DisplayWindow::kMarkerMimeType, "5", false},
        {DisplayWindow::kMarkerMimeType, "x", false},
        {"text/plain", "3", false},
    };
    window_.grabMarker(3, grab_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + std::string(" ") + c.payload.toStdString());
        const auto mime = mimeOf(c.type, c.payload);
        QDragEnterEvent enter(mouse.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);

        drops_.clear();
        QDropEvent drop(mouse, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window_, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        ASSERT_EQ(drops_.size(), c.accepted ? 1u : 0u);
        if (!c.accepted) continue;
        EXPECT_EQ(drops_[0].index, c.payload.toInt());
        EXPECT_NEAR(drops_[0].x, 100, 0.57);  // within a pixel
    }
}

TEST_F(DisplayWindowTest, MinimisedWindowDoesNotDraw) {
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({0, 0}, {498, 1023}, kFill);
        return std::array<MarkerPicture, 5> {};
    };
    window_.setWindowState(Qt::WindowMinimized);
    if (!window_.isMinimized()) GTEST_SKIP() << "this platform does not minimise windows";
    const int drawsBefore = draws_;
    window_.redraw();
    window_.resize(600, 500);
    EXPECT_EQ(draws_, drawsBefore);
    EXPECT_EQ(countColor(window_.picture(), window_.picture().rect(), kFillPixel), 0);

    window_.setWindowState(Qt::WindowNoState);
    EXPECT_GT(draws_, drawsBefore);
    EXPECT_EQ(window_.picture().size(), QSize(600, 500));
    // (249, 511) on 600 x 500: pixel (314.74, 192.48).
    EXPECT_EQ(at(314, 192), kFillPixel);
}

// With the screen's inputs the window draws the measurement screen itself,
// over its kept layer of DrawGrid: each sweep's picture, its vector copy and
// its description are those of the full redraw; a redraw that does not
// clear still draws everything over what the picture holds.
TEST_F(DisplayWindowTest, LayeredRedrawShowsWhatAFullRedrawShows) {
    double now = kDec1st2026;
    DrawInputs inputs = screenInputs();
    inputs.markers[0] = {true, TypedNumber::typed("78.000"), 0};
    inputs.markers[1] = {true, TypedNumber::typed("81.5"), 1};
    inputs.limits[0] = {
        .checked = true, .selection = "mask", .points = {{70, -60}, {80, -40}, {90, -60}}, .color = kLimit1Color};
    state_.TraceRunning = true;
    window_.setScreenInputs([&] { return inputs; }, [&] { return now; });

    // The picture a full redraw makes over `under`, and its calls.
    auto fullRedraw = [&](QImage under, bool clearFirst, DrawingList& calls) {
        MeasurementState state = state_;
        QPainter painter(&under);
        QPainterSurface surface(painter);
        if (clearFirst) {
            surface.clear(kBase);
            calls.clear(kBase);
        }
        DrawGrid(surface, inputs, state, [&] { return now; });
        DrawTrace(surface, inputs, state);
        DrawGrid(calls, inputs, state, [&] { return now; });
        DrawTrace(calls, inputs, state);
        painter.end();
        return under;
    };
    auto callsOf = [](auto draw) {
        RecordingSurface recorded;
        draw(recorded);
        std::vector<std::string> calls;
        for (const RecordedCall& c : recorded.calls()) {
            std::string call = std::to_string(int(c.kind)) + " " + std::to_string(c.color) + " " + c.text;
            for (const DisplayPoint& p : c.points) call += " " + std::to_string(p.x) + "," + std::to_string(p.y);
            calls.push_back(call);
        }
        return calls;
    };

    const int layerDrawsBefore = window_.gridLayerDraws();
    for (int sweep = 0; sweep < 4; ++sweep) {
        SCOPED_TRACE(sweep);
        for (int n = 0; n < kTracePoints; ++n) state_.DisplayTrace[std::size_t(n)] = std::int16_t(200 + 40 * sweep + n);
        // The last along the top of the graticule: both markers read the
        // reference level.
        if (sweep == 3) state_.DisplayTrace.fill(1023);
        now += 1.0 / 86400;
        DrawingList expectedCalls;
        const QImage expected = fullRedraw(window_.picture(), true, expectedCalls);
        window_.redraw(true);
        EXPECT_TRUE(window_.picture() == expected);
        EXPECT_EQ(callsOf([&](DrawSurface& s) { window_.replayDrawing(s); }),
                  callsOf([&](DrawSurface& s) { expectedCalls.replay(s); }));
    }
    EXPECT_EQ(window_.gridLayerDraws() - layerDrawsBefore, 1);
    EXPECT_EQ(window_.screenDescription(),
              "REF LVL = -30 dBm; CF = 80.000MHZ; SPAN = 1MHZ/DIV; RBW = 220KHZ; Start:  74.980MHz; Stop:  "
              "84.940MHz; Marker 1: 78 MHz, -30.0 dBm; Marker 2: 81.5 MHz, -30.0 dBm, delta to marker 1: 3.500 MHz "
              "0.0 dB; Dec. 01 / 2026  08:30:04");

    // Drawn over the picture as it is: the level scale's margins keep
    // what they held.
    inputs.measure.refLevel = RefLevelSetting::fromText("-20");
    DrawingList ignored;
    const QImage over = fullRedraw(window_.picture(), false, ignored);
    window_.redraw(false);
    EXPECT_TRUE(window_.picture() == over);

    // And the next sweep that clears shows the full redraw again.
    now += 1.0 / 86400;
    const QImage expected = fullRedraw(window_.picture(), true, ignored);
    window_.redraw(true);
    EXPECT_TRUE(window_.picture() == expected);
    EXPECT_EQ(window_.gridLayerDraws() - layerDrawsBefore, 2);
}

// Sweep after sweep the window repaints only the area of the picture that
// changed: what it shows (its backing store, as the screen shows it) stays
// the picture, pixel for pixel, and the picture stays the full redraw's.
TEST_F(DisplayWindowTest, PartialRepaintsShowTheWholePicture) {
    double now = kDec1st2026;
    DrawInputs inputs = screenInputs();
    state_.TraceRunning = true;
    window_.setScreenInputs([&] { return inputs; }, [&] { return now; });
    auto shown = [&] {
        QCoreApplication::processEvents();
        return window_.screen()->grabWindow(window_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto fullRedraw = [&] {
        QImage full(window_.picture().size(), window_.picture().format());
        full.setDotsPerMeterX(window_.picture().dotsPerMeterX());
        full.setDotsPerMeterY(window_.picture().dotsPerMeterY());
        MeasurementState state = state_;
        QPainter painter(&full);
        QPainterSurface surface(painter);
        surface.clear(kBase);
        DrawGrid(surface, inputs, state, [&] { return now; });
        DrawTrace(surface, inputs, state);
        return full;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps {
        {"first sweep", [] {}},
        {"the trace climbs", [&] { state_.DisplayTrace.fill(900); }},
        {"a ramp, same second",
         [&] {
             for (int n = 0; n < kTracePoints; ++n) state_.DisplayTrace[std::size_t(n)] = std::int16_t(2 * n);
         }},
        {"the next second", [&] { now += 1.0 / 86400; }},
        {"a wave, half a second on",
         [&] {
             now += 0.5 / 86400;
             for (int n = 0; n < kTracePoints; ++n)
                 state_.DisplayTrace[std::size_t(n)] = std::int16_t(500 + 400 * std::sin(n / 17.0));
         }},
        {"along the top", [&] { state_.DisplayTrace.fill(1023); }},
        {"along the bottom, the next second",
         [&] {
             now += 0.5 / 86400;
             state_.DisplayTrace.fill(0);
         }},
        {"drawn over without clearing", [&] { window_.redraw(false); }},
        {"the trace is not live", [&] { inputs.traceLive = false; }},
        {"a new size", [&] { window_.resize(700, 500); }},
        {"a sweep at the new size", [&] { state_.DisplayTrace.fill(700); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        window_.redraw(true);
        EXPECT_TRUE(window_.picture() == fullRedraw());
        const QImage screen = shown();
        ASSERT_EQ(screen.size(), window_.picture().size());
        int differ = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) differ += screen.pixel(x, y) != window_.picture().pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
