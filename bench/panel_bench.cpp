// The live program's figures against the simulator paced at the real line
// rate, with the display at 1000 x 800 pixels: sweeps per second against
// the line limit, the longest time the GUI thread is kept from its events
// (while acquiring, then while the analyzer is silent), how long Stop takes
// on screen during a hanging fetch, CPU use, resident memory, and the time
// from start to the first drawn graticule.
//
//   panel_bench [seconds]      seconds of acquisition measured (20)
#include "event_loop_probe.h"
#include "live_panel.h"
#include "process_figures.h"
#include "sim_process.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

using rva::bench::Clock;
using rva::bench::cpuSeconds;
using rva::bench::msSince;
using rva::bench::runEventLoop;
using rva::bench::StallProbe;
using rva::bench::statusKb;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);

    const auto started = Clock::now();
    QApplication app(argc, argv);
    rva::bench::LivePanel live;
    using namespace rva::panel;
    ControlPanel& panel = live.panel;
    MeasurementState& state = live.state;
    InstrumentFacade& facade = live.facade;
    DisplayWindow& display = live.display;
    QCoreApplication::processEvents();
    panel.load();
    const double startMs = msSince(started);
    panel.activate();
    panel.skipSaving();

    auto* start = panel.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return state.TraceRunning; }, 5000)) {
        std::fprintf(stderr, "acquisition did not start\n");
        return 1;
    }
    runEventLoop(1000);  // settle in

    // Sweep rate and CPU first, without the probe (its 2 ms timer costs
    // CPU of its own), then the stall with it.
    const std::uint64_t fetchesBefore = facade.fetchesReturned();
    const double cpuBefore = cpuSeconds();
    const auto from = Clock::now();
    runEventLoop(seconds * 1000);
    const double wall = msSince(from) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const auto sweeps = static_cast<double>(facade.fetchesReturned() - fetchesBefore);
    const double lineLimit = 57600.0 / (1019.0 * 10.0);
    const double rate = sweeps / wall;

    StallProbe probe;
    probe.start();
    runEventLoop(10000);
    const double stallMs = probe.stop();

    std::printf("display:                     %dx%d pixels\n", display.width(), display.height());
    std::printf("sweeps:                      %.0f in %.1f s = %.3f sweeps/s\n", sweeps, wall, rate);
    std::printf("line limit:                  %.3f sweeps/s (1019 bytes at 57600 baud)\n", lineLimit);
    std::printf("ratio to the line limit:     %.1f %% (target at least 99 %%)\n", rate / lineLimit * 100.0);
    std::printf("longest stall, acquiring:    %.1f ms over 10 s (target under 50 ms)\n", stallMs);
    std::printf("CPU while acquiring:         %.2f %% of one core (target under 3 %%)\n", cpu / wall * 100.0);
    std::printf("resident memory:             %.1f MB now, %.1f MB peak\n",
                static_cast<double>(statusKb("VmRSS:")) / 1024.0, static_cast<double>(statusKb("VmHWM:")) / 1024.0);
    std::printf("start to first graticule:    %.0f ms (target under 1 s)\n", startMs);
    std::fflush(stdout);

    // The analyzer falls silent: each fetch now hangs for the library's
    // whole-read limit (ten seconds, twice after a cut frame).
    ::kill(sim.pid(), SIGUSR1);
    probe.start();
    runEventLoop(12000);
    const auto pressed = Clock::now();
    QTest::mouseClick(start, Qt::LeftButton);
    const double stopMs = msSince(pressed);
    const bool stopped = !state.TraceRunning && panel.timer1Interval() == 0;
    runEventLoop(12000);
    const double silentStallMs = probe.stop();
    std::printf("longest stall, silent:       %.1f ms over 24 s (target under 50 ms)\n", silentStallMs);
    std::printf("Stop on screen during a hang: %.1f ms (%s)\n", stopMs, stopped ? "stopped" : "NOT stopped");

    // Let the hanging call end before the library goes.
    sim.stop();
    live.link.waitIdle(std::chrono::seconds(30));
    return 0;
}
