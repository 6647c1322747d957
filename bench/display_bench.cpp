// A redraw of the measurement screen as the acquisition tick does it, with
// five markers on and a limit line, onto a 1000 x 800 image through
// QPainterSurface: side by side the full redraw (DrawGrid and DrawTrace on
// a cleared picture) and the sweep over the kept layer of DrawGrid
// (ScreenLayerCache), and what drawing that layer again costs. The sweep
// should take at most 40 % of the full redraw; the run ends with that
// share. The three interleave their repetitions
// (--benchmark_enable_random_interleaving=true) so that a machine shared
// with other work slows them alike.
#include "drawing_list.h"
#include "measurement_screen.h"
#include "qpainter_surface.h"
#include "screen_layer_cache.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace rva::panel;

MeasurementState redrawState() {
    MeasurementState state;
    state.Settings = firstRunSettings();
    state.CurrentTraceColor = state.Settings.TraceColor;
    state.MarkerHalfWidth = 5.7f;
    state.MarkerHeight = 38;
    state.TraceRunning = true;
    state.TraceShown = true;
    for (int n = 0; n < kTracePoints; ++n) {
        state.DisplayTrace[std::size_t(n)] = std::int16_t(300 + 250 * std::sin(n / 20.0) + (n * 37 % 23));
    }
    return state;
}

DrawInputs redrawInputs() {
    DrawInputs inputs;
    inputs.measure = MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"});
    const char* freqs[] = {"76.5", "78.25", "80.02", "82", "84.1"};
    for (int i = 0; i < 5; ++i) inputs.markers[std::size_t(i)] = {true, TypedNumber::typed(freqs[i]), i == 0 ? 0 : 1};
    inputs.limits[0].checked = true;
    inputs.limits[0].selection = "mask";
    inputs.limits[0].points = {{70, -60}, {78, -50}, {80, -40}, {82, -50}, {90, -60}};
    return inputs;
}

// Each sweep a new trace: the points move by one every iteration.
void nextSweep(MeasurementState& state, int sweep) {
    for (int n = 0; n < kTracePoints; ++n) {
        state.DisplayTrace[std::size_t(n)] =
            std::int16_t(300 + 250 * std::sin((n + sweep) / 20.0) + ((n + sweep) * 37 % 23));
    }
}

// A second later every sweep, as while acquiring.
DateClock tickingClock(double& now) {
    return [&now] {
        now += 1.0 / 86400;
        return now;
    };
}

// Every sweep as it was drawn before the kept layer: the whole picture
// cleared, DrawGrid and DrawTrace.
void BM_FullRedraw(benchmark::State& bench) {
    MeasurementState state = redrawState();
    const DrawInputs inputs = redrawInputs();
    QImage image(1000, 800, QImage::Format_RGB32);
    double now = 37000.5;
    const DateClock clock = tickingClock(now);
    int sweep = 0;
    for (auto _ : bench) {
        nextSweep(state, ++sweep);
        QPainter painter(&image);
        QPainterSurface surface(painter);
        surface.clear(state.Settings.BaseColor);
        DrawGrid(surface, inputs, state, clock);
        benchmark::DoNotOptimize(DrawTrace(surface, inputs, state));
        painter.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// A surface that draws nothing: where the full redraw's calls go nowhere
// else, neither do the sweep's.
class Nowhere : public DrawSurface {
public:
    bool isPrinterPage() const override { return false; }
    void clear(Color) override {}
    void fillRect(DisplayPoint, DisplayPoint, Color) override {}
    void outlineRect(DisplayPoint, DisplayPoint, Color) override {}
    void line(DisplayPoint, DisplayPoint, Color) override {}
    void polyline(const DisplayPoint*, std::size_t, Color) override {}
    void setLineStyle(LineStyle) override {}
    void dot(DisplayPoint, int, Color) override {}
    void text(DisplayPoint, std::string_view, Color, double) override {}
};

// Every sweep as the display window draws it now: the same picture from the
// layer kept for DrawGrid (valid throughout), the time stamp and DrawTrace.
// With argument 1 the calls also go to the list the window keeps for a
// vector copy (the full redraw above keeps none).
void BM_SweepRedraw(benchmark::State& bench) {
    MeasurementState state = redrawState();
    const DrawInputs inputs = redrawInputs();
    QImage image(1000, 800, QImage::Format_RGB32);
    double now = 37000.5;
    const DateClock clock = tickingClock(now);
    ScreenLayerCache layers;
    DrawingList kept;
    Nowhere nowhere;
    DrawSurface& also = bench.range(0) == 1 ? static_cast<DrawSurface&>(kept) : nowhere;
    int sweep = 0;
    for (auto _ : bench) {
        nextSweep(state, ++sweep);
        kept.reset();
        benchmark::DoNotOptimize(layers.draw(image, state.Settings.BaseColor, inputs, state, clock, also));
        benchmark::ClobberMemory();
    }
    if (layers.layerDraws() != 1) bench.SkipWithError("the layer was drawn again during the sweeps");
}
BENCHMARK(BM_SweepRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// A sweep that finds the layer out of date (another centre text every
// iteration): the layer drawn again, then the sweep.
void BM_LayerRebuild(benchmark::State& bench) {
    MeasurementState state = redrawState();
    DrawInputs inputs = redrawInputs();
    QImage image(1000, 800, QImage::Format_RGB32);
    double now = 37000.5;
    const DateClock clock = tickingClock(now);
    ScreenLayerCache layers;
    Nowhere nowhere;
    int sweep = 0;
    for (auto _ : bench) {
        nextSweep(state, ++sweep);
        inputs.measure.center = CenterSetting::typed(sweep % 2 ? "80.000" : "81.000");
        benchmark::DoNotOptimize(layers.draw(image, state.Settings.BaseColor, inputs, state, clock, nowhere));
        benchmark::ClobberMemory();
    }
    if (layers.layerDraws() != sweep) bench.SkipWithError("a sweep did not draw the layer");
}
BENCHMARK(BM_LayerRebuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The limit verdict of one trace against an upper and a lower line that
// cover the whole screen (every point judged twice).
void BM_LimitVerdict(benchmark::State& bench) {
    MeasurementState state;
    state.TraceShown = true;
    for (int n = 0; n < kTracePoints; ++n) {
        state.DisplayTrace[std::size_t(n)] = std::int16_t(300 + 250 * std::sin(n / 20.0) + (n * 37 % 23));
    }
    DrawInputs inputs;
    inputs.measure = MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"});
    for (std::size_t slot = 0; slot < 2; ++slot) {
        inputs.limits[slot].checked = true;
        inputs.limits[slot].selection = "mask";
        inputs.limits[slot].role = slot == 0 ? LimitRole::Upper : LimitRole::Lower;
    }
    inputs.limits[0].points = {{70, -40}, {78, -40}, {78, -30}, {82, -30}, {82, -40}, {90, -40}};
    inputs.limits[1].points = {{70, -110}, {90, -110}};
    for (auto _ : bench) benchmark::DoNotOptimize(limitVerdict(inputs, state));
}
BENCHMARK(BM_LimitVerdict)->Unit(benchmark::kMicrosecond);

// A line of 100 000 points (the most a limit file gives) from 0 to 1150 MHz
// in ascending frequency, as the limit editor writes it, waving by 5 dB
// around `level`.
std::vector<LimitPoint> longLine(double level) {
    std::vector<LimitPoint> points;
    points.reserve(kMaxLimitPoints);
    for (std::size_t k = 0; k < kMaxLimitPoints; ++k) {
        const double n = static_cast<double>(k);
        points.push_back({n * 0.0115, level + 5 * std::sin(n / 50)});
    }
    return points;
}

// The screen of BM_LimitVerdict with both slots on and holding a line of
// 100 000 points: an upper line near -20 dBm, a lower one near -120 dBm.
DrawInputs longLineInputs() {
    DrawInputs inputs;
    inputs.measure = MeasureSetting::fromTexts({"80.000", "1MHZ/DIV", "220KHZ", "-30"});
    for (std::size_t slot = 0; slot < 2; ++slot) {
        inputs.limits[slot].checked = true;
        inputs.limits[slot].selection = "mask";
        inputs.limits[slot].role = slot == 0 ? LimitRole::Upper : LimitRole::Lower;
        inputs.limits[slot].points = longLine(slot == 0 ? -20 : -120);
    }
    return inputs;
}

// The verdict of one sweep against the two 100 000-point lines: every trace
// point lies under both lines and passes.
void BM_LimitVerdictLongLines(benchmark::State& bench) {
    MeasurementState state;
    state.TraceShown = true;
    for (int n = 0; n < kTracePoints; ++n) {
        state.DisplayTrace[std::size_t(n)] = std::int16_t(300 + 250 * std::sin(n / 20.0) + (n * 37 % 23));
    }
    const DrawInputs inputs = longLineInputs();
    const LimitVerdict verdict = limitVerdict(inputs, state);
    if (!verdict.judged || !verdict.pass) bench.SkipWithError("the trace is not judged as passing");
    for (auto _ : bench) benchmark::DoNotOptimize(limitVerdict(inputs, state));
}
BENCHMARK(BM_LimitVerdictLongLines)->Unit(benchmark::kMicrosecond);

// DrawGrid as each sweep draws it, with the two 100 000-point lines on,
// onto a 1000 x 800 image: at 1MHZ/DIV (about 870 points of each line on
// the screen) and at 100MHZ/DIV around 500 MHz (about 87 000).
void BM_DrawGridLongLines(benchmark::State& bench) {
    MeasurementState state;
    state.Settings = firstRunSettings();
    DrawInputs inputs = longLineInputs();
    if (bench.range(0) == 100) inputs.measure = MeasureSetting::fromTexts({"500.000", "100MHZ/DIV", "220KHZ", "-30"});
    QImage image(1000, 800, QImage::Format_RGB32);
    const DateClock clock = [] { return 37000.5; };
    for (auto _ : bench) {
        QPainter painter(&image);
        QPainterSurface surface(painter);
        surface.clear(state.Settings.BaseColor);
        DrawGrid(surface, inputs, state, clock);
        painter.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawGridLongLines)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// The console's report, and after it the sweep's median time as a share of
// the full redraw's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const std::string name = run.run_name.str();
            if (name.rfind("BM_FullRedraw", 0) == 0) full_ = run.GetAdjustedRealTime();
            if (name.rfind("BM_SweepRedraw/0", 0) == 0) sweep_ = run.GetAdjustedRealTime();
            if (name.rfind("BM_SweepRedraw/1", 0) == 0) sweepKept_ = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (full_ <= 0) return;
        char line[160];
        if (sweep_ > 0) {
            std::snprintf(line, sizeof line, "sweep / full redraw (medians): %.3f / %.3f ms = %.1f %%\n", sweep_, full_,
                          100 * sweep_ / full_);
            GetOutputStream() << line;
        }
        if (sweepKept_ > 0) {
            std::snprintf(line, sizeof line, "sweep with the kept calls / full redraw: %.3f / %.3f ms = %.1f %%\n",
                          sweepKept_, full_, 100 * sweepKept_ / full_);
            GetOutputStream() << line;
        }
    }

private:
    double full_ = 0, sweep_ = 0, sweepKept_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
