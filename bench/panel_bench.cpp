// The live program's figures against the simulator paced at the real line
// rate, with the display at 1000 x 800 pixels: sweeps per second against
// the line limit, CPU use while acquiring, resident memory, and the time
// from start to the first drawn graticule.
#include "control_panel.h"
#include "display_window.h"
#include "instrument_facade.h"
#include "library_binding.h"
#include "recording_presenter.h"
#include "sim_process.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = Clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;

    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    const auto simReady = Clock::now();

    QApplication app(argc, argv);
    QTemporaryDir folder;
    using namespace rva::panel;
    MeasurementState state;
    RecordingPresenter presenter;
    LibraryBinding library(RVA236_DIR);
    long fetches = 0;
    InstrumentFacade facade(library, state, monotonicMs32, [&fetches] {
        ++fetches;  // the facade lets events run once after every fetch
        QCoreApplication::processEvents();
    });
    DisplayWindow display(state);
    display.resize(1000, 800);
    display.show();
    ControlPanel panel({state, facade, presenter, display, folder.path().toStdString(), [](int) { return false; }});
    panel.show();
    QCoreApplication::processEvents();
    panel.load();
    QCoreApplication::processEvents();
    const auto firstGraticule = Clock::now();
    panel.activate();
    panel.skipSaving();

    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    if (!state.TraceRunning) {
        std::fprintf(stderr, "acquisition did not start\n");
        return 1;
    }
    QTest::qWait(1000);  // settle in
    const long fetchesBefore = fetches;
    const double cpuBefore = cpuSeconds();
    const auto from = Clock::now();
    QTest::qWait(seconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const long sweeps = fetches - fetchesBefore;

    const double lineLimit = 57600.0 / (1019.0 * 10.0);
    const double rate = static_cast<double>(sweeps) / wall;
    const double startMs =
        std::chrono::duration<double, std::milli>(firstGraticule - simReady).count();
    std::printf("display:                  %dx%d pixels\n", display.width(), display.height());
    std::printf("sweeps:                   %ld in %.1f s = %.3f sweeps/s\n", sweeps, wall, rate);
    std::printf("line limit:               %.3f sweeps/s (1019 bytes at 57600 baud)\n", lineLimit);
    std::printf("ratio to the line limit:  %.1f %% (target at least 97 %%)\n", rate / lineLimit * 100.0);
    std::printf("CPU while acquiring:      %.1f %% of one core (target under 10 %%)\n", cpu / wall * 100.0);
    std::printf("resident memory:          %.1f MB now, %.1f MB peak (target under 80 MB)\n",
                static_cast<double>(statusKb("VmRSS:")) / 1024.0, static_cast<double>(statusKb("VmHWM:")) / 1024.0);
    std::printf("start to first graticule: %.0f ms (target under 1 s; simulator start-up %.0f ms not counted)\n",
                startMs, std::chrono::duration<double, std::milli>(simReady - started).count());
    return 0;
}
