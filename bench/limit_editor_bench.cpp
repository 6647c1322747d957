// The limit editor loading a limit file of 100 000 points (the most a file
// gives) written in descending frequency, the order that costs the most when
// every point is put at its place by frequency. Through LimitEditor with the
// fake window of its tests; the file lies in a temporary folder.
#include "fake_editor_view.h"
#include "limit_editor.h"
#include "recording_presenter.h"
#include "temp_folder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace rva::panel;

void BM_LoadDescendingFile(benchmark::State& bench) {
    rvatest::TempFolder root;
    const std::string path = root.path() + "/descending.lim";
    // 1000 MHz down to 0.01 MHz in steps of 0.01 MHz: every point reads a
    // frequency of its own.
    std::vector<LimitPoint> points;
    points.reserve(kMaxLimitPoints);
    for (std::size_t k = 0; k < kMaxLimitPoints; ++k)
        points.push_back({1000 - 0.01 * static_cast<double>(k), -40 - static_cast<double>(k % 50)});
    if (const LimitWriteResult written = writeLimitFile(path, points); !written.ok) {
        bench.SkipWithError(written.error.c_str());
        return;
    }

    FakeEditorView view;
    RecordingPresenter presenter;
    LimitEditor editor(view, presenter, {root.path(), nullptr, nullptr, nullptr});
    editor.open();
    for (auto _ : bench) {
        presenter.paths = {path};
        editor.cmdLimLoad_Click();
        benchmark::DoNotOptimize(editor.entries().data());
    }
    if (editor.entries().size() != kMaxLimitPoints || !presenter.messages.empty())
        bench.SkipWithError("the file was not loaded whole");
}
BENCHMARK(BM_LoadDescendingFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
