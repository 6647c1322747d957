// QPainterSurface: the mapping of display coordinates onto a device, and a
// full redraw onto a 1000 x 800 image checked at a few pixels.
#include "qpainter_surface.h"

#include "measurement_screen.h"
#include "screen_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace rva::panel;
using namespace rvatest;

namespace {

// The fixture's colours as the image stores them.
constexpr QRgb kBackgroundPixel = qRgb(20, 20, 20);
constexpr QRgb kBasePixel = qRgb(40, 40, 80);
constexpr QRgb kGridPixel = qRgb(168, 172, 88);
constexpr QRgb kCurrentTracePixel = qRgb(0, 200, 0);
constexpr QRgb kTextPixel = qRgb(0, 255, 255);

class PainterSurfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "panel_display_qt_test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // How many pixels of the rectangle have exactly this colour.
    int countColor(QRect area, QRgb color) const {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) n += image_.pixel(x, y) == color;
        }
        return n;
    }

    static inline QGuiApplication* app_ = nullptr;
    QImage image_ {1000, 800, QImage::Format_RGB32};
};

TEST_F(PainterSurfaceTest, LogicalAreaStretchesOverTheDevice) {
    QPainter painter(&image_);
    const QPainterSurface screen(painter);
    struct Case {
        DisplayPoint p;
        QPointF device;
    } cases[] = {
        {{-50, 1100}, {0, 0}},
        {{520, -430}, {1000, 800}},
        {{235, 335}, {500, 400}},
        {{0, 0}, {87.71929824561404, 575.1633986928105}},  // 50 x 1000 / 570, 1100 x 800 / 1530
    };
    for (const auto& c : cases) {
        const QPointF d = screen.toDevice(c.p);
        EXPECT_NEAR(d.x(), c.device.x(), 1e-9) << c.p.x << ", " << c.p.y;
        EXPECT_NEAR(d.y(), c.device.y(), 1e-9) << c.p.x << ", " << c.p.y;
    }
    // A wider area, as a printed page has: 1 unit per pixel on this image.
    const QPainterSurface page(painter, true, LogicalArea {-100, 700, 1000, -800});
    EXPECT_TRUE(page.isPrinterPage());
    EXPECT_EQ(page.toDevice({0, 0}), QPointF(100, 700));
    EXPECT_EQ(page.toDevice({400, 300}), QPointF(500, 400));
}

TEST_F(PainterSurfaceTest, FullRedrawLandsOnTheRightPixels) {
    MeasurementState state = screenState();
    state.DisplayTrace.fill(700);
    DrawInputs inputs = screenInputs();
    {
        QPainter painter(&image_);
        QPainterSurface surface(painter);
        surface.clear(kBase);
        DrawGrid(surface, inputs, state, [] { return 37000.0; });
        DrawTrace(surface, inputs, state);
    }
    // A display point (X, Y) falls in pixel (X + 50) x 1000 / 570,
    // (1100 - Y) x 800 / 1530, both cut to whole pixels.
    // (25, 64): 131.58, 541.70.
    EXPECT_EQ(image_.pixel(131, 541), kBackgroundPixel) << "inside the graticule, off the lines";
    // (250, 1090): 526.32, 5.23.
    EXPECT_EQ(image_.pixel(526, 5), kBasePixel) << "banner strip";

    // The grid line x = 250 at count 300 (526.32, 418.30), give or take the
    // pixel rounding; none at x = 240 (508.77).
    EXPECT_GT(countColor(QRect(525, 418, 3, 1), kGridPixel), 0);
    EXPECT_EQ(image_.pixel(508, 418), kBackgroundPixel);

    // The flat trace at count 700 around point 125 (307.02, 209.15), and not
    // at count 600 (y 261.44).
    EXPECT_GT(countColor(QRect(307, 208, 1, 3), kCurrentTracePixel), 0);
    EXPECT_EQ(countColor(QRect(307, 260, 1, 3), kCurrentTracePixel), 0);

    // Text hangs below and to the right of its position: ink of "CF = ..."
    // below (230, -3), pixel (491.23, 576.73), none in the strip just above it.
    EXPECT_GT(countColor(QRect(492, 577, 100, 12), kTextPixel), 10);
    EXPECT_EQ(countColor(QRect(492, 562, 100, 12), kTextPixel), 0);
}

}  // namespace
