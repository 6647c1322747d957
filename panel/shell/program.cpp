#include "program.h"

#include "control_names.h"
#include "directory_dialog.h"
#include "exports.h"
#include "extra_windows.h"
#include "file_io.h"
#include "finishing_window.h"
#include "progress_window.h"
#include "qt_presenter.h"
#include "text_rules.h"
#include "trace_export.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>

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
      basePresenter_(choosePresenter(options_.presenter, ownPresenter_)),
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
    // The folders the file dialogs start in, read off the GUI thread.
    presenter_.restore();

    display_ = new DisplayWindow(state_);
    // The display window holds the display and, docked under it, the
    // waterfall.
    displaySplit_ = new QSplitter(Qt::Vertical);
    displaySplit_->setObjectName(QStringLiteral("splDisplay"));
    displaySplit_->setChildrenCollapsible(false);
    displaySplit_->addWidget(display_);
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
    QObject::connect(panel_, &ControlPanel::recordStatusChanged, mainWindow_.get(), &MainWindow::showRecordStatus);
    QObject::connect(panel_, &ControlPanel::recordProgressChanged, mainWindow_.get(), &MainWindow::showRecordProgress);
    QObject::connect(mainWindow_.get(), &MainWindow::cancelSaveRequested, panel_, [this] { panel_->cancelSaves(); });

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

    // "&Waterfall" and "&Measure": the one window of each, opened or
    // brought forward.
    const ExtraWindowServices extra {*mainWindow_,           *panel_,        state_.sweeps, presenter_, writer_,
                                     options_.programFolder, *displaySplit_, *display_};
    waterfall_ = std::make_unique<WaterfallHost>(extra);
    measure_ = std::make_unique<MeasureHost>(extra);
    QObject::connect(mainWindow_.get(), &MainWindow::waterfallRequested, mainWindow_.get(),
                     [this] { waterfall_->open(); });
    QObject::connect(mainWindow_.get(), &MainWindow::measureRequested, mainWindow_.get(), [this] { measure_->open(); });

    // Utility > "Remote control...": the SCPI server, acting through the
    // panel; File > "Save setup..." and "Load setup...".
    remote_ = std::make_unique<RemoteControl>(
        RemoteControl::Services {*mainWindow_, *panel_, presenter_, writer_, gui_, options_.programFolder});
    QObject::connect(mainWindow_.get(), &MainWindow::remoteRequested, mainWindow_.get(),
                     [this] { remote_->openDialog(); });
    QObject::connect(mainWindow_.get(), &MainWindow::saveSetupRequested, mainWindow_.get(),
                     [this] { remote_->saveSetup(); });
    QObject::connect(mainWindow_.get(), &MainWindow::loadSetupRequested, mainWindow_.get(),
                     [this] { remote_->loadSetup(); });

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

void Program::finishWrites() {
    FinishingWindow finishing(writer_);
    finishing.waitForWrites();
}

Program::~Program() {
    // The windows go first (the panel before the display it draws on; its
    // waiting handlers stop waiting), then the facade, the link thread and
    // the library, in the reverse order of their birth.
    // Nothing the windows do while they go is a change to remember.
    // The remote clients go first: their calls act on the panel.
    remote_.reset();
    waterfall_.reset();
    measure_.reset();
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

    displayWindow_ = main.addChildWindow(displaySplit_, QRect(0, 0, 400, 300));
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
    // What a write killed midway left behind in the program's own folders,
    // on a file system without unnamed files; off the GUI thread. A folder
    // the operator chooses later is swept at its first write.
    writer_.submit(
        [folders = std::vector<std::string> {options_.programFolder, panel_->logic().limits().workingFolder(),
                                             state_.Settings.ShutterDir.trimmedUtf8()}] {
            for (const std::string& folder : folders)
                if (!folder.empty()) removeStaleTemporariesOnce(folder);
        },
        {});
    waterfall_->restore();
    measure_->restore();
    remote_->restore();
    QCoreApplication::processEvents();
    panel_->activate();
    panelWindow_->activateWindow();
}

}  // namespace rva::panel
