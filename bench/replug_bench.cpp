// How soon acquisition goes on after a pulled adapter is plugged in again:
// the simulator, paced at the real line rate, vanishes every 25 frames and
// comes back a second later on a new pseudo-terminal at the same path. A
// thread watching that path notes when the device stands there again; the
// control panel notes when the status line turns back to "Acquiring", which
// the first fresh sweep does just before it is drawn.
//
//   replug_bench [cycles (5)]
#include "live_panel.h"
#include "sim_process.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes every moment the device path turns from absent to present.
class PathWatch {
public:
    explicit PathWatch(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~PathWatch() {
        stop_ = true;
        thread_.join();
    }
    std::vector<Clock::time_point> appearances() {
        std::lock_guard lock(mutex_);
        return appeared_;
    }

private:
    void run() {
        bool present = true;
        while (!stop_) {
            struct stat st {};
            const bool now = ::stat(path_.c_str(), &st) == 0;
            if (now && !present) {
                std::lock_guard lock(mutex_);
                appeared_.push_back(Clock::now());
            }
            present = now;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::string path_;
    std::atomic<bool> stop_ {false};
    std::mutex mutex_;
    std::vector<Clock::time_point> appeared_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    rvatest::SimProcess sim({"--unplug-after", "25", "--replug-after", "1000"});
    ::setenv("RVA236_COM1", sim.devicePath().c_str(), 1);

    QApplication app(argc, argv);
    rva::bench::LivePanel live(true);
    rva::panel::ControlPanel& panel = live.panel;
    rva::panel::MeasurementState& state = live.state;
    panel.load();
    panel.activate();
    panel.skipSaving();

    PathWatch watch(sim.devicePath());
    std::vector<Clock::time_point> backLive;
    bool away = false;
    QObject::connect(&panel, &rva::panel::ControlPanel::linkStatusChanged, [&](const QString& text, bool) {
        if (text.startsWith(QStringLiteral("The analyzer's adapter"))) away = true;
        if (away && text == QStringLiteral("Acquiring")) {
            backLive.push_back(Clock::now());
            away = false;
        }
    });

    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return state.TraceRunning; }, 5000)) {
        std::fprintf(stderr, "acquisition did not start\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return static_cast<int>(backLive.size()) >= cycles; }, cycles * 15000)) {
        std::fprintf(stderr, "only %zu of %d cycles came back\n", backLive.size(), cycles);
        return 1;
    }
    const std::vector<Clock::time_point> appeared = watch.appearances();
    std::vector<double> ms;
    for (std::size_t k = 0; k < backLive.size() && k < appeared.size(); ++k)
        ms.push_back(std::chrono::duration<double, std::milli>(backLive[k] - appeared[k]).count());
    std::sort(ms.begin(), ms.end());
    std::printf("device back to first new trace: median %.0f ms, fastest %.0f ms, slowest %.0f ms over %zu replugs\n",
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    for (double m : ms) std::printf("  %.1f ms\n", m);
    std::printf("message boxes on the way: %zu\n", live.presenter.messages.size());

    sim.stop();
    live.link.waitIdle(std::chrono::seconds(30));
    return 0;
}
