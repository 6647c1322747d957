// The window and the disk: how long the GUI thread is kept from its events
// while a continuous recording writes to a slow disk, and while a very
// large record file is loaded, played and saved; with the sweep rate, the
// records kept, and the resident memory.
//
// The live panel runs on the real library against the simulator at the
// real line rate. The slow disk is the test seam of file_io: every flush to
// disk is made to take at least the given time, as on a USB stick or a
// network folder.
//
//   disk_bench [folder] [--sync-ms N] [--record-s N] [--file-gb N]
//     folder      where the files go (a temporary folder by default)
//     --sync-ms   the slowed flush (500)
//     --record-s  seconds of continuous recording at 0.2 s (20)
//     --file-gb   the size of the large record file (2; 0 skips that part)
//     --copy-gb   the size of the recording a Save copies while a new
//                 recording starts, and the program then ends with the copy
//                 cancelled (1; 0 skips that part)
#include "event_loop_probe.h"
#include "file_io.h"
#include "live_panel.h"
#include "process_figures.h"
#include "record_file.h"
#include "sim_process.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using rva::bench::Clock;
using rva::bench::msSince;
using rva::bench::runEventLoop;
using rva::bench::runUntil;
using rva::bench::StallProbe;
using rva::bench::statusKb;
using namespace rva::panel;
namespace fs = std::filesystem;

std::uint64_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// A record file of about `gigabytes` GB, written in large blocks.
std::uint64_t writeLargeFile(const std::string& path, double gigabytes) {
    const auto records = static_cast<std::uint64_t>(gigabytes * 1e9 / kRecordSlotBytes);
    constexpr std::uint64_t kBlock = 4096;
    std::vector<std::uint8_t> block(kBlock * kRecordSlotBytes);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return 0;
    for (std::uint64_t first = 0; first < records; first += kBlock) {
        const std::uint64_t n = std::min(kBlock, records - first);
        for (std::uint64_t k = 0; k < n; ++k) {
            TraceRecord r;
            r.TimeStamp = 46372 + static_cast<double>(first + k) / 86400.0;
            r.CenterFreq = 80;
            r.Span = "1MHZ/DIV";
            r.RefLevel = -10;
            r.RBW = "220KHZ";
            r.Points.fill(static_cast<std::int16_t>((first + k) % 1024));
            const RecordSlot slot = encodeTraceRecord(r);
            std::memcpy(block.data() + k * kRecordSlotBytes, slot.data(), slot.size());
        }
        if (!writeAll(fd.get(), block.data(), n * kRecordSlotBytes)) return 0;
    }
    return records;
}

double rssMb() { return static_cast<double>(statusKb("VmRSS:")) / 1024.0; }

// The end of the program with a copy under way: it is given up.
void cancelCopies(rva::bench::LivePanel& live) { live.panel.cancelSaves(); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::path folder = fs::temp_directory_path() / "rva-disk-bench";
    int syncMs = 500;
    int recordS = 20;
    double fileGb = 2;
    double copyGb = 1;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--sync-ms" && k + 1 < argc)
            syncMs = std::atoi(argv[++k]);
        else if (arg == "--record-s" && k + 1 < argc)
            recordS = std::max(1, std::atoi(argv[++k]));
        else if (arg == "--file-gb" && k + 1 < argc)
            fileGb = std::atof(argv[++k]);
        else if (arg == "--copy-gb" && k + 1 < argc)
            copyGb = std::atof(argv[++k]);
        else
            folder = arg;
    }
    fs::create_directories(folder);

    rvatest::SimProcess sim;  // paced at 57600 baud
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);
    QApplication app(argc, argv);
    rva::bench::LivePanel live;
    ControlPanel& panel = live.panel;
    MeasurementState& state = live.state;
    QCoreApplication::processEvents();
    panel.load();
    panel.activate();
    panel.skipSaving();
    auto button = [&](const char* name) { return panel.findChild<QPushButton*>(QLatin1String(name)); };

    QTest::mouseClick(button("cmdStart"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return state.TraceRunning; }, 5000)) {
        std::fprintf(stderr, "acquisition did not start\n");
        return 1;
    }
    runEventLoop(1000);

    // --- Continuous recording at 0.2 s onto a slow disk ---------------------
    const auto sweepRate = [&](int ms) {
        const std::uint64_t before = live.facade.fetchesReturned();
        const auto from = Clock::now();
        runEventLoop(ms);
        return static_cast<double>(live.facade.fetchesReturned() - before) / (msSince(from) / 1000.0);
    };
    const double rateAlone = sweepRate(10000);

    state.Settings.RecordSetting.RecordInterval = "0.2";
    state.Settings.RecordSetting.RecordTime = "Continuous";
    const std::string recording = (folder / "continuous.spf").string();
    fs::remove(recording);
    live.presenter.paths = {recording};
    setSyncDelayForTesting(std::chrono::milliseconds(syncMs));

    StallProbe probe;
    probe.start();
    QTest::mouseClick(button("cmdRecord"), Qt::LeftButton);
    runEventLoop(1000);
    const double rateRecording = sweepRate(recordS * 1000);
    QTest::mouseClick(button("cmdRecord"), Qt::LeftButton);
    const auto taken = static_cast<std::uint64_t>(live.panel.records().RecordIndex);
    // Every record taken is on disk once the writer has caught up.
    const double catchUpMs = runUntil([&] { return fileSize(recording) >= taken * kRecordSlotBytes; }, 60000);
    runEventLoop(500);
    const double recordStall = probe.stop();
    setSyncDelayForTesting(std::chrono::milliseconds(0));

    std::uint64_t inOrder = 0;
    bool ordered = true;
    {
        RecordFileReader reader(recording);
        std::vector<TraceRecord> block;
        double last = 0;
        for (std::uint64_t first = 0; first < reader.records(); first += 1024) {
            if (!reader.read(first, 1024, block)) break;
            for (const TraceRecord& r : block) {
                if (!r.inUse() || r.TimeStamp < last) ordered = false;
                last = r.TimeStamp;
                ++inOrder;
            }
        }
    }
    const std::uint64_t inFile = fileSize(recording) / kRecordSlotBytes;
    std::printf("continuous recording at 0.2 s, every flush slowed to %d ms, %d s:\n", syncMs, recordS);
    std::printf("  sweep rate:                %.2f sweeps/s recording, %.2f sweeps/s before (%+.1f %%)\n",
                rateRecording, rateAlone, (rateRecording / rateAlone - 1) * 100);
    std::printf("  longest GUI stall:         %.1f ms (target under 50 ms)\n", recordStall);
    std::printf("  records taken %llu, in the file %llu (%s, %s), kept count %d; writer caught up %.0f ms after Stop\n",
                static_cast<unsigned long long>(taken), static_cast<unsigned long long>(inFile),
                inFile == taken ? "none lost" : "RECORDS LOST", ordered ? "in order" : "OUT OF ORDER",
                live.panel.records().RecordFileCount, catchUpMs);
    std::fflush(stdout);

    // --- A Save copying a long recording, then Record; then the end --------
    if (copyGb > 0) {
        const std::string source = (folder / "week.spf").string();
        const std::string copy = (folder / "week-copy.spf").string();
        const std::string night = (folder / "night.spf").string();
        fs::remove(copy);
        fs::remove(night);
        const std::uint64_t records = writeLargeFile(source, copyGb);
        if (records == 0) {
            std::fprintf(stderr, "cannot write %s\n", source.c_str());
            return 1;
        }
        live.presenter.paths = {source};
        QTest::mouseClick(button("cmdLoadRecord"), Qt::LeftButton);
        runEventLoop(200);
        setSyncDelayForTesting(std::chrono::milliseconds(syncMs));
        probe.start();
        live.presenter.paths = {copy};
        QTest::mouseClick(button("cmdSaveRecord"), Qt::LeftButton);
        live.presenter.paths = {night};
        const auto recordPressed = Clock::now();
        QTest::mouseClick(button("cmdRecord"), Qt::LeftButton);
        const double firstRecordMs = runUntil([&] { return live.panel.records().RecordFileCount >= 1; }, 600000);
        const double firstRecordWall = msSince(recordPressed);
        const bool copyStillRunning = live.writer.busy() && fileSize(copy) == 0;
        runEventLoop(1000);
        QTest::mouseClick(button("cmdRecord"), Qt::LeftButton);  // Stop
        while (!live.writer.waitIdle(std::chrono::milliseconds(10))) QCoreApplication::processEvents();
        const double copyStall = probe.stop();
        // The long recording loaded again and saved again, and the program
        // ends 300 ms later with the copy given up: what ending waits for.
        const std::string again = (folder / "week-again.spf").string();
        fs::remove(again);
        live.presenter.paths = {source};
        QTest::mouseClick(button("cmdLoadRecord"), Qt::LeftButton);
        runEventLoop(200);
        live.presenter.paths = {again};
        QTest::mouseClick(button("cmdSaveRecord"), Qt::LeftButton);
        runEventLoop(300);
        const auto quitPressed = Clock::now();
        cancelCopies(live);
        while (!live.writer.waitIdle(std::chrono::milliseconds(10))) QCoreApplication::processEvents();
        const double quitMs = msSince(quitPressed);
        const bool againWritten = fileSize(again) > 0;
        setSyncDelayForTesting(std::chrono::milliseconds(0));
        runEventLoop(300);
        std::printf(
            "Save copying %.2f GB (%llu records), then Record (continuous, 0.2 s), every flush slowed to %d ms:\n",
            static_cast<double>(records) * kRecordSlotBytes / 1e9, static_cast<unsigned long long>(records), syncMs);
        std::printf("  Record to the first durable record: %.0f ms%s; the copy %s then\n",
                    firstRecordMs >= 0 ? firstRecordWall : -1.0, firstRecordMs >= 0 ? "" : " (NONE)",
                    copyStillRunning ? "still running" : "done");
        std::printf("  longest GUI stall meanwhile:        %.1f ms (target under 50 ms)\n", copyStall);
        std::printf(
            "  ending 300 ms into another Save, the copy cancelled: %.0f ms until nothing is left to write (%s)\n",
            quitMs, againWritten ? "the copy was finished" : "the copy was given up");
        std::fflush(stdout);
        fs::remove(source);
        fs::remove(copy);
        fs::remove(night);
        fs::remove(again);
    }

    QTest::mouseClick(button("cmdStart"), Qt::LeftButton);
    runUntil([&] { return !state.TraceRunning; }, 5000);
    runEventLoop(500);

    // --- A very large record file: Load, Play, Save ------------------------
    if (fileGb > 0) {
        const std::string large = (folder / "large.spf").string();
        const std::string copy = (folder / "large-copy.spf").string();
        fs::remove(copy);
        const std::uint64_t records = writeLargeFile(large, fileGb);
        if (records == 0) {
            std::fprintf(stderr, "cannot write %s\n", large.c_str());
            return 1;
        }
        // From the page cache, as after a recording.
        runEventLoop(200);
        const double rssBefore = rssMb();

        probe.start();
        live.presenter.paths = {large};
        QPushButton* play = button("cmdPlayRecord");
        play->setEnabled(false);
        const auto clicked = Clock::now();
        QTest::mouseClick(button("cmdLoadRecord"), Qt::LeftButton);
        runUntil([&] { return play->isEnabled(); }, 120000);
        const double loadMs = msSince(clicked);
        const double loadStall = probe.stop();
        const double rssLoaded = rssMb();

        // Play: replay while acquisition is stopped, each step timed.
        state.Settings.RecordSetting.RecordInterval = "0.2";
        probe.start();
        QTest::mouseClick(play, Qt::LeftButton);
        runEventLoop(3000);
        const int shownAfter3s = live.panel.records().RecordShown;
        QTest::mouseClick(play, Qt::LeftButton);  // Pause
        const double playStall = probe.stop();
        // The step alone, timed over 200 steps from the record shown last.
        std::vector<double> stepUs;
        QTest::mouseClick(play, Qt::LeftButton);  // Play again, stepped by hand
        for (int k = 0; k < 200; ++k) {
            const auto t = Clock::now();
            live.panel.player().step();
            stepUs.push_back(msSince(t) * 1000);
        }
        QTest::mouseClick(play, Qt::LeftButton);  // Pause
        std::sort(stepUs.begin(), stepUs.end());

        // Save: a copy of the file.
        live.presenter.paths = {copy};
        probe.start();
        const auto saveClicked = Clock::now();
        QTest::mouseClick(button("cmdSaveRecord"), Qt::LeftButton);
        const double saveMs = runUntil(
            [&] { return fileSize(copy) == records * kRecordSlotBytes && button("cmdSaveRecord")->isEnabled(); },
            600000);
        const double saveWall = msSince(saveClicked);
        runEventLoop(300);
        const double saveStall = probe.stop();
        const double rssAfter = rssMb();

        std::printf("record file of %.2f GB (%llu records):\n", static_cast<double>(records) * kRecordSlotBytes / 1e9,
                    static_cast<unsigned long long>(records));
        std::printf("  Load to Play enabled:      %.1f ms (target under 100 ms), longest stall %.1f ms\n", loadMs,
                    loadStall);
        std::printf(
            "  Play:                      record %d shown after 3 s at 0.2 s; a step median %.1f us, max %.1f us; "
            "longest stall %.1f ms\n",
            shownAfter3s, stepUs[stepUs.size() / 2], stepUs.back(), playStall);
        std::printf("  Save:                      %s in %.0f ms, longest stall %.1f ms\n",
                    saveMs >= 0 ? "copied" : "NOT COPIED", saveWall, saveStall);
        std::printf(
            "  resident memory:           %.1f MB before Load, %.1f MB loaded, %.1f MB after Save "
            "(growth %.1f MB, target under 30 MB)\n",
            rssBefore, rssLoaded, rssAfter, std::max(rssLoaded, rssAfter) - rssBefore);
        fs::remove(large);
        fs::remove(copy);
    }
    fs::remove(recording);
    sim.stop();
    live.link.waitIdle(std::chrono::seconds(30));
    return 0;
}
