#include "program.h"

#include "control_names.h"
#include "directory_dialog.h"
#include "exports.h"
#include "measure_settings.h"
#include "progress_window.h"
#include "qt_presenter.h"
#include "text_rules.h"
#include "trace_export.h"
#include "waterfall_settings.h"
#include "window_keeper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace rva::panel {

namespace {

Presenter& choosePresenter(Presenter* given, std::unique_ptr<Presenter>& own) {
    if (given != nullptr) return *given;
    own = std::make_unique<QtPresenter>();
    return *own;
}

}  // namespace

// What the settings window's OK makes take effect in the rest of the
// program: averaging restarted through the panel's own toggle, the library
// moved to another port, and the display redrawn in the new colours.
class Program::SettingsTargets : public SettingsEffects {
public:
    explicit SettingsTargets(Program& program) : p_(program) {}

    bool averagingOn() const override { return p_.state_.AverageOn; }
    void toggleAveraging() override { p_.panel_->logic().acquisition().cmdAVG_Click(); }
    bool acquiring() const override { return p_.state_.TraceRunning; }
    Task<bool> portInUse(int port) override {
        if (!p_.portInUse_) co_return false;
        co_return co_await p_.portInUse_(port);
    }
    void selectPort(int port) override { p_.panel_->logic().selectPort(port); }
    void refreshDisplay() override {
        const SettingsRecord& set = p_.state_.Settings;
        ControlPanelView& view = *p_.panel_;
        view.makeMarkers(set.BackgroundColor, set.MarkerColor);
        view.setBaseColor(set.BaseColor);
        view.redraw(true);
    }

private:
    Program& p_;
};

Program::Program(Options options)
    : options_(std::move(options)),
      presenter_(choosePresenter(options_.presenter, ownPresenter_)),
      // The library reports a failed load from the link thread; the message
      // box comes up on the GUI thread.
      library_(options_.libraryFolder.empty() ? options_.programFolder : options_.libraryFolder,
               [this](const std::string& text) { gui_.post([this, text] { presenter_.message(text, "rvapanel"); }); }),
      link_(library_, gui_),
      facade_(link_, state_.TraceData, gui_),
      mainWindow_(std::make_unique<MainWindow>(presenter_)) {
    if (auto* qtPresenter = dynamic_cast<QtPresenter*>(ownPresenter_.get()))
        qtPresenter->setParentWidget(mainWindow_.get());
    mainWindow_->setHelpFolder(QString::fromStdString(options_.programFolder));

    display_ = new DisplayWindow(state_);
    portInUse_ = options_.portInUse;
    if (!portInUse_) portInUse_ = [this](int port) { return ports_.inUseByAnother(port); };
    panel_ = new ControlPanel(
        {state_, facade_, presenter_, gui_, *display_, options_.programFolder, portInUse_, &ports_, &writer_});
    settingsTargets_ = std::make_unique<SettingsTargets>(*this);

    if (!options_.quit) options_.quit = [] { QCoreApplication::exit(0); };
    // "&Quit" ends the program without the panel's closing steps.
    QObject::connect(mainWindow_.get(), &MainWindow::quitWithoutSaving, panel_, [this] {
        panel_->skipSaving();
        options_.quit();
    });
    QObject::connect(
        panel_, &ControlPanel::quitRequested, mainWindow_.get(), [this] { options_.quit(); }, Qt::QueuedConnection);
    QObject::connect(panel_, &ControlPanel::linkStatusChanged, mainWindow_.get(), &MainWindow::showLinkStatus);
    QObject::connect(panel_, &ControlPanel::recordTallyChanged, mainWindow_.get(), &MainWindow::showRecordTally);
    QObject::connect(panel_, &ControlPanel::recordProgressChanged, mainWindow_.get(), &MainWindow::showRecordProgress);

    // "Save trace" and "Save picture", from the File menu and from the
    // display window's context menu (right click on the display). The
    // dialogs propose the snapshot folder.
    QObject::connect(mainWindow_.get(), &MainWindow::saveTraceRequested, mainWindow_.get(), [this] {
        saveTrace(panel_->shownTrace(), shownLevelUnit(state_.Settings), state_.Settings.ShutterDir.trimmedUtf8(),
                  presenter_, writer_);
    });
    QObject::connect(mainWindow_.get(), &MainWindow::savePictureRequested, mainWindow_.get(), [this] {
        savePicture(*display_, state_.TraceTime, state_.Settings.ShutterDir.trimmedUtf8(), presenter_, writer_);
    });
    display_->setContextMenuPolicy(Qt::ActionsContextMenu);
    display_->addAction(mainWindow_->saveTraceAction());
    display_->addAction(mainWindow_->savePictureAction());

    // "&Edit": the one limit editor, opened empty or brought forward.
    QObject::connect(mainWindow_.get(), &MainWindow::editRequested, mainWindow_.get(), [this] { openLimitEditor(); });

    // "&Setting": the one settings window, opened or brought forward.
    QObject::connect(mainWindow_.get(), &MainWindow::settingRequested, mainWindow_.get(), [this] { openSettings(); });

    // "&About": the one About box, opened or brought forward.
    QObject::connect(mainWindow_.get(), &MainWindow::aboutRequested, mainWindow_.get(), [this] { openAbout(); });

    // "&Waterfall": the one waterfall window, opened or brought forward.
    QObject::connect(mainWindow_.get(), &MainWindow::waterfallRequested, mainWindow_.get(),
                     [this] { openWaterfall(); });
    waterfallKeeper_ = std::make_unique<WindowKeeper>(
        writer_, presenter_, *mainWindow_, waterfallSettingsPath(), "Waterfall", [this] { saveWaterfallSettings(); },
        [this] { return waterfallSub_.data(); });
    // "&Measure": the one Measure window, opened or brought forward.
    QObject::connect(mainWindow_.get(), &MainWindow::measureRequested, mainWindow_.get(), [this] { openMeasure(); });
    measureKeeper_ = std::make_unique<WindowKeeper>(
        writer_, presenter_, *mainWindow_, measureSettingsPath(), "Measure", [this] { saveMeasureSettings(); },
        [this] { return measureSub_.data(); });
    // Every trace the display shows is measured; each new sweep is also a
    // row of the waterfall.
    QObject::connect(panel_, &ControlPanel::sweepOnScreen, mainWindow_.get(), [this](const ShownSweep& sweep) {
        if (waterfall_ && sweep.newSweep) waterfall_->addSweep(sweep.counts, sweep.timeStamp, sweep.settings);
        if (measure_) measure_->addSweep(sweep.counts, sweep.settings);
    });

    // "&SPF Converter": a progress window of its own for each conversion.
    converter_ =
        std::make_unique<MenuConverter>(panel_->logic().context(), [this] { return openProgressWindow(*mainWindow_); });
    QObject::connect(mainWindow_.get(), &MainWindow::converterRequested, mainWindow_.get(),
                     [this] { converter_->mnuConverter_Click(); });
}

LimitEditorWindow& Program::openLimitEditor() {
    if (!limitEditor_) {
        const SettingsRecord& settings = state_.Settings;
        LimitEditor::Options options;
        options.workingFolder = panel_->logic().limits().workingFolder();
        options.freqStep = [&settings] { return static_cast<double>(settings.FreqStep); };
        options.levelStep = [&settings] { return static_cast<double>(settings.LevelStep); };
        // A saved file shows in the limit selectors, both back on "NONE".
        options.saved = [this] { panel_->logic().limits().RefreshLimitSelector(); };
        options.writer = &writer_;
        limitEditor_ = new LimitEditorWindow(presenter_, std::move(options));
        QMdiSubWindow* sub = mainWindow_->showChildWindow(limitEditor_);
        sub->resize(sub->sizeHint().expandedTo(QSize(760, 620)));
        return *limitEditor_;
    }
    mainWindow_->showChildWindow(limitEditor_);
    return *limitEditor_;
}

SettingsWindow& Program::openSettings() {
    if (settings_) {
        mainWindow_->showChildWindow(settings_);
        return *settings_;
    }
    // "Change": the directory chooser, not modal; its OK fills the folder in.
    auto chooseDirectory = [this](std::function<void(const std::string&)> onChosen) {
        auto* chooser = new DirectoryDialog(presenter_, mainWindow_.get());
        chooser->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(chooser, &DirectoryDialog::directoryChosen, chooser,
                         [onChosen](const QString& path) { onChosen(path.toStdString()); });
        chooser->show();
        chooser->raise();
    };
    settings_ =
        new SettingsWindow(state_.Settings, *settingsTargets_, presenter_, options_.programFolder, chooseDirectory);
    QMdiSubWindow* sub = mainWindow_->showChildWindow(settings_);
    sub->resize(sub->sizeHint());
    return *settings_;
}

AboutBox& Program::openAbout() {
    if (!about_) {
        about_ = new AboutBox(presenter_);
        QMdiSubWindow* sub = mainWindow_->showChildWindow(about_);
        // A box, not a window to work in.
        sub->setWindowFlags(sub->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        sub->resize(sub->sizeHint().expandedTo(QSize(440, 220)));
        return *about_;
    }
    mainWindow_->showChildWindow(about_);
    return *about_;
}

WaterfallWindow& Program::openWaterfall() {
    if (!waterfall_) {
        WaterfallWindow::Services services;
        // The axis of the display: the setting texts the controls show
        // (only those: asked at every paint).
        services.displayAxis = [this] {
            const ScreenTexts texts = screenTexts(static_cast<const SettingControls&>(*panel_));
            return SweepAxis {StartFreq(texts), StopFreq(texts)};
        };
        services.presenter = &presenter_;
        services.startFolder = options_.programFolder;
        services.writer = &writer_;
        waterfall_ = new WaterfallWindow(std::move(services));
        // A row of a recording clicked: its record on the display, as
        // replay shows it.
        QObject::connect(waterfall_, &WaterfallWindow::recordPicked, panel_,
                         [this](const TraceRecord& record) { panel_->player().showRecord(record); });
        waterfallSub_ = mainWindow_->showChildWindow(waterfall_);
        // Kept when closed: the rows stay, and the next "&Waterfall" shows them.
        waterfallSub_->setAttribute(Qt::WA_DeleteOnClose, false);
        waterfallSub_->resize(waterfallSub_->sizeHint().expandedTo(QSize(720, 480)));
        waterfallKeeper_->watch(waterfallSub_);
        QObject::connect(waterfall_, &WaterfallWindow::colourRangeChanged, waterfallKeeper_.get(),
                         [this] { waterfallKeeper_->saveSoon(); });
        waterfallKeeper_->saveSoon();
        return *waterfall_;
    }
    mainWindow_->showChildWindow(waterfall_);
    return *waterfall_;
}

MeasureWindow& Program::openMeasure() {
    if (!measure_) {
        MeasureWindow::Services services;
        // The markers and the limit lines as the controls show them now.
        services.markerMHz = [this](int i) -> std::optional<double> {
            const MarkerPanel& markers = *panel_;
            const std::string text = markers.markerText(i);
            if (!markers.markerOn(i) || trimBlanks(text).empty()) return std::nullopt;
            return leadingNumber(text);
        };
        services.upperLimit = [this] {
            for (const LimitSlot& slot : panel_->drawInputs().limits)
                if (slot.checked && slot.selection != "NONE" && slot.role == LimitRole::Upper) return slot.points;
            return std::vector<LimitPoint> {};
        };
        measure_ = new MeasureWindow(std::move(services));
        // A peak chosen: marker 1 on it, as the panel puts a marker, and
        // the figures around marker 1 measured again.
        QObject::connect(measure_, &MeasureWindow::peakChosen, panel_, [this](double MHz) {
            panel_->logic().markers().placeMarker(0, MHz);
            if (measure_) measure_->remeasure();
        });
        // Markers 1 and 2 or a limit line changed: measured again (once,
        // however many of them changed together), also while no sweeps come.
        auto remeasureSoon = [this] {
            if (measureQueued_) return;
            measureQueued_ = true;
            QTimer::singleShot(0, measure_, [this] {
                measureQueued_ = false;
                if (measure_) measure_->remeasure();
            });
        };
        QObject::connect(panel_, &ControlPanel::markerSwitched, measure_, [remeasureSoon](int i) {
            if (i < 2) remeasureSoon();
        });
        for (int i = 0; i < 2; ++i) {
            if (auto* on = panel_->findChild<QCheckBox*>(indexed("chkMKR", i)))
                QObject::connect(on, &QCheckBox::toggled, measure_, remeasureSoon);
            if (auto* at = panel_->findChild<QLineEdit*>(indexed("txtMKR", i)))
                QObject::connect(at, &QLineEdit::textChanged, measure_, remeasureSoon);
            if (auto* on = panel_->findChild<QCheckBox*>(indexed("chkLim", i)))
                QObject::connect(on, &QCheckBox::toggled, measure_, remeasureSoon);
            for (const char* name : {"cboLim", "cboLimRole"})
                if (auto* choice = panel_->findChild<QComboBox*>(indexed(name, i)))
                    QObject::connect(choice, &QComboBox::currentIndexChanged, measure_, remeasureSoon);
        }
        measureSub_ = mainWindow_->showChildWindow(measure_);
        // Kept when closed: its parameters stay, and it goes on measuring.
        measureSub_->setAttribute(Qt::WA_DeleteOnClose, false);
        // Its first place: the top left, no taller than the area it is in.
        QSize first(460, 720);
        if (const QWidget* area = measureSub_->parentWidget())
            first = first.boundedTo(QSize(first.width(), area->height()));
        measureSub_->resize(first);
        measureKeeper_->watch(measureSub_);
        QObject::connect(measure_, &MeasureWindow::parametersChanged, measureKeeper_.get(),
                         [this] { measureKeeper_->saveSoon(); });
        measureKeeper_->saveSoon();
        return *measure_;
    }
    mainWindow_->showChildWindow(measure_);
    return *measure_;
}

std::string Program::measureSettingsPath() const {
    return options_.programFolder + "/" + std::string(kMeasureSettingsFileName);
}

void Program::saveMeasureSettings() {
    if (!measure_ || !measureSub_) return;
    MeasureSettings settings;
    measureKeeper_->takeFrame(settings);
    settings.parameters = measure_->parameters();
    measureKeeper_->write(formatMeasureSettings(settings));
}

void Program::restoreMeasure() {
    measureKeeper_->read([this](const std::string& text) {
        const MeasureSettings settings = parseMeasureSettings(text);
        if (!settings.open) return;
        // Opened again beside the others; the window the operator works in
        // stays the active one.
        QMdiSubWindow* active = mainWindow_->mdiArea()->activeSubWindow();
        MeasureWindow& window = openMeasure();
        if (active) mainWindow_->mdiArea()->setActiveSubWindow(active);
        measureKeeper_->restoreFrame(settings);
        window.setParameters(settings.parameters);
    });
}

std::string Program::waterfallSettingsPath() const {
    return options_.programFolder + "/" + std::string(kWaterfallSettingsFileName);
}

void Program::saveWaterfallSettings() {
    if (!waterfall_ || !waterfallSub_) return;
    WaterfallSettings settings;
    waterfallKeeper_->takeFrame(settings);
    settings.rangeSet = waterfall_->colourRangeSet();
    settings.topDbm = waterfall_->topDbm();
    settings.depthDb = waterfall_->depthDb();
    waterfallKeeper_->write(formatWaterfallSettings(settings));
}

void Program::restoreWaterfall() {
    waterfallKeeper_->read([this](const std::string& text) {
        const WaterfallSettings settings = parseWaterfallSettings(text);
        if (!settings.open) return;
        // Opened again beside the others; the window the operator works in
        // stays the active one.
        QMdiSubWindow* active = mainWindow_->mdiArea()->activeSubWindow();
        WaterfallWindow& window = openWaterfall();
        if (active) mainWindow_->mdiArea()->setActiveSubWindow(active);
        waterfallKeeper_->restoreFrame(settings);
        if (settings.rangeSet) window.setColourRange(settings.topDbm, settings.depthDb);
    });
}

Program::~Program() {
    // The windows go first (the panel before the display it draws on; its
    // waiting handlers stop waiting), then the facade, the link thread and
    // the library, in the reverse order of their birth.
    // Nothing the windows do while they go is a change to remember.
    waterfallKeeper_.reset();
    measureKeeper_.reset();
    converter_.reset();
    settingsTargets_.reset();
    delete panel_;
    mainWindow_.reset();
}

void Program::start() {
    MainWindow& main = *mainWindow_;
    // Maximised; without a window manager (a bare X server) that takes the
    // screen's size explicitly.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) main.setGeometry(screen->availableGeometry());
    main.showMaximized();

    displayWindow_ = main.addChildWindow(display_, QRect(0, 0, 400, 300));
    displayWindow_->setWindowTitle(QStringLiteral("Display"));
    // Every redraw needs the display window: it can be minimised, not
    // closed. Neither window is deleted when closed: the program owns them
    // until it ends, so that no handler finds its window gone.
    displayWindow_->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    displayWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    displayWindow_->show();
    panelWindow_ = main.addChildWindow(panel_, QRect(400, 0, 400, 300));
    panelWindow_->setWindowTitle(QStringLiteral("Control Panel"));
    panelWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    // The layout follows the main window to its final size and every
    // resize after; the panel takes the width its controls need.
    main.arrangeSideBySide(displayWindow_, panelWindow_, [this] {
        return panel_->preferredWidth() +
               2 * panelWindow_->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, panelWindow_);
    });

    panel_->load();
    restoreWaterfall();
    restoreMeasure();
    QCoreApplication::processEvents();
    panel_->activate();
    panelWindow_->activateWindow();
}

}  // namespace rva::panel
