// The display window frmCRT on Qt's offscreen platform: the picture and the
// marker sizes that follow the window size, redrawing onto the persistent
// picture, placing and painting the marker pictures, and dropping one.
#include "display_window.h"
#include "measurement_screen.h"
#include "screen_fixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace rva::panel;
using namespace rva::panel::testing;

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "panel_display_window_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QApplication* app_ = nullptr;
};

const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

QRgb toQRgb(Color c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

constexpr Color kFill = rgb(200, 100, 0);
constexpr Color kPatch = rgb(0, 90, 220);

int countColor(const QImage& image, QRect area, Color color) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == toQRgb(color);
    }
    return n;
}

// How many pixels of the rectangle are nearer to `ink` than to `paper`.
int countInk(const QImage& image, QRect area, Color ink, Color paper) {
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += distance(image.pixel(x, y), toQRgb(ink)) < distance(image.pixel(x, y), toQRgb(paper));
        }
    }
    return n;
}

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
    }

    // The colour of the picture at a display point.
    QRgb at(DisplayPoint p) const {
        const QPointF pixel = window_.toPixel(p);
        return window_.picture().pixel(int(std::floor(pixel.x())), int(std::floor(pixel.y())));
    }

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
    // 200 x 300 twips at the window's dots per inch, whatever the window size.
    const double pixelsPerTwipX = window_.logicalDpiX() / 1440.0;
    const double pixelsPerTwipY = window_.logicalDpiY() / 1440.0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QWidget* picture = window_.markerPicture(i);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->parentWidget(), &window_);
        EXPECT_EQ(picture->objectName(), QStringLiteral("picMKR(%1)").arg(i));
        EXPECT_EQ(picture->accessibleName(), QStringLiteral("Marker %1").arg(i + 1));
        EXPECT_FALSE(picture->isVisibleTo(&window_));
        EXPECT_NEAR(picture->width(), 200 * pixelsPerTwipX, 0.5);
        EXPECT_NEAR(picture->height(), 300 * pixelsPerTwipY, 0.5);
    }
    EXPECT_EQ(window_.markerPicture(-1), nullptr);
    EXPECT_EQ(window_.markerPicture(5), nullptr);
}

TEST_F(DisplayWindowTest, ResizeTakesTheMarkerSizeInDisplayUnitsAndRedraws) {
    const QSize marker = window_.markerPicture(0)->size();
    struct Case {
        QSize window;
    } cases[] = {{{500, 800}}, {{1000, 400}}, {{2000, 1600}}, {{333, 997}}, {{1000, 800}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.window.width()).arg(c.window.height()).toStdString());
        const int drawsBefore = draws_;
        window_.resize(c.window);
        EXPECT_EQ(draws_, drawsBefore + 1);
        EXPECT_EQ(window_.picture().size(), c.window * window_.devicePixelRatioF());
        // The picture keeps its pixels: its width is a fixed share of the
        // window width, which spans 570 display units.
        EXPECT_FLOAT_EQ(state_.MarkerHalfWidth, float(marker.width() * 570.0 / c.window.width() / 2));
        EXPECT_FLOAT_EQ(state_.MarkerHeight, float(marker.height() * 1530.0 / c.window.height()));
        // The resize cleared the picture before drawing (nothing drawn here).
        EXPECT_EQ(countColor(window_.picture(), window_.picture().rect(), kBase),
                  window_.picture().width() * window_.picture().height());
    }
    // Back at 1000 x 800: 200 twips in display units. Half the width: twice
    // the display units, height untouched.
    const float halfWidth = state_.MarkerHalfWidth;
    const float height = state_.MarkerHeight;
    EXPECT_NEAR(halfWidth, 200 * window_.logicalDpiX() / 1440.0 * 570 / 1000 / 2, 0.5 * 570 / 1000 / 2);
    window_.resize(500, 800);
    EXPECT_FLOAT_EQ(state_.MarkerHalfWidth, 2 * halfWidth);
    EXPECT_FLOAT_EQ(state_.MarkerHeight, height);
}

TEST_F(DisplayWindowTest, WhatIsDrawnStaysUntilCleared) {
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({0, 0}, {498, 1023}, kFill);
        return std::array<MarkerPicture, 5> {};
    };
    window_.redraw();
    EXPECT_EQ(at({249, 511}), toQRgb(kFill));
    EXPECT_EQ(at({-25, 1060}), toQRgb(kBase));
    EXPECT_EQ(at({250, -200}), toQRgb(kBase));

    // Without clearing, the earlier picture stays around the new patch.
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({100, 100}, {200, 200}, kPatch);
        return std::array<MarkerPicture, 5> {};
    };
    window_.redraw(false);
    EXPECT_EQ(at({150, 150}), toQRgb(kPatch));
    EXPECT_EQ(at({400, 800}), toQRgb(kFill));
    EXPECT_EQ(at({-25, 1060}), toQRgb(kBase));

    window_.redraw(true);
    EXPECT_EQ(at({150, 150}), toQRgb(kPatch));
    EXPECT_EQ(at({400, 800}), toQRgb(kBase));

    // Clearing uses the base colour set last, all over the picture.
    constexpr Color kNewBase = rgb(1, 2, 3);
    window_.setBaseColor(kNewBase);
    window_.clearSurface();
    const QImage& picture = window_.picture();
    EXPECT_EQ(countColor(picture, picture.rect(), kNewBase), picture.width() * picture.height());
}

TEST_F(DisplayWindowTest, PaintShowsThePicture) {
    draw_ = [](DrawSurface& surface) {
        surface.fillRect({0, 0}, {498, 1023}, kFill);
        return std::array<MarkerPicture, 5> {};
    };
    window_.redraw();
    const QImage shown = window_.grab().toImage();
    const QPointF inside = window_.toPixel({249, 511});
    const QPointF outside = window_.toPixel({-25, 1060});
    EXPECT_EQ(shown.pixel(inside.toPoint()), toQRgb(kFill));
    EXPECT_EQ(shown.pixel(outside.toPoint()), toQRgb(kBase));
}

TEST_F(DisplayWindowTest, RedrawShowsHidesAndPlacesTheMarkerPictures) {
    std::array<MarkerPicture, 5> places {};
    places[0] = {true, {100, 600}};
    places[2] = {true, {-50, 1100}};  // the top-left corner of the window
    places[3] = {true, {240, 99999 + 40.0}};  // a level off the scale: far above
    places[4] = {false, {300, 300}};
    draw_ = [&places](DrawSurface&) { return places; };
    window_.redraw();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QWidget* picture = window_.markerPicture(i);
        EXPECT_EQ(picture->isVisibleTo(&window_), places[std::size_t(i)].visible);
        if (!places[std::size_t(i)].visible) continue;
        const QPointF pixel = window_.toPixel(places[std::size_t(i)].topLeft);
        EXPECT_NEAR(picture->x(), pixel.x(), 0.5);
        EXPECT_NEAR(picture->y(), pixel.y(), 0.5);
    }
    EXPECT_EQ(window_.markerPicture(2)->pos(), QPoint(0, 0));
    EXPECT_LT(window_.markerPicture(3)->y(), -40000);

    places[0].visible = false;
    places[1] = {true, {498, 0}};
    window_.redraw(false);
    EXPECT_FALSE(window_.markerPicture(0)->isVisibleTo(&window_));
    EXPECT_TRUE(window_.markerPicture(1)->isVisibleTo(&window_));
}

// The real screen: marker 1 at 80 MHz stands over point 251 with the tip of
// its triangle on the trace, at any window size.
TEST_F(DisplayWindowTest, MarkerPictureStandsOverItsPointAtAnySize) {
    DrawInputs inputs = screenInputs();
    inputs.markers[0] = {true, "80.000", "NONE"};
    state_.DisplayTrace.fill(512);
    draw_ = [this, &inputs](DrawSurface& surface) {
        DrawGrid(surface, inputs, state_);
        return DrawTrace(surface, inputs, state_);
    };
    for (const QSize size : {QSize(1000, 800), QSize(500, 800), QSize(700, 1200)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        window_.resize(size);
        window_.redraw();
        const QWidget* picture = window_.markerPicture(0);
        ASSERT_TRUE(picture->isVisibleTo(&window_));
        const QPointF point = window_.toPixel({251, 512});
        EXPECT_NEAR(picture->x() + picture->width() / 2.0, point.x(), 1.0);
        EXPECT_NEAR(picture->y() + picture->height(), point.y(), 1.0);
    }
}

TEST_F(DisplayWindowTest, MakeMarkerPaintsNumberAndTriangle) {
    constexpr Color kMarkerBack = rgb(10, 20, 30);
    constexpr Color kMarkerLine = rgb(250, 40, 40);
    window_.MakeMarker(kMarkerBack, kMarkerLine);
    std::vector<QImage> images;
    for (int i = 0; i < 5; ++i) images.push_back(window_.markerPicture(i)->grab().toImage());

    const QImage& first = images[0];
    const int w = first.width();
    const int h = first.height();
    const double pxPerTwipX = window_.logicalDpiX() / 1440.0;
    const double pxPerTwipY = window_.logicalDpiY() / 1440.0;
    const int baseRow = int(std::floor(150 * pxPerTwipY));
    // Row by row below the upper edge down to the point at (89, 290) twips:
    // each slanted edge within a pixel of where it should run, and nothing
    // in between.
    auto checkSlantedEdges = [&](const QImage& image) {
        for (int row = baseRow + 1; (row + 0.5) / pxPerTwipY <= 290; ++row) {
            SCOPED_TRACE(row);
            const double down = ((row + 0.5) / pxPerTwipY - 150) / 140;  // 0 at the upper edge, 1 at the point
            const int left = int(std::floor(89 * down * pxPerTwipX));
            const int right = int(std::floor((180 - 91 * down) * pxPerTwipX));
            EXPECT_GT(countColor(image, QRect(left - 1, row, 3, 1).intersected(image.rect()), kMarkerLine), 0);
            EXPECT_GT(countColor(image, QRect(right - 1, row, 3, 1).intersected(image.rect()), kMarkerLine), 0);
            const QRect inside(left + 2, row, right - left - 3, 1);
            if (!inside.isEmpty()) {
                EXPECT_EQ(countColor(image, inside, kMarkerBack), inside.width());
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
        EXPECT_EQ(image.pixel(0, h - 1), toQRgb(kMarkerBack));
        EXPECT_EQ(image.pixel(w - 1, h - 1), toQRgb(kMarkerBack));
        EXPECT_EQ(image.pixel(0, 0), toQRgb(kMarkerBack));
        // The upper edge runs over 180 of the 200 twips.
        EXPECT_GE(countColor(image, QRect(0, baseRow, w, 1), kMarkerLine), int(180 * pxPerTwipX));
        checkSlantedEdges(image);
        // The number is written in the marker colour (its edges smoothed
        // into the background).
        EXPECT_GE(countInk(image, numberArea, kMarkerLine, kMarkerBack), 4);
        // Same triangle on every picture, a different number on each.
        EXPECT_EQ(image.copy(triangleArea), first.copy(triangleArea));
        for (int j = 0; j < i; ++j) EXPECT_NE(image.copy(numberArea), images[std::size_t(j)].copy(numberArea)) << j;
    }

    // Painting them again (white for the report) replaces the old colours.
    window_.MakeMarker(rgb(255, 255, 255), kMarkerLine);
    const QImage again = window_.markerPicture(0)->grab().toImage();
    EXPECT_EQ(again.pixel(0, h - 1), qRgb(255, 255, 255));
    EXPECT_EQ(countColor(again, again.rect(), kMarkerBack), 0);
}

// Mouse down on the picture at (6, 15) pixels: the grab offset in display
// units, kept under the mouse when the picture is dropped.
class DisplayWindowDropTest : public DisplayWindowTest {
protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        QObject::connect(&window_, &DisplayWindow::markerDropped,
                         [this](int index, double x) { drops_.push_back({index, x}); });
    }
    struct Drop {
        int index;
        double x;
    };
    std::vector<Drop> drops_;
    const QPointF grab_ {6, 15};
};

TEST_F(DisplayWindowDropTest, DropClampsXAndKeepsTheGrabOffset) {
    struct Case {
        double dropX;    // display x of the mouse
        double markerX;  // what the panel is told
    } cases[] = {
        {-30, 0},        // left of the graticule: point 0
        {-0.2, 0},
        {0, 0},
        {251.4, 251.4},  // inside: the display x itself, unrounded
        {498, 498},
        {510, 498},      // right of it: point 498
    };
    const double tolerance = 570.0 / window_.width();  // one pixel in display x
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropX);
        index = (index + 1) % 5;
        window_.grabMarker(index, grab_);
        const QPointF mouse = window_.toPixel({c.dropX, 300});
        drops_.clear();
        window_.dropMarker(index, mouse);
        ASSERT_EQ(drops_.size(), 1u);
        EXPECT_EQ(drops_[0].index, index);
        EXPECT_NEAR(drops_[0].x, c.markerX, tolerance);
        EXPECT_GE(drops_[0].x, 0);
        EXPECT_LE(drops_[0].x, 498);
        // The picture's corner keeps the grab offset from the clamped point.
        const QPointF corner = window_.toPixel({c.markerX, 300}) - grab_;
        EXPECT_NEAR(window_.markerPicture(index)->x(), corner.x(), 1.0);
        EXPECT_NEAR(window_.markerPicture(index)->y(), corner.y(), 1.0);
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
    const QPointF mouse = window_.toPixel({100, 500});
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
        EXPECT_NEAR(drops_[0].x, 100, 570.0 / window_.width());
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
    EXPECT_EQ(at({249, 511}), toQRgb(kBase));

    window_.setWindowState(Qt::WindowNoState);
    EXPECT_GT(draws_, drawsBefore);
    EXPECT_EQ(window_.picture().size(), QSize(600, 500) * window_.devicePixelRatioF());
    EXPECT_EQ(at({249, 511}), toQRgb(kFill));
}

}  // namespace
