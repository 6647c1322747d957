// The Waterfall window in the whole program (main window, display window,
// control panel, the facade on its link thread) on the real library against
// the simulator paced at the real line rate:
//
//   1. CPU while acquiring, as a share of one core (process CPU time over
//      wall time), with the display alone and with the display and the
//      Waterfall window both shown;
//   2. resident memory with an hour of rows: the window's ring filled with
//      20 352 rows through WaterfallWindow::addSweep (not in real time);
//   3. a large record file opened in the window ("Open recording...",
//      answered by the recording presenter): the time to the first picture
//      of the recording, the growth of resident memory while it loads, and
//      the longest GUI stall meanwhile.
//
// Run it on a real X server to see the cost of putting pixels on screen:
//   xvfb-run -a -s '-screen 0 1366x768x24' build/bench/waterfall_window_bench
// Without DISPLAY (and without QT_QPA_PLATFORM) it runs offscreen.
//
//   waterfall_window_bench [folder] [--cpu-s N] [--file-gb N]
//     folder     where the record file goes (a temporary folder by default)
//     --cpu-s    seconds of acquisition measured for each CPU figure (30)
//     --file-gb  the size of the record file (2; 0 skips that part)
#include "event_loop_probe.h"
#include "file_io.h"
#include "process_figures.h"
#include "program.h"
#include "record_file.h"
#include "recording_presenter.h"
#include "sim_process.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using rva::bench::Clock;
using rva::bench::cpuSeconds;
using rva::bench::msSince;
using rva::bench::runEventLoop;
using rva::bench::runUntil;
using rva::bench::StallProbe;
using rva::bench::statusKb;
using namespace rva::panel;
namespace fs = std::filesystem;

double rssMb() { return static_cast<double>(statusKb("VmRSS:")) / 1024.0; }
double peakMb() { return static_cast<double>(statusKb("VmHWM:")) / 1024.0; }

// Sets the peak resident memory (VmHWM) back to the resident memory now;
// false where the kernel does not allow it.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// A record file of about `gigabytes` GB, written in large blocks: one
// record a second, a carrier drifting across the band over noise, and the
// centre frequency changed every 100 000 records.
std::uint64_t writeLargeFile(const std::string& path, double gigabytes) {
    const auto records = static_cast<std::uint64_t>(gigabytes * 1e9 / kRecordSlotBytes);
    constexpr std::uint64_t kBlock = 4096;
    std::vector<std::uint8_t> block(kBlock * kRecordSlotBytes);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return 0;
    std::uint32_t noise = 12345;
    for (std::uint64_t first = 0; first < records; first += kBlock) {
        const std::uint64_t n = std::min(kBlock, records - first);
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint64_t index = first + k;
            TraceRecord r;
            r.TimeStamp = 46372 + static_cast<double>(index) / 86400.0;
            r.CenterFreq = 80 + static_cast<double>(index / 100000);
            r.Span = "1MHZ/DIV";
            r.RefLevel = -10;
            r.RBW = "220KHZ";
            const auto carrier = static_cast<std::size_t>(index / 1000 % 450) + 20;
            for (std::size_t p = 0; p < r.Points.size(); ++p) {
                noise = noise * 1664525u + 1013904223u;
                r.Points[p] = static_cast<std::int16_t>(200 + (noise >> 24) % 80);
            }
            for (std::size_t p = carrier - 3; p <= carrier + 3; ++p) r.Points[p] = 700;
            const RecordSlot slot = encodeTraceRecord(r);
            std::memcpy(block.data() + k * kRecordSlotBytes, slot.data(), slot.size());
        }
        if (!writeAll(fd.get(), block.data(), n * kRecordSlotBytes)) return 0;
    }
    return records;
}

// CPU share of one core and sweeps per second over `seconds` of the event
// loop.
struct Load {
    double cpuPercent = 0;
    double sweepsPerSecond = 0;
};
Load measureLoad(Program& program, int seconds) {
    const std::uint64_t fetchesBefore = program.facade().fetchesReturned();
    const double cpuBefore = cpuSeconds();
    const auto from = Clock::now();
    runEventLoop(seconds * 1000);
    const double wall = msSince(from) / 1000.0;
    return {(cpuSeconds() - cpuBefore) / wall * 100.0,
            static_cast<double>(program.facade().fetchesReturned() - fetchesBefore) / wall};
}

// Counts the paints a widget gets, and notes the time the event loop turns
// again after the first paint once `armed` (that paint's pixels then are on
// their way to the screen).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool armed = false;
    bool painted = false;
    Clock::time_point paintedAt;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (armed && !painted) {
                armed = false;
                QTimer::singleShot(0, this, [this] {
                    painted = true;
                    paintedAt = Clock::now();
                });
            }
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::path folder = fs::temp_directory_path() / "rva-waterfall-bench";
    int cpuS = 30;
    double fileGb = 2;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--cpu-s" && k + 1 < argc)
            cpuS = std::max(1, std::atoi(argv[++k]));
        else if (arg == "--file-gb" && k + 1 < argc)
            fileGb = std::atof(argv[++k]);
        else
            folder = arg;
    }
    fs::create_directories(folder);

    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    RecordingPresenter presenter;
    Program::Options options;
    options.programFolder = programFolder.path().toStdString();
    options.libraryFolder = RVA236_DIR;
    options.presenter = &presenter;
    options.portInUse = [](int) -> Task<bool> { co_return false; };
    options.quit = [] {};
    Program program(std::move(options));
    program.start();
    QCoreApplication::processEvents();
    ControlPanel& panel = program.panel();
    MeasurementState& state = program.state();
    panel.skipSaving();
    auto* start = panel.findChild<QPushButton*>(QStringLiteral("cmdStart"));

    std::printf("platform %s, main window %dx%d, display %dx%d\n", qPrintable(QGuiApplication::platformName()),
                program.mainWindow().width(), program.mainWindow().height(), program.display().width(),
                program.display().height());

    QTest::mouseClick(start, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return state.TraceRunning; }, 5000)) {
        std::fprintf(stderr, "acquisition did not start\n");
        return 1;
    }
    runEventLoop(2000);  // settle in

    // --- 1. CPU while acquiring -------------------------------------------------
    const Load alone = measureLoad(program, cpuS);
    const double rssAlone = rssMb();

    program.mainWindow().waterfallAction()->trigger();  // Utility > Waterfall
    WaterfallWindow* waterfall = program.waterfall();
    if (!waterfall || !waterfall->isVisible()) {
        std::fprintf(stderr, "the Waterfall window did not open\n");
        return 1;
    }
    PaintWatch paints(waterfall->view());
    runEventLoop(2000);
    const double rssOpened = rssMb();
    const int paintsBefore = paints.paints;
    const Load both = measureLoad(program, cpuS);
    const int paintsDuring = paints.paints - paintsBefore;

    std::printf("CPU while acquiring, %d s each (process CPU time over wall time):\n", cpuS);
    std::printf("  display alone:             %.2f %% of one core at %.3f sweeps/s\n", alone.cpuPercent,
                alone.sweepsPerSecond);
    std::printf(
        "  display and Waterfall:     %.2f %% of one core at %.3f sweeps/s (target under 2.5 %%); "
        "waterfall %dx%d, its picture painted %d times\n",
        both.cpuPercent, both.sweepsPerSecond, waterfall->width(), waterfall->height(), paintsDuring);
    std::fflush(stdout);

    QTest::mouseClick(start, Qt::LeftButton);
    runUntil([&] { return !state.TraceRunning; }, 5000);
    runEventLoop(500);

    // --- 2. An hour of rows ----------------------------------------------------
    // Rows 1 / 5.653 s apart, a carrier drifting over noise, the centre
    // frequency changed every ten minutes.
    const double rssBeforeHour = rssMb();
    const bool peakReset = resetPeak();
    const auto filling = Clock::now();
    {
        const std::size_t rows = WaterfallRing::kHourRows;
        Trace counts {};
        std::uint32_t noise = 777;
        const double first = 46372.5;
        for (std::size_t k = 0; k < rows; ++k) {
            for (auto& c : counts) {
                noise = noise * 1664525u + 1013904223u;
                c = static_cast<std::int16_t>(200 + (noise >> 24) % 80);
            }
            const std::size_t carrier = k / 50 % 450 + 20;
            for (std::size_t p = carrier - 3; p <= carrier + 3; ++p) counts[p] = 700;
            SweepSettings settings = SweepSettings::of(80.0 + static_cast<double>(k / 3391), "1MHZ/DIV", -10, "220KHZ");
            waterfall->addSweep(counts, first + static_cast<double>(k) / 5.653 / 86400.0, settings);
        }
    }
    const double fillMs = msSince(filling);
    runEventLoop(1000);  // painted
    const double rssHour = rssMb();
    const double peakHour = peakMb();

    std::printf("an hour of rows (%zu rows added through addSweep in %.0f ms, the picture painted):\n",
                waterfall->ring().size(), fillMs);
    std::printf("  resident memory:           %.1f MB with the hour of rows (target under 60 MB), peak %.1f MB%s\n",
                rssHour, peakHour, peakReset ? "" : " (peak not reset: since start)");
    std::printf(
        "  growth:                    %.1f MB over the display alone (%.1f MB), %.1f MB of it opening the "
        "window, %.1f MB filling the hour; the ring's rows take %.1f MB\n",
        rssHour - rssAlone, rssAlone, rssOpened - rssAlone, rssHour - rssBeforeHour,
        static_cast<double>(waterfall->ring().rowBytes()) / (1024.0 * 1024.0));
    // Where a live row's cost goes: the whole picture painted again as each
    // row arrives (rows, labels, legend, onto the screen), and of that the
    // rows alone.
    {
        WaterfallView* view = waterfall->view();
        const QRect area = waterfall->rowsArea();
        std::vector<double> wholeUs;
        std::vector<double> rowsUs;
        QImage rows(area.size(), QImage::Format_ARGB32);
        const WaterfallPalette palette(waterfall->topDbm(), waterfall->depthDb());
        const SweepAxis axis = waterfall->ring().bands().back().axis;
        for (int k = 0; k < 100; ++k) {
            auto t = Clock::now();
            view->invalidate();
            view->repaint();
            wholeUs.push_back(msSince(t) * 1000);
            t = Clock::now();
            paintWaterfall(waterfall->ring(), 0, rows.height(), axis, rows.width(), palette,
                           std::span(reinterpret_cast<Argb*>(rows.bits()),
                                     static_cast<std::size_t>(rows.width()) * static_cast<std::size_t>(rows.height())));
            rowsUs.push_back(msSince(t) * 1000);
        }
        std::sort(wholeUs.begin(), wholeUs.end());
        std::sort(rowsUs.begin(), rowsUs.end());
        std::printf("  the picture painted again: median %.0f us (the %dx%d rows alone %.0f us), over 100 paints\n",
                    wholeUs[wholeUs.size() / 2], area.width(), area.height(), rowsUs[rowsUs.size() / 2]);
    }
    std::fflush(stdout);

    // --- 3. A large record file opened in the window ---------------------------
    if (fileGb > 0) {
        const std::string large = (folder / "waterfall-large.spf").string();
        const std::uint64_t records = writeLargeFile(large, fileGb);
        if (records == 0) {
            std::fprintf(stderr, "cannot write %s\n", large.c_str());
            return 1;
        }
        // The file in the page cache, as after a recording.
        runEventLoop(200);
        const double rssBefore = rssMb();
        const bool reset = resetPeak();

        bool ended = false;
        QObject::connect(waterfall, &WaterfallWindow::reductionEnded, [&] {
            ended = true;
            if (waterfall->showingRecording()) paints.armed = true;
        });
        presenter.paths = {large};
        StallProbe probe;
        probe.start();
        const auto clicked = Clock::now();
        QTest::mouseClick(waterfall->findChild<QPushButton*>(QStringLiteral("cmdWaterfallOpen")), Qt::LeftButton);
        runUntil([&] { return paints.painted || (ended && !waterfall->showingRecording()); }, 120000);
        const double firstPictureMs =
            paints.painted ? std::chrono::duration<double, std::milli>(paints.paintedAt - clicked).count() : -1;
        runEventLoop(300);
        const double stall = probe.stop();
        const double rssAfter = rssMb();
        const double peak = peakMb();

        std::printf("record file of %.2f GB (%llu records) opened in the Waterfall window, from the page cache:\n",
                    static_cast<double>(records) * kRecordSlotBytes / 1e9, static_cast<unsigned long long>(records));
        if (firstPictureMs < 0)
            std::printf("  NOT SHOWN: %s\n",
                        presenter.messages.empty() ? "no picture" : presenter.messages.back().text.c_str());
        else
            std::printf(
                "  first picture:             %.0f ms after the click (target under 3 s), records %llu to "
                "%llu of %llu\n",
                firstPictureMs, static_cast<unsigned long long>(waterfall->firstRecord() + 1),
                static_cast<unsigned long long>(waterfall->endRecord()),
                static_cast<unsigned long long>(waterfall->recordCount()));
        std::printf("  longest GUI stall:         %.1f ms (target under 50 ms)\n", stall);
        std::printf(
            "  resident memory:           %.1f MB before, %.1f MB after, peak %.1f MB%s (growth %.1f MB, "
            "target under 40 MB)\n",
            rssBefore, rssAfter, peak, reset ? "" : " since start", std::max(rssAfter, peak) - rssBefore);
        fs::remove(large);
    }
    sim.stop();
    program.linkIdle(std::chrono::seconds(30));
    return 0;
}
