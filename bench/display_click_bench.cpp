// A click on the display against the simulator paced at the real line
// rate, the display at 1000 x 800 pixels: the time from the mouse button
// going down on the graticule to the new text in the marker box txtMKR(0)
// (the marker placed and the display redrawn), while acquiring and while
// stopped; to the end of the click's handling (the marker placed and the
// picture redrawn); and, while acquiring, to the next repaint of the
// display.
//
//   display_click_bench [clicks]      clicks per state (200)
#include "display_window.h"
#include "event_loop_probe.h"
#include "live_panel.h"
#include "sim_process.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using rva::bench::Clock;
using rva::bench::msSince;
using rva::bench::runEventLoop;

// Repaints of a widget, counted.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Figures {
    double median = 0, p95 = 0, worst = 0;
};

Figures figures(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int clicks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    QApplication app(argc, argv);
    rva::bench::LivePanel live;
    using namespace rva::panel;
    ControlPanel& panel = live.panel;
    DisplayWindow& display = live.display;
    QCoreApplication::processEvents();
    panel.load();
    panel.activate();
    panel.skipSaving();
    auto* marker = panel.findChild<QLineEdit*>(QStringLiteral("txtMKR(0)"));
    auto* start = panel.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    PaintCounter painted;
    display.installEventFilter(&painted);

    Clock::time_point pressed;
    double toText = -1;
    QObject::connect(marker, &QLineEdit::textChanged, marker, [&] { toText = msSince(pressed); });

    // Clicks across the graticule, each on another point than the last.
    std::vector<double> handled;
    auto measure = [&](bool acquiring, std::vector<double>& texts, std::vector<double>& repaints) {
        for (int k = 0; k < clicks; ++k) {
            const double x = 20 + (k * 37) % 460;
            const QPointF at = display.toWindow({x, 400});
            toText = -1;
            pressed = Clock::now();
            send(display, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            send(display, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            if (toText >= 0) texts.push_back(toText);
            handled.push_back(msSince(pressed));
            if (acquiring) {
                const int before = painted.paints;
                if (QTest::qWaitFor([&] { return painted.paints > before; }, 1000))
                    repaints.push_back(msSince(pressed));
            }
            runEventLoop(acquiring ? 60 : 5);
        }
    };

    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return live.state.TraceRunning; }, 5000)) {
        std::fprintf(stderr, "acquisition did not start\n");
        return 1;
    }
    runEventLoop(1000);  // settle in
    std::vector<double> acquiringText, acquiringPaint;
    measure(true, acquiringText, acquiringPaint);
    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !live.state.TraceRunning && live.link.waitIdle(std::chrono::milliseconds(0)); },
                         5000)) {
        std::fprintf(stderr, "acquisition did not stop\n");
        return 1;
    }
    std::vector<double> stoppedText, unused;
    measure(false, stoppedText, unused);

    const Figures a = figures(acquiringText);
    const Figures p = figures(acquiringPaint);
    const Figures s = figures(stoppedText);
    const Figures h = figures(handled);
    std::printf("display:                         %dx%d pixels\n", display.width(), display.height());
    std::printf(
        "click to marker text, acquiring: median %.2f ms, 95%% %.2f ms, worst %.2f ms over %zu clicks"
        " (target under 50 ms)\n",
        a.median, a.p95, a.worst, acquiringText.size());
    std::printf("click to marker text, stopped:   median %.2f ms, 95%% %.2f ms, worst %.2f ms over %zu clicks\n",
                s.median, s.p95, s.worst, stoppedText.size());
    std::printf("click handled (placed, redrawn): median %.2f ms, 95%% %.2f ms, worst %.2f ms, both states\n", h.median,
                h.p95, h.worst);
    std::printf("click to repaint, acquiring:     median %.2f ms, 95%% %.2f ms, worst %.2f ms\n", p.median, p.p95,
                p.worst);
    std::fflush(stdout);
    sim.stop();
    live.link.waitIdle(std::chrono::seconds(30));
    return 0;
}
