// Figures of the trace records: converter throughput on a 20 000-record
// file (alone, and as the menu runs it with its progress window), the
// memory a full 30-minute timed recording at 0.2 s takes, and the time from
// a continuous recording's tick to the record being durable on disk.
//
//   records_bench [benchmark options]   in the temporary folder, or in the
//   folder RVA_BENCH_DIR names (a disk to measure)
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

const fs::path& folder() {
    static const fs::path path = [] {
        const char* chosen = std::getenv("RVA_BENCH_DIR");
        fs::path p =
            chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path() / "rva-records-bench";
        fs::create_directories(p);
        return p;
    }();
    return path;
}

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

// The sample file, written once for every benchmark that reads it.
const std::string& sample() {
    static const std::string path = [] {
        const std::string p = (folder() / "sample.spf").string();
        writeSample(p);
        return p;
    }();
    return path;
}

constexpr std::int64_t kSampleBytes = std::int64_t {kRecords} * 1060;

// The converter alone, as rva236-convert runs it, timed from the files'
// opening on.
void BM_ConvertAlone(benchmark::State& state) {
    const std::string source = sample();
    for (auto _ : state) {
        RecordConversion conversion(source, (folder() / "alone.txt").string());
        while (conversion.step(4096)) {
        }
        if (!conversion.finish().empty()) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSampleBytes);
}
BENCHMARK(BM_ConvertAlone)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The same steps as the menu runs them: on their thread, the progress window
// updated and the event loop turned as they go. Timed by hand from the
// conversion's start to its end.
void BM_ConvertThroughTheMenu(benchmark::State& state) {
    const std::string source = sample();
    MainWindow main(*new RecordingPresenter);
    main.resize(1200, 800);
    main.show();
    RecordingPresenter presenter;
    QtDispatcher gui;
    LibraryBinding unused("/nonexistent", [](const std::string&) {});
    InlineLink link(unused, gui);
    MeasurementState measurement;
    InstrumentFacade facade(link, measurement.TraceData, gui);
    PanelContext context {
        measurement, facade, presenter, gui, folder().string(), [](int) -> Task<bool> { co_return false; },
        dateValueNow};
    Timing timing;
    MenuConverter converter(context, [&] { return std::make_unique<TimedProgress>(openProgressWindow(main), timing); });
    for (auto _ : state) {
        presenter.paths = {source, (folder() / "menu.txt").string()};
        timing = {};
        converter.mnuConverter_Click();
        QEventLoop wait;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (converter.pending() == 0) wait.quit();
        });
        poll.start(5);
        wait.exec();
        state.SetIterationTime(std::chrono::duration<double>(timing.ended - timing.began).count());
    }
    state.SetBytesProcessed(state.iterations() * kSampleBytes);
    state.counters["window_updates"] = timing.updates;
}
BENCHMARK(BM_ConvertThroughTheMenu)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A full 30-minute timed recording at 0.2 s: 9000 slots and a spare. The
// counter is the resident memory it adds.
void BM_TimedRecordingMemory(benchmark::State& state) {
    for (auto _ : state) {
        RecordingPresenter presenter;
        ManualDispatcher manual;
        LibraryBinding unused("/nonexistent", [](const std::string&) {});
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
                          folder().string(),
                          [](int) -> Task<bool> { co_return false; },
                          [] { return 46372.0; }};
        struct Panel : RecordPanel {
            void setButtonEnabled(Button, bool) override {}
            void setRecordCaption(const std::string&) override {}
            void setTimerPlayInterval(int) override {}
            int timerPlayInterval() const override { return 0; }
            void beep() override {}
            void showTally(const std::string&) override {}
            void showRecordStatus(const std::string&) override {}
            void showPlayPosition(std::optional<PlayPosition>) override {}
            void showProgress(const std::string&) override {}
        } panel;
        struct Run : RunControls {
            void focusStart() override {}
            void setTimer1Interval(int) override {}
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
            SweepValue sweep {
                {}, SweepSettings::of(80, "1MHZ/DIV", -30, "220KHZ"), 46372.0 + (ticks / 5 + 1) / 86400.0};
            sweep.levels.fill(static_cast<std::int16_t>(ticks % 1024));
            st.sweeps.publish(std::make_shared<const SweepValue>(sweep));
            recorder.tick();
            ++ticks;
        }
        const long after = statusKb("VmRSS:");
        state.counters["slots"] = static_cast<double>(records.TraceRecords.size());
        state.counters["ticks"] = ticks;
        state.counters["resident_MB"] = static_cast<double>(after - before) / 1024.0;
    }
}
BENCHMARK(BM_TimedRecordingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A continuous recording's tick: one iteration is one append, timed from
// the call to the record being durable on disk. Counters: the median, the
// 90th percentile and the longest.
void BM_DurableAppend(benchmark::State& state) {
    const std::string path = (folder() / "continuous.spf").string();
    std::error_code ignored;
    fs::remove(path, ignored);
    RecordAppender appender(path);
    TraceRecord r;
    r.CenterFreq = 80;
    std::vector<double> ms;
    std::uint64_t k = 0;
    for (auto _ : state) {
        r.Points.fill(static_cast<std::int16_t>(k % 1024));
        const auto t = Clock::now();
        if (!appender.append(r, k).empty()) {
            state.SkipWithError("an append failed");
            return;
        }
        const double seconds = secondsSince(t);
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        ++k;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_DurableAppend)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    return 0;
}
