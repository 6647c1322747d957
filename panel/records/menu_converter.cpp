#include "menu_converter.h"

#include "progress_throttle.h"
#include "record_converter.h"
#include "text_rules.h"

#include <chrono>
#include <pthread.h>
#include <thread>

namespace rva::panel {

namespace {

constexpr int kSettleMs = 200;
// Records converted between two looks at whether to stop.
constexpr std::size_t kRecordsPerStep = 1024;

std::string proposedTarget(const std::string& source) {
    const std::size_t slash = source.rfind('/');
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (name.size() >= 3) name.replace(name.size() - 3, 3, "txt");
    return name;
}

}  // namespace

MenuConverter::MenuConverter(PanelContext& context, MakeProgress makeProgress)
    : context_(context),
      makeProgress_(std::move(makeProgress)) {}

void MenuConverter::mnuConverter_Click() { scope_.spawn(convert()); }

Task<> MenuConverter::convert() {
    Presenter& presenter = context_.presenter;
    if (context_.state.TraceRunning) {
        presenter.message("Please press [Stop] button to stop getting trace.", "rvapanel");
        co_return;
    }
    const std::optional<std::string> source =
        presenter.openFile("Source File Name", "", {{"RVA Trace File (*.spf)", "*.spf"}});
    if (!source || trimmed(*source).empty()) co_return;
    const std::optional<std::string> target =
        presenter.saveFile("Target File Name", proposedTarget(*source), {{"Text File (*.txt)", "*.txt"}});
    if (!target || trimmed(*target).empty()) co_return;

    co_await context_.facade.WaitMs(kSettleMs);
    RecordConversion conversion(*source, *target, ExportFormat::Lines);
    if (!conversion.ok()) {
        presenter.message(conversion.error() + "\nNothing was converted.", "rvapanel");
        co_return;
    }
    co_await context_.facade.WaitMs(kSettleMs);

    // The conversion runs on a thread of its own, at full speed, while the
    // windows stay usable; the thread posts its progress to the window, and
    // its end. Abandoning the task (the program closing) stops the thread
    // after its current step.
    struct Run {
        explicit Run(Dispatcher& gui) : ended(gui) {}
        std::shared_ptr<ConversionProgress> progress;  // GUI thread only
        std::uint64_t count = 0;
        Latch ended;
    };
    auto run = std::make_shared<Run>(context_.gui);
    run->progress = makeProgress_();
    run->count = conversion.total();
    run->progress->start(*source, *target, run->count);
    Dispatcher& gui = context_.gui;
    std::jthread worker([&conversion, &gui, run, target = *target](std::stop_token stop) {
        ::pthread_setname_np(::pthread_self(), "rva-convert");  // as top and perf list it
        // What a conversion killed there before left behind, on a file
        // system without unnamed files.
        removeStaleTemporariesOnce(folderOf(target));
        // The window follows at most ten times a second: no more posts
        // than it shows.
        ProgressThrottle throttle;
        while (!stop.stop_requested() && conversion.step(kRecordsPerStep)) {
            if (!throttle.admit(static_cast<std::int64_t>(conversion.done()))) continue;
            gui.post([run, done = conversion.done()] { run->progress->progress(done, run->count); });
        }
        // The text goes to disk and takes the target's place here, off the
        // GUI thread: flushing a large file can take a while. Stopped, the
        // conversion leaves the target alone.
        if (!stop.stop_requested()) conversion.finish();
        gui.post([run] { run->ended.set(); });
    });
    co_await run->ended.wait();
    worker.join();
    const std::string error = conversion.finish();
    run->progress->progress(conversion.done(), run->count);
    run->progress->finished();
    if (!error.empty()) {
        presenter.message(error + "\nThe text file was not written; a file of that name is as it was.", "rvapanel");
        co_return;
    }
    if (conversion.endedAtRecordNotInUse())
        presenter.message(describeRecordsEnd(*source, conversion.done(), conversion.total()), "rvapanel");
    if (conversion.tailBytes() != 0) {
        presenter.message(*source + ": the last " + std::to_string(conversion.tailBytes()) +
                              " bytes are not a whole record and were not converted.",
                          "rvapanel");
    }
    if (conversion.replacedTexts() != 0)
        presenter.message(describeReplacedTexts(*source, conversion.replacedTexts()), "rvapanel");
}

}  // namespace rva::panel
