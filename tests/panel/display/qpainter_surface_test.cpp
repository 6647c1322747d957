// QPainterSurface: the mapping of display coordinates onto a device, and a
// full redraw onto a 1000 x 800 image checked at a few pixels.
#include "measurement_screen.h"
#include "qpainter_surface.h"
#include "screen_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace rva::panel;
using namespace rva::panel::testing;

namespace {

QRgb toQRgb(Color c) { return qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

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

    // The pixel of a display point on the image.
    QPoint pixelOf(DisplayPoint p) const {
        QPainter painter(const_cast<QImage*>(&image_));
        const QPointF d = QPainterSurface(painter).toDevice(p);
        return {int(std::floor(d.x())), int(std::floor(d.y()))};
    }
    // How many pixels of the rectangle have exactly this colour.
    int countColor(QRect area, Color color) const {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) n += image_.pixel(x, y) == toQRgb(color);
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
        {{0, 0}, {50 * 1000 / 570.0, 1100 * 800 / 1530.0}},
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
    EXPECT_EQ(image_.pixel(pixelOf({25, 64})), toQRgb(kBackground)) << "inside the graticule, off the lines";
    EXPECT_EQ(image_.pixel(pixelOf({250, 1090})), toQRgb(kBase)) << "banner strip";

    // The grid line x = 250 at count 300, give or take the pixel rounding.
    const QPoint grid = pixelOf({250, 300});
    EXPECT_GT(countColor(QRect(grid.x() - 1, grid.y(), 3, 1), kGrid), 0);
    EXPECT_EQ(image_.pixel(pixelOf({240, 300})), toQRgb(kBackground));

    // The flat trace at count 700 around point 125, and not at count 600.
    const QPoint trace = pixelOf({125, 700});
    EXPECT_GT(countColor(QRect(trace.x(), trace.y() - 1, 1, 3), kCurrentTrace), 0);
    EXPECT_EQ(countColor(QRect(trace.x(), pixelOf({125, 600}).y() - 1, 1, 3), kCurrentTrace), 0);

    // Text hangs below and to the right of its position: ink of "CF = ..."
    // below (230, -3), none in the strip just above it.
    const QPoint cf = pixelOf({230, -3});
    EXPECT_GT(countColor(QRect(cf.x() + 1, cf.y() + 1, 100, 12), kText), 10);
    EXPECT_EQ(countColor(QRect(cf.x() + 1, cf.y() - 14, 100, 12), kText), 0);
}

}  // namespace
