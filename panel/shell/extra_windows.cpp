#include "extra_windows.h"

#include "control_panel.h"
#include "display_window.h"
#include "main_window.h"
#include "measure_settings.h"
#include "measure_window.h"
#include "waterfall.h"
#include "waterfall_settings.h"
#include "waterfall_view.h"
#include "waterfall_window.h"
#include "window_keeper.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace rva::panel {

namespace {

// A window floated for the first time: beside the main window's centre, at
// the size it asks for and no larger than the screen.
QRect firstFloatingFrame(const QWidget& main, QSize wanted) {
    QRect room = main.geometry();
    if (const QScreen* screen = main.screen()) room = screen->availableGeometry();
    const QSize size = wanted.boundedTo(room.size() - QSize(40, 60));
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(main.geometry().center());
    return frame;
}

Qt::DockWidgetArea areaOf(WindowPlace side) {
    switch (side) {
    case WindowPlace::Left:
        return Qt::LeftDockWidgetArea;
    case WindowPlace::Top:
        return Qt::TopDockWidgetArea;
    case WindowPlace::Bottom:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::RightDockWidgetArea;
    }
}

WindowPlace sideOf(Qt::DockWidgetArea area) {
    switch (area) {
    case Qt::LeftDockWidgetArea:
        return WindowPlace::Left;
    case Qt::TopDockWidgetArea:
        return WindowPlace::Top;
    case Qt::BottomDockWidgetArea:
        return WindowPlace::Bottom;
    default:
        return WindowPlace::Right;
    }
}

bool across(WindowPlace side) { return side == WindowPlace::Top || side == WindowPlace::Bottom; }

}  // namespace

// --- Waterfall ---------------------------------------------------------------------------

WaterfallHost::WaterfallHost(ExtraWindowServices services) : s_(std::move(services)) {
    keeper_ = std::make_unique<WindowKeeper>(
        s_.writer, s_.presenter, s_.main, settingsPath(), "Waterfall", [this] { save(); },
        [this]() -> QWidget* { return window_.data(); });
    // Each sweep that follows the ones before is a row; a record picked for
    // a look is none.
    rows_ = s_.sweeps.subscribe([this](const SweepRef& sweep) {
        if (window_ && sweep->follows()) window_->addSweep(sweep->levels, sweep->timeStamp, sweep->settings);
    });
    // The splitter moved by hand, or by the display window's new size.
    QObject::connect(&s_.displaySplit, &QSplitter::splitterMoved, keeper_.get(), [this] { keeper_->saveSoon(); });
}

WaterfallHost::~WaterfallHost() {
    // The window lives in the display's splitter or on its own: it goes
    // with the host.
    delete window_.data();
}

WaterfallWindow* WaterfallHost::window() const { return window_; }

void WaterfallHost::make() {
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
    QObject::connect(window_, &WaterfallWindow::colourRangeChanged, keeper_.get(), [this] { keeper_->saveSoon(); });

    // Docked, the rows stand under the display's graticule: from its x = 0
    // to kPictureEndX, in the picture's own pixels.
    window_->view()->setColumnGuide([this]() -> std::optional<std::pair<int, int>> {
        if (!docked() || !window_ || window_->parentWidget() != &s_.displaySplit) return std::nullopt;
        const DisplayWindow& display = s_.display;
        const WaterfallView* view = window_->view();
        const auto xInView = [&](double x) {
            const QPointF inSplit = display.mapTo(&s_.displaySplit, display.toWindow({x, 0}));
            // The pixel column the display draws x in.
            return static_cast<int>(std::floor(view->mapFrom(&s_.displaySplit, inSplit).x()));
        };
        return std::pair {xInView(0), xInView(kPictureEndX)};
    });

    // Its context menu: float it or dock it, and close it.
    placeAction_ = new QAction(window_);
    placeAction_->setObjectName(QStringLiteral("actWaterfallPlace"));
    QObject::connect(placeAction_, &QAction::triggered, window_, [this] { docked() ? floatOut() : dock(); });
    closeAction_ = new QAction(QStringLiteral("&Close"), window_);
    closeAction_->setObjectName(QStringLiteral("actWaterfallClose"));
    QObject::connect(closeAction_, &QAction::triggered, window_, [this] { close(); });
    window_->addAction(placeAction_);
    window_->addAction(closeAction_);
    window_->setContextMenuPolicy(Qt::ActionsContextMenu);
    keeper_->watch(window_);
}

void WaterfallHost::followPlace() {
    placeAction_->setText(docked() ? QStringLiteral("&Float as a window") : QStringLiteral("&Dock under the display"));
}

WaterfallWindow& WaterfallHost::open() {
    if (!window_) make();
    if (docked()) {
        showDocked();
    } else {
        showFloating();
    }
    keeper_->saveSoon();
    return *window_;
}

void WaterfallHost::showDocked() {
    QSplitter& split = s_.displaySplit;
    const bool wasThere = window_->parentWidget() == &split;
    if (!wasThere) {
        split.insertWidget(1, window_);
        split.setCollapsible(0, false);
        split.setCollapsible(1, false);
        split.setStretchFactor(0, 3);
        split.setStretchFactor(1, 2);
    }
    window_->show();
    // The room shared as it was last, else three fifths for the display.
    const int total = std::max(2, split.height());
    const bool remembered = split_.size() == 2 && split_[0] > 0 && split_[1] > 0;
    if (!wasThere || remembered) {
        if (remembered) {
            split.setSizes(split_);
        } else {
            split.setSizes({total * 3 / 5, total - total * 3 / 5});
        }
    }
    split_.clear();
    // The display window it stands in comes forward, restored if it was
    // minimised.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(split.parentWidget())) {
        if (frame->isMinimized()) frame->showNormal();
        frame->raise();
    }
    followPlace();
}

void WaterfallHost::showFloating() {
    if (window_->parentWidget() != &s_.main || !window_->isWindow()) {
        window_->setParent(&s_.main, Qt::Window);
        if (!keeper_->applyFrame()) window_->setGeometry(firstFloatingFrame(s_.main, QSize(720, 480)));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    followPlace();
}

void WaterfallHost::dock() {
    if (!window_) make();
    if (!docked()) {
        // Its frame as a window is kept for the next float.
        keeper_->noteFrame();
    }
    place_ = WindowPlace::Docked;
    showDocked();
    keeper_->saveSoon();
}

void WaterfallHost::floatOut() {
    if (!window_) make();
    if (docked() && window_->parentWidget() == &s_.displaySplit) split_ = s_.displaySplit.sizes();
    place_ = WindowPlace::Floating;
    showFloating();
    keeper_->saveSoon();
}

void WaterfallHost::close() {
    if (!window_) return;
    if (docked() && window_->parentWidget() == &s_.displaySplit) split_ = s_.displaySplit.sizes();
    window_->hide();
    keeper_->saveSoon();
}

std::string WaterfallHost::settingsPath() const {
    return s_.programFolder + "/" + std::string(kWaterfallSettingsFileName);
}

void WaterfallHost::save() {
    if (!window_) return;
    WaterfallSettings settings;
    keeper_->takeFrame(settings);
    settings.place = place_;
    QList<int> split = split_;
    if (docked() && window_->parentWidget() == &s_.displaySplit && window_->isVisible())
        split = s_.displaySplit.sizes();
    if (split.size() == 2 && split[0] > 0 && split[1] > 0) {
        settings.displayHeight = split[0];
        settings.waterfallHeight = split[1];
    }
    settings.rangeSet = window_->colourRangeSet();
    settings.topDbm = window_->topDbm();
    settings.depthDb = window_->depthDb();
    keeper_->write(formatWaterfallSettings(settings));
}

void WaterfallHost::restore() {
    keeper_->read([this](const std::string& text) {
        const WaterfallSettings settings = parseWaterfallSettings(text);
        if (!settings.open) return;
        place_ = settings.place;
        if (settings.displayHeight > 0 && settings.waterfallHeight > 0)
            split_ = {settings.displayHeight, settings.waterfallHeight};
        if (!window_) make();
        keeper_->restoreFrame(settings);
        const bool floating = !docked();
        open();
        if (floating) {
            // Beside the others: the window the operator works in stays
            // the active one.
            s_.main.activateWindow();
        }
        if (settings.rangeSet) window_->setColourRange(settings.topDbm, settings.depthDb);
    });
}

// --- Measure -----------------------------------------------------------------------------

MeasureHost::MeasureHost(ExtraWindowServices services) : s_(std::move(services)) {
    keeper_ = std::make_unique<WindowKeeper>(
        s_.writer, s_.presenter, s_.main, settingsPath(), "Measure", [this] { save(); },
        [this]() -> QWidget* { return dock_.data(); });
    // Every trace on screen is measured, a record picked for a look too.
    traces_ = s_.sweeps.subscribe([this](const SweepRef& sweep) {
        if (window_) window_->addSweep(sweep->levels, sweep->settings);
    });
}

MeasureHost::~MeasureHost() {
    // The dock and the readouts in it go with the host, whose handlers
    // they call.
    if (dock_) dock_->disconnect(&s_.panel);
    delete dock_.data();
}

MeasureWindow* MeasureHost::window() const { return window_; }

void MeasureHost::remeasureSoon() {
    if (queued_ || !window_) return;
    queued_ = true;
    QTimer::singleShot(0, window_, [this] {
        queued_ = false;
        if (window_) window_->remeasure();
    });
}

void MeasureHost::make() {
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
    QObject::connect(window_, &MeasureWindow::parametersChanged, keeper_.get(), [this] { keeper_->saveSoon(); });
    QObject::connect(window_, &MeasureWindow::channelChanged, &s_.panel, [this] { showChannel(); });

    // The readouts scroll in a dock narrower or lower than they are.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrMeasure"));
    scroll->setWidget(window_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    dock_ = new QDockWidget(QStringLiteral("Measure"), &s_.main);
    dock_->setObjectName(QStringLiteral("dckMeasure"));
    dock_->setWidget(scroll);
    dock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                       QDockWidget::DockWidgetFloatable);
    dock_->hide();
    s_.main.addDockWidget(areaOf(side_), dock_);

    placeAction_ = new QAction(dock_);
    placeAction_->setObjectName(QStringLiteral("actMeasurePlace"));
    QObject::connect(placeAction_, &QAction::triggered, dock_,
                     [this] { dock_->isFloating() ? dockBack() : floatOut(); });
    auto* closeAction = new QAction(QStringLiteral("&Close"), dock_);
    closeAction->setObjectName(QStringLiteral("actMeasureClose"));
    QObject::connect(closeAction, &QAction::triggered, dock_, [this] { dock_->close(); });
    window_->addAction(placeAction_);
    window_->addAction(closeAction);
    window_->setContextMenuPolicy(Qt::ActionsContextMenu);
    QObject::connect(dock_, &QDockWidget::topLevelChanged, placeAction_, [this] {
        followPlace();
        keeper_->saveSoon();
    });
    QObject::connect(dock_, &QDockWidget::dockLocationChanged, placeAction_, [this](Qt::DockWidgetArea area) {
        if (area != Qt::NoDockWidgetArea) side_ = sideOf(area);
        keeper_->saveSoon();
    });
    followPlace();
    keeper_->watch(dock_);
    // The channel's edges are on the display while the window is open.
    QObject::connect(dock_, &QDockWidget::visibilityChanged, &s_.panel, [this] { showChannel(); });
}

void MeasureHost::showChannel() {
    std::optional<ChannelEdges> edges;
    if (window_ && dock_ && dock_->isVisible()) {
        if (const std::optional<Channel> channel = window_->measuredChannel())
            edges =
                ChannelEdges {channel->centerMHz - channel->widthMHz / 2, channel->centerMHz + channel->widthMHz / 2};
    }
    s_.panel.showMeasureChannel(edges);
}

void MeasureHost::followPlace() {
    placeAction_->setText(dock_->isFloating() ? QStringLiteral("&Dock at the side")
                                              : QStringLiteral("&Float as a window"));
}

MeasureWindow& MeasureHost::open() {
    const bool first = !window_;
    if (first) make();
    const bool wasShown = dock_->isVisible();
    dock_->show();
    dock_->raise();
    if (first && !dock_->isFloating()) sizeDock(0);
    if (!wasShown) keeper_->saveSoon();
    return *window_;
}

void MeasureHost::sizeDock(int size) {
    if (size <= 0) {
        // At first as wide as the readouts ask, at most a quarter of the
        // main window unless they cannot be narrower: the display and the
        // control panel keep the rest.
        const auto* scroll = static_cast<QScrollArea*>(dock_->widget());
        const int bar = scroll->verticalScrollBar()->sizeHint().width();
        const int wanted = window_->sizeHint().width() + bar;
        const int least = window_->minimumSizeHint().width() + bar;
        size = across(side_) ? std::min(window_->sizeHint().height(), s_.main.height() / 3)
                             : std::min(wanted, std::max(least, s_.main.width() / 4));
    }
    s_.main.resizeDocks({dock_}, {size}, across(side_) ? Qt::Vertical : Qt::Horizontal);
}

void MeasureHost::floatOut() {
    if (!window_) make();
    dock_->show();
    if (dock_->isFloating()) return;
    dock_->setFloating(true);
    if (!keeper_->applyFrame()) dock_->setGeometry(firstFloatingFrame(s_.main, QSize(480, 720)));
    dock_->raise();
}

void MeasureHost::dockBack() {
    if (!window_) make();
    dock_->setFloating(false);
    dock_->show();
}

std::string MeasureHost::settingsPath() const { return s_.programFolder + "/" + std::string(kMeasureSettingsFileName); }

void MeasureHost::save() {
    if (!window_ || !dock_) return;
    MeasureSettings settings;
    keeper_->takeFrame(settings);
    settings.place = dock_->isFloating() ? WindowPlace::Floating : side_;
    if (!dock_->isFloating() && dock_->isVisible())
        settings.dockSize = across(side_) ? dock_->height() : dock_->width();
    settings.parameters = window_->parameters();
    keeper_->write(formatMeasureSettings(settings));
}

void MeasureHost::restore() {
    keeper_->read([this](const std::string& text) {
        const MeasureSettings settings = parseMeasureSettings(text);
        if (!settings.open) return;
        if (settings.place != WindowPlace::Floating) side_ = settings.place;
        if (!window_) make();
        window_->setParameters(settings.parameters);
        if (settings.place == WindowPlace::Floating) {
            dock_->setFloating(true);
            keeper_->restoreFrame(settings);
            dock_->show();
            s_.main.activateWindow();
            return;
        }
        s_.main.addDockWidget(areaOf(side_), dock_);
        dock_->show();
        sizeDock(settings.dockSize);
        keeper_->restoreFrame(settings);
    });
}

}  // namespace rva::panel
