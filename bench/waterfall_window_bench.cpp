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
//      answered by the recording presenter), first from the page cache and
//      then from a cold cache (its pages dropped with POSIX_FADV_DONTNEED,
//      which needs no root; the share still resident is printed): the time
//      to the first picture of the recording and to the picture of the
//      whole file, the longest GUI stall, the updates of the progress bar
//      and the growth of resident memory meanwhile.
//
// Run it on a real X server to see the cost of putting pixels on screen:
//   xvfb-run -a -s '-screen 0 1366x768x24' build/bench/waterfall_window_bench
// Without DISPLAY (and without QT_QPA_PLATFORM) it runs offscreen. With a
// screen reader's bridge, as a user of one has it: an AT-SPI bus of its own
// and Qt's bridge switched on whatever the desktop says,
//   dbus-run-session -- sh -c '/usr/libexec/at-spi-bus-launcher --launch-immediately &
//     sleep 1; QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 xvfb-run -a -s "-screen 0 1366x768x24"
//     build/bench/waterfall_window_bench'
// The third part says whether accessibility was on.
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

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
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

// Counts the paints a widget gets.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Calls `f` with each event `watched` gets, until it goes.
class FunctionFilter : public QObject {
public:
    FunctionFilter(QObject* watched, std::function<void(QEvent*)> f) : f_(std::move(f)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        f_(event);
        return false;
    }

private:
    std::function<void(QEvent*)> f_;
};

// CPU time of the calling thread in ms.
double threadCpuMs() {
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// What opening the large file in the window took.
struct Opening {
    double firstPictureMs = -1;  // to the first picture of the recording on screen
    double fullPictureMs = -1;   // to the picture of the whole reduction on screen
    double stallMs = 0;          // the longest GUI stall meanwhile
    double rssBeforeMb = 0;
    double rssAfterMb = 0;
    double peakMb = 0;
    bool peakReset = false;
    int progressShown = 0;  // values the progress bar took
    double guiCpuMs = 0;    // CPU time of the GUI thread meanwhile
    std::uint64_t first = 0, end = 0, total = 0;
    std::string error;
};

// Opens `path` through "Open recording..." (answered by the presenter),
// from the live rows, and follows it until the whole file is on screen.
Opening openLarge(WaterfallWindow& waterfall, RecordingPresenter& presenter, const std::string& path) {
    Opening o;
    QTest::mouseClick(waterfall.findChild<QPushButton*>(QStringLiteral("cmdWaterfallLive")), Qt::LeftButton);
    runEventLoop(300);
    o.rssBeforeMb = rssMb();
    o.peakReset = resetPeak();

    // The first paint that shows the recording, and the first after the
    // reading ended; each counts once the event loop turns again (its
    // pixels then are on their way to the screen).
    bool ended = false;
    bool firstPending = true;
    bool fullPending = true;
    Clock::time_point firstAt, fullAt;
    const auto clicked = Clock::now();
    FunctionFilter paints(waterfall.view(), [&](QEvent* event) {
        if (event->type() != QEvent::Paint || !waterfall.showingRecording()) return;
        if (firstPending) {
            firstPending = false;
            QTimer::singleShot(0, [&] { firstAt = Clock::now(); });
        }
        if (ended && fullPending) {
            fullPending = false;
            QTimer::singleShot(0, [&] { fullAt = Clock::now(); });
        }
    });
    const QMetaObject::Connection endConnection = QObject::connect(&waterfall, &WaterfallWindow::reductionEnded, [&] {
        ended = true;
        waterfall.view()->update();
    });
    auto* bar = waterfall.findChild<QProgressBar*>(QStringLiteral("prgWaterfall"));
    const QMetaObject::Connection barConnection =
        QObject::connect(bar, &QProgressBar::valueChanged, [&] { ++o.progressShown; });

    presenter.paths = {path};
    StallProbe probe;
    probe.start();
    const double guiCpuBefore = threadCpuMs();
    QTest::mouseClick(waterfall.findChild<QPushButton*>(QStringLiteral("cmdWaterfallOpen")), Qt::LeftButton);
    runUntil([&] { return fullAt != Clock::time_point {} || (ended && !waterfall.showingRecording()); }, 300000);
    runEventLoop(300);
    o.guiCpuMs = threadCpuMs() - guiCpuBefore;
    o.stallMs = probe.stop();
    o.rssAfterMb = rssMb();
    o.peakMb = peakMb();
    QObject::disconnect(endConnection);
    QObject::disconnect(barConnection);
    auto since = [&](Clock::time_point t) {
        return t == Clock::time_point {} ? -1.0 : std::chrono::duration<double, std::milli>(t - clicked).count();
    };
    o.firstPictureMs = since(firstAt);
    o.fullPictureMs = since(fullAt);
    o.first = waterfall.firstRecord();
    o.end = waterfall.endRecord();
    o.total = waterfall.recordCount();
    if (!waterfall.showingRecording())
        o.error = presenter.messages.empty() ? "no picture" : presenter.messages.back().text;
    return o;
}

void printOpening(const char* how, const Opening& o) {
    std::printf("  %s:\n", how);
    if (!o.error.empty()) {
        std::printf("    NOT SHOWN: %s\n", o.error.c_str());
        return;
    }
    std::printf(
        "    first picture:           %.0f ms after the click (target under 500 ms), records %llu to %llu of %llu\n",
        o.firstPictureMs, static_cast<unsigned long long>(o.first + 1), static_cast<unsigned long long>(o.end),
        static_cast<unsigned long long>(o.total));
    std::printf("    whole file on screen:    %.0f ms after the click\n", o.fullPictureMs);
    std::printf("    longest GUI stall:       %.1f ms (target under 50 ms)\n", o.stallMs);
    std::printf("    progress bar updates:    %d\n", o.progressShown);
    std::printf("    GUI thread's CPU:        %.0f ms from the click to 300 ms after the whole picture\n", o.guiCpuMs);
    std::printf(
        "    resident memory:         %.1f MB before, %.1f MB after, peak %.1f MB%s (growth %.1f MB, target under "
        "40 MB)\n",
        o.rssBeforeMb, o.rssAfterMb, o.peakMb, o.peakReset ? "" : " since start",
        std::max(o.rssAfterMb, o.peakMb) - o.rssBeforeMb);
    std::fflush(stdout);
}

// Drops the file's pages from the page cache (written back first): the
// share of them still resident afterwards in per cent, or -1.
double evictFromCache(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return -1;
    ::fdatasync(fd.get());
    if (::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED) != 0) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_size == 0) return -1;
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED) return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t pages =
        (static_cast<std::size_t>(st.st_size) + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page);
    std::vector<unsigned char> in(pages);
    double share = -1;
    if (::mincore(map, static_cast<std::size_t>(st.st_size), in.data()) == 0)
        share = 100.0 *
                static_cast<double>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) /
                static_cast<double>(pages);
    ::munmap(map, static_cast<std::size_t>(st.st_size));
    return share;
}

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
        std::printf("record file of %.2f GB (%llu records) opened in the Waterfall window; accessibility %s:\n",
                    static_cast<double>(records) * kRecordSlotBytes / 1e9, static_cast<unsigned long long>(records),
                    QAccessible::isActive() ? "on (a bridge is active)" : "off");
        // The file in the page cache, as after a recording.
        runEventLoop(200);
        printOpening("from the page cache", openLarge(*waterfall, presenter, large));
        const double resident = evictFromCache(large);
        if (resident < 0)
            std::printf("  (cold cache: the file's pages could not be evicted)\n");
        else
            std::printf("  (cold cache: %.1f %% of the file still in the page cache after POSIX_FADV_DONTNEED)\n",
                        resident);
        printOpening("from a cold cache", openLarge(*waterfall, presenter, large));
        fs::remove(large);
    }
    sim.stop();
    program.linkIdle(std::chrono::seconds(30));
    return 0;
}
