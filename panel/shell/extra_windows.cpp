#include "extra_windows.h"

#include "control_panel.h"
#include "main_window.h"
#include "measure_settings.h"
#include "measure_window.h"
#include "waterfall_settings.h"
#include "waterfall_window.h"
#include "window_keeper.h"

#include <QMdiArea>
#include <QTimer>

namespace rva::panel {

namespace {

// Opens a window again beside the others: the window the operator works in
// stays the active one.
template <class Open>
void reopenBeside(MainWindow& main, Open open) {
    QMdiSubWindow* active = main.mdiArea()->activeSubWindow();
    open();
    if (active) main.mdiArea()->setActiveSubWindow(active);
}

}  // namespace

// --- Waterfall ---------------------------------------------------------------------------

WaterfallHost::WaterfallHost(ExtraWindowServices services) : s_(std::move(services)) {
    keeper_ = std::make_unique<WindowKeeper>(
        s_.writer, s_.presenter, s_.main, settingsPath(), "Waterfall", [this] { save(); },
        [this] { return sub_.data(); });
    // Each sweep that follows the ones before is a row; a record picked for
    // a look is none.
    rows_ = s_.sweeps.subscribe([this](const SweepRef& sweep) {
        if (window_ && sweep->follows()) window_->addSweep(sweep->levels, sweep->timeStamp, sweep->settings);
    });
}

WaterfallHost::~WaterfallHost() = default;

WaterfallWindow* WaterfallHost::window() const { return window_; }

WaterfallWindow& WaterfallHost::open() {
    if (window_) {
        s_.main.showChildWindow(window_);
        return *window_;
    }
    WaterfallWindow::Services services;
    // The display's axis, as the panel's settings stand (asked at every paint).
    services.displayAxis = [this] { return s_.panel.displayAxis(); };
    services.presenter = &s_.presenter;
    services.startFolder = s_.programFolder;
    services.writer = &s_.writer;
    window_ = new WaterfallWindow(std::move(services));
    // A row of a recording picked: its record shown for a look; "Live"
    // takes it away again.
    QObject::connect(window_, &WaterfallWindow::recordPicked, &s_.panel,
                     [this](const TraceRecord& record) { s_.panel.player().showRecord(record); });
    QObject::connect(window_, &WaterfallWindow::liveShown, &s_.panel, [this] { s_.panel.player().showLive(); });
    sub_ = s_.main.showChildWindow(window_);
    // Kept when closed: the rows stay, and the next "&Waterfall" shows them.
    sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    sub_->resize(sub_->sizeHint().expandedTo(QSize(720, 480)));
    keeper_->watch(sub_);
    QObject::connect(window_, &WaterfallWindow::colourRangeChanged, keeper_.get(), [this] { keeper_->saveSoon(); });
    keeper_->saveSoon();
    return *window_;
}

std::string WaterfallHost::settingsPath() const {
    return s_.programFolder + "/" + std::string(kWaterfallSettingsFileName);
}

void WaterfallHost::save() {
    if (!window_ || !sub_) return;
    WaterfallSettings settings;
    keeper_->takeFrame(settings);
    settings.rangeSet = window_->colourRangeSet();
    settings.topDbm = window_->topDbm();
    settings.depthDb = window_->depthDb();
    keeper_->write(formatWaterfallSettings(settings));
}

void WaterfallHost::restore() {
    keeper_->read([this](const std::string& text) {
        const WaterfallSettings settings = parseWaterfallSettings(text);
        if (!settings.open) return;
        reopenBeside(s_.main, [this] { open(); });
        keeper_->restoreFrame(settings);
        if (settings.rangeSet) window_->setColourRange(settings.topDbm, settings.depthDb);
    });
}

// --- Measure -----------------------------------------------------------------------------

MeasureHost::MeasureHost(ExtraWindowServices services) : s_(std::move(services)) {
    keeper_ = std::make_unique<WindowKeeper>(
        s_.writer, s_.presenter, s_.main, settingsPath(), "Measure", [this] { save(); },
        [this] { return sub_.data(); });
    // Every trace on screen is measured, a record picked for a look too.
    traces_ = s_.sweeps.subscribe([this](const SweepRef& sweep) {
        if (window_) window_->addSweep(sweep->levels, sweep->settings);
    });
}

MeasureHost::~MeasureHost() = default;

MeasureWindow* MeasureHost::window() const { return window_; }

void MeasureHost::remeasureSoon() {
    if (queued_ || !window_) return;
    queued_ = true;
    QTimer::singleShot(0, window_, [this] {
        queued_ = false;
        if (window_) window_->remeasure();
    });
}

MeasureWindow& MeasureHost::open() {
    if (window_) {
        s_.main.showChildWindow(window_);
        return *window_;
    }
    MeasureWindow::Services services;
    // The markers and the limit lines as the panel holds them now.
    services.markerMHz = [this](int i) { return s_.panel.markerMHz(i); };
    services.upperLimit = [this] { return s_.panel.upperLimitPoints(); };
    window_ = new MeasureWindow(std::move(services));
    // A peak chosen: marker 1 on it, as the panel puts a marker, and the
    // figures around marker 1 measured again.
    QObject::connect(window_, &MeasureWindow::peakChosen, &s_.panel, [this](double MHz) {
        s_.panel.logic().markers().placeMarker(0, MHz);
        if (window_) window_->remeasure();
    });
    // Markers 1 and 2 or a limit line changed: measured again, also while
    // no sweeps come.
    QObject::connect(&s_.panel, &ControlPanel::measureInputsChanged, window_, [this] { remeasureSoon(); });
    sub_ = s_.main.showChildWindow(window_);
    // Kept when closed: its parameters stay, and it goes on measuring.
    sub_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Its first place: the top left, no taller than the area it is in.
    QSize first(460, 720);
    if (const QWidget* area = sub_->parentWidget()) first = first.boundedTo(QSize(first.width(), area->height()));
    sub_->resize(first);
    keeper_->watch(sub_);
    QObject::connect(window_, &MeasureWindow::parametersChanged, keeper_.get(), [this] { keeper_->saveSoon(); });
    keeper_->saveSoon();
    return *window_;
}

std::string MeasureHost::settingsPath() const { return s_.programFolder + "/" + std::string(kMeasureSettingsFileName); }

void MeasureHost::save() {
    if (!window_ || !sub_) return;
    MeasureSettings settings;
    keeper_->takeFrame(settings);
    settings.parameters = window_->parameters();
    keeper_->write(formatMeasureSettings(settings));
}

void MeasureHost::restore() {
    keeper_->read([this](const std::string& text) {
        const MeasureSettings settings = parseMeasureSettings(text);
        if (!settings.open) return;
        reopenBeside(s_.main, [this] { open(); });
        keeper_->restoreFrame(settings);
        window_->setParameters(settings.parameters);
    });
}

}  // namespace rva::panel
