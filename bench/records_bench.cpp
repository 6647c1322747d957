// Figures of the trace records: converter throughput on a 20 000-record
// file (alone, and as the menu runs it with its progress window), the
// memory a full 30-minute timed recording at 0.2 s takes, and the time from
// a continuous recording's tick to the record being durable on disk.
//
//   records_bench [folder]   a folder on the disk to measure (a temporary one)
#include "instrument_facade.h"
#include "library_binding.h"
#include "link_executor.h"
#include "main_window.h"
#include "manual_dispatcher.h"
#include "menu_converter.h"
#include "process_figures.h"
#include "progress_window.h"
#include "qt_dispatcher.h"
#include "record_converter.h"
#include "recorder.h"
#include "recording_presenter.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using rva::bench::statusKb;
using Clock = std::chrono::steady_clock;
using namespace rva::panel;
namespace fs = std::filesystem;

constexpr int kRecords = 20000;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void writeSample(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::uint32_t noise = 1;
    for (int k = 0; k < kRecords; ++k) {
        TraceRecord r;
        r.TimeStamp = 46372 + k / 86400.0;
        r.CenterFreq = 80 + k * 0.001;
        r.Span = "1MHZ/DIV";
        r.RefLevel = -10;
        r.RBW = "220KHZ";
        for (auto& p : r.Points) {
            noise = noise * 1664525u + 1013904223u;
            p = static_cast<std::int16_t>(noise >> 22);
        }
        const RecordSlot slot = encodeTraceRecord(r);
        out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
    }
}

// The program's progress window, noting when the conversion began and
// ended and how often the window was updated.
struct Timing {
    Clock::time_point began, ended;
    int updates = 0;
};

struct TimedProgress : ConversionProgress {
    TimedProgress(std::unique_ptr<ConversionProgress> w, Timing& t) : window(std::move(w)), timing(t) {}
    void start(const std::string& s, const std::string& t, std::uint64_t n) override {
        timing.began = Clock::now();
        window->start(s, t, n);
    }
    void progress(std::uint64_t k, std::uint64_t n) override {
        ++timing.updates;
        window->progress(k, n);
    }
    void finished() override {
        window->finished();
        timing.ended = Clock::now();
    }
    std::unique_ptr<ConversionProgress> window;
    Timing& timing;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "rva-records-bench";
    fs::create_directories(folder);
    const std::string source = (folder / "sample.spf").string();
    writeSample(source);
    const double megabytes = kRecords * 1060.0 / 1e6;

    // The converter alone, as rva236-convert runs it, and as the menu runs
    // it (its thread, the progress window, the event loop), in turn.
    auto alone = [&] {
        // Timed, as the menu's, from the files' opening on.
        RecordConversion conversion(source, (folder / "alone.txt").string());
        const auto t = Clock::now();
        while (conversion.step(4096)) {
        }
        if (!conversion.finish().empty()) std::exit(1);
        return secondsSince(t);
    };

    // As the menu runs it: the same steps, the progress window updated and
    // the event loop turned as it goes.
    MainWindow main(*new RecordingPresenter);
    main.resize(1200, 800);
    main.show();
    RecordingPresenter presenter;
    QtDispatcher gui;
    LibraryBinding unused("/nonexistent", [](const std::string&) {});
    InlineLink link(unused, gui);
    MeasurementState state;
    InstrumentFacade facade(link, state.TraceData, gui);
    PanelContext context {
        state, facade, presenter, gui, folder.string(), [](int) -> Task<bool> { co_return false; }, dateValueNow};
    Timing timing;
    MenuConverter converter(context, [&] { return std::make_unique<TimedProgress>(openProgressWindow(main), timing); });
    std::vector<double> aloneS, menuS;
    int updates = 0;
    for (int run = 0; run < 9; ++run) {
        aloneS.push_back(alone());
        presenter.paths = {source, (folder / "menu.txt").string()};
        timing = {};
        converter.mnuConverter_Click();
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (converter.pending() == 0) wait.quit();
        });
        poll.start(5);
        wait.exec();
        menuS.push_back(std::chrono::duration<double>(timing.ended - timing.began).count());
        updates = timing.updates;
    }
    std::sort(aloneS.begin(), aloneS.end());
    std::sort(menuS.begin(), menuS.end());
    const double aloneMedian = aloneS[aloneS.size() / 2];
    const double menuMedian = menuS[menuS.size() / 2];

    std::printf("converter, 20000 records (%.1f MB):\n", megabytes);
    std::printf("  alone, median of 9:        %.3f s = %.0f MB/s of input (fastest %.3f s)\n", aloneMedian,
                megabytes / aloneMedian, aloneS.front());
    std::printf("  menu with its progress window, median of 9: %.3f s = %.0f MB/s (%d window updates), %+.1f %%\n",
                menuMedian, megabytes / menuMedian, updates, (menuMedian / aloneMedian - 1) * 100);

    // A full 30-minute timed recording at 0.2 s: 9000 slots and a spare.
    {
        ManualDispatcher manual;
        InlineLink quietLink(unused, manual);
        MeasurementState st;
        st.Settings = firstRunSettings();
        st.Settings.RecordSetting.RecordInterval = "0.2";
        st.Settings.RecordSetting.RecordTime = "30";
        st.TraceRunning = true;
        InstrumentFacade quiet(quietLink, st.TraceData, manual);
        PanelContext ctx {st,
                          quiet,
                          presenter,
                          manual,
                          folder.string(),
                          [](int) -> Task<bool> { co_return false; },
                          [] { return 46372.0; }};
        struct Panel : RecordPanel {
            void setButtonEnabled(Button, bool) override {}
            void setRecordCaption(const std::string&) override {}
            std::string playCaption() const override { return "Play"; }
            void setPlayCaption(const std::string&) override {}
            void setTimerPlayInterval(int) override {}
            int timerPlayInterval() const override { return 0; }
            void beep() override {}
            void showTally(const std::string&) override {}
            void showProgress(const std::string&) override {}
        } panel;
        struct Run : RunControls {
            void showRunning(bool) override {}
            void showAveraging(bool) override {}
            void focusStart() override {}
            void setTimer1Interval(int) override {}
            int timer1Interval() const override { return 0; }
            void showLink(LinkState, const std::string&) override {}
            void holdBusy() override {}
            void releaseBusy() override {}
        } run;
        RecordsState records;
        InlineDiskWriter writer(manual);
        Recorder recorder(panel, run, ctx, records, writer);
        const long before = statusKb("VmRSS:");
        recorder.cmdRecord_Click();
        int ticks = 0;
        while (st.RecordOn) {
            st.TraceTime = 46372.0 + (ticks / 5 + 1) / 86400.0;
            st.DisplayTrace.fill(static_cast<std::int16_t>(ticks % 1024));
            recorder.tick();
            ++ticks;
        }
        const long after = statusKb("VmRSS:");
        std::printf("timed recording, 30 min at 0.2 s: %zu slots, %d ticks, resident memory +%.1f MB\n",
                    records.TraceRecords.size(), ticks, static_cast<double>(after - before) / 1024.0);
    }

    // A continuous recording's tick: from the append to the record on disk.
    {
        RecordAppender appender((folder / "continuous.spf").string());
        TraceRecord r;
        r.CenterFreq = 80;
        std::vector<double> ms;
        for (int k = 0; k < 1000; ++k) {
            r.Points.fill(static_cast<std::int16_t>(k % 1024));
            const auto t = Clock::now();
            if (!appender.append(r, static_cast<std::uint64_t>(k)).empty()) return 1;
            ms.push_back(secondsSince(t) * 1000);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("continuous tick to durable record (1000 appends): median %.3f ms, p90 %.3f ms, max %.3f ms\n",
                    ms[500], ms[900], ms.back());
    }
    fs::remove_all(folder);
    return 0;
}
